// window-stall-bench: how long the main window stops answering while a source opens (its facts,
// the engine's loading, the timeline's key frames and pictures) and while the cut slider is
// dragged across it. A timer on the window's thread ticks every millisecond; the longest gap
// between two ticks is the longest time the window could not have answered input.
//
// usage: window-stall-bench SOURCE.avi [--settle-ms MS] [--drag-ms MS]
//
// Prints one line per phase: the longest stall, the 99th percentile of the gaps and the number
// of ticks, then whether the longest stalls keep within the 50 ms goal. Runs under any Qt
// platform (offscreen when there is no display).
#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "res/dialog_templates.h"
#include "ui/key_frame_pictures.h"
#include "ui/main_dialog.h"
#include "ui/timeline.h"

namespace {

// Every box is answered at once, with its default: nothing may wait for a person.
class Unattended : public platform::MessageBoxBackend {
public:
    int show(const platform::MessageBoxRequest& request) override {
        std::fprintf(stderr, "box: %s\n", request.text.c_str());
        return IDOK;
    }
    void beep(unsigned) override {}
};

// The gaps between the ticks of a 1 ms timer on the window's thread.
class StallMeter {
public:
    StallMeter() {
        timer_.setInterval(1);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        gaps_.clear();
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void Stop() {
        Tick();
        timer_.stop();
    }
    double Longest() const {
        return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end());
    }
    double Percentile(double p) const {
        if (gaps_.empty()) return 0;
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
    }
    std::size_t Ticks() const { return gaps_.size(); }

private:
    void Tick() {
        const qint64 now = clock_.nsecsElapsed();
        gaps_.push_back(static_cast<double>(now - last_) / 1e6);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> gaps_;
};

// Runs the event loop for ms milliseconds.
void RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: window-stall-bench SOURCE.avi [--settle-ms MS] [--drag-ms MS]\n");
        return 2;
    }
    const std::string source = argv[1];
    int settleMs = 5000;
    int dragMs = 4000;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--settle-ms") == 0) settleMs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--drag-ms") == 0) dragMs = std::atoi(argv[i + 1]);
    }
    Unattended boxes;
    platform::SetMessageBoxBackend(&boxes);

    int failures = 0;
    ui::MainDialog window;
    QTimer::singleShot(200, &window, [&] {
        StallMeter meter;
        const auto report = [&](const char* phase) {
            std::printf("%-34s longest %7.1f ms   p99 %6.1f ms   %zu ticks\n", phase,
                        meter.Longest(), meter.Percentile(0.99), meter.Ticks());
            if (meter.Longest() > 50) ++failures;
        };

        // Opening: the file is taken from a queued call, as a drop or the menu hands it over;
        // then the key frames' pictures come in while the loop runs.
        meter.Start();
        QElapsedTimer opening;
        opening.start();
        qint64 openMs = -1;
        QTimer::singleShot(0, &window, [&] {
            window.OpenPassedFile(source);
            openMs = opening.elapsed();
        });
        auto* pictures = window.findChild<ui::KeyFramePictures*>();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleMs && (openMs < 0 || pictures->Busy())) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const qint64 picturesMs = settle.elapsed();
        meter.Stop();
        auto* line = window.DlgItem<ui::Timeline>(res::IDC_TIMELINE);
        std::printf("source: %s, %d frames, %zu key frames, %zu pictures along the timeline\n",
                    source.c_str(), line->VideoLength(), line->KeyFrames().size(),
                    line->PictureFrames().size());
        std::printf("open call %lld ms; pictures in %lld ms (%zu kept, %.1f MiB)\n",
                    static_cast<long long>(openMs), static_cast<long long>(picturesMs),
                    pictures->CachedCount(),
                    static_cast<double>(pictures->CachedBytes()) / (1 << 20));
        report("while the file opens");

        // Dragging: the thumb moves a step every 16 ms (a mouse's pace) from one end to the
        // other and back, the window planning the cut and asking for its pictures each time.
        auto* slider = window.DlgItem<QSlider>(res::IDC_CUT_SLIDER);
        meter.Start();
        QElapsedTimer drag;
        drag.start();
        int position = 0;
        int step = 7;
        slider->setSliderDown(true);
        while (drag.elapsed() < dragMs) {
            position += step;
            if (position >= 600 || position <= 0) step = -step;
            slider->setSliderPosition(std::clamp(position, 0, 600));
            RunFor(16);
        }
        slider->setSliderDown(false);
        meter.Stop();
        report("while the slider is dragged");

        // Resizing redraws the timeline and asks for as many pictures as now fit.
        meter.Start();
        for (int i = 0; i < 20; ++i) {
            window.resize(window.width() + (i % 2 == 0 ? 200 : -200), window.height());
            RunFor(50);
        }
        meter.Stop();
        report("while the window is resized");
        window.EndDialog(0);
    });
    window.DoModal();
    platform::SetMessageBoxBackend(nullptr);
    std::printf("%s: every longest stall %s 50 ms\n", failures == 0 ? "met" : "MISSED",
                failures == 0 ? "within" : "beyond");
    return failures == 0 ? 0 : 1;
}
