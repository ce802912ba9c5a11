// Renders the main window and the About box as a user first sees them, into PNG files, so that
// their layout can be checked with the desktop's UI font at any scale (QT_SCALE_FACTOR).
// Usage: tessaro_screenshots OUTPUT_PREFIX   (writes OUTPUT_PREFIX-window.png, -about.png)
//        tessaro_screenshots OUTPUT_PREFIX SOURCE.avi FOLDER_TEXT
//        (also OUTPUT_PREFIX-typed.png with SOURCE.avi chosen and FOLDER_TEXT typed,
//        OUTPUT_PREFIX-equal.png with 8 equal segments set, and OUTPUT_PREFIX-after-run.png once
//        a two-part split of it has run)
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <string>

#include "platform/qt/qt_message_box.h"
#include "res/dialog_templates.h"
#include "ui/about_dialog.h"
#include "ui/main_dialog.h"

using namespace ui;  // the windows it takes pictures of

namespace {

// Runs dialog modally and saves what it shows once it is on screen.
void Capture(platform::qt::Dialog& dialog, const std::string& file,
             const std::function<void()>& whileOpen = {}) {
    QTimer::singleShot(300, &dialog, [&dialog, file, whileOpen] {
        if (!dialog.grab().save(QString::fromStdString(file))) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
        }
        if (whileOpen) whileOpen();
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
}

// Lets the window take in what its decoding thread sends (the pictures of the cut) before a
// capture; a fixture's pictures take far less than this.
void Settle(int milliseconds = 1500) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: tessaro_screenshots OUTPUT_PREFIX [SOURCE.avi FOLDER_TEXT]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    platform::qt::QtMessageBoxBackend boxes;
    platform::SetMessageBoxBackend(&boxes);
    {
        MainDialog window;
        Capture(window, prefix + "-window.png", [&] {
            AboutDialog about(&window);
            Capture(about, prefix + "-about.png");
        });
    }
    if (argc == 4) {
        MainDialog window;
        Capture(window, prefix + "-typed.png", [&] {
            // After the first capture: choose, type, and split, then capture again.
            window.folderEdit->setText(QString::fromLocal8Bit(argv[3]));
            window.OpenPassedFile(argv[2]);
            Settle();
            window.grab().save(QString::fromStdString(prefix + "-typed.png"));
            // The parts table of equal segments, then back to two segments for the run.
            window.GetDlgItem(res::IDC_EQUAL_SEGMENTS)->setFocus();
            static_cast<QAbstractButton*>(window.GetDlgItem(res::IDC_EQUAL_SEGMENTS))->click();
            window.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->setText("8");
            Settle();
            window.grab().save(QString::fromStdString(prefix + "-equal.png"));
            static_cast<QAbstractButton*>(window.GetDlgItem(res::IDC_TWO_SEGMENTS))->click();
            window.OnStart();
            window.grab().save(QString::fromStdString(prefix + "-after-run.png"));
        });
    }
    platform::SetMessageBoxBackend(nullptr);
    return 0;
}
