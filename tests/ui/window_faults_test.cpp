// Faults of the window that did the wrong thing quietly, each named after what it did: Enter on a
// focused button closed the window, the estimates went stale under the keyboard, a missing videos
// folder drew a box at every start, a pipe in place of the settings file kept the window from
// appearing. The real window under the offscreen platform; only choosers and boxes are scripted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "engine/engine.h"
#include "fixtures.h"
#include "platform/qt/dialog.h"
#include "platform/qt/track_bar.h"
#include "platform/qt/up_down.h"
#include "platform_testing.h"
#include "res/dialog_templates.h"
#include "scripted_message_box.h"
#include "split/estimates.h"
#include "temp_dir.h"
#include "ui/main_dialog.h"
#include "ui/output_folder.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMB = 1048576;

std::string LabelText(const MainDialog& dialog, int id) {
    return dialog.DlgItem<QLabel>(id)->text().toStdString();
}

// The window as a user meets it, with a scripted chooser and scripted boxes.
class WindowFault : public uitest::WindowTest {
protected:
    // A real AVI file grown to size with zeros behind it.
    fs::path SizedFile(const std::string& name, std::int64_t size) {
        const fs::path path = dir / name;
        fs::copy_file(testsupport::FixturePath("mpeg4_mp3"), path);
        fs::resize_file(path, static_cast<std::uintmax_t>(size));
        return path;
    }
};

// No answers are queued in the chooser, so each press records a request and then cancels. The
// counts of exactly one show that Enter pressed the button once, and the visibility check in the
// loop shows that it did not also reach the window's default action.
TEST_F(WindowFault, EnterOnAFocusedButtonPressesItInsteadOfClosingTheWindow) {
    const int code = uitest::RunModal(dialog, [&] {
        for (int id : {res::IDC_OPEN_AVI, res::IDC_BROWSE}) {
            SCOPED_TRACE(id);
            QWidget* button = dialog.GetDlgItem(id);
            button->setFocus();
            uitest::PressKey(button, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible()) << "the window stays";
        }
        EXPECT_EQ(chooser.requests.size(), 1u) << "Open AVI was pressed";
        EXPECT_EQ(chooser.folderRequests.size(), 1u) << "Browse was pressed";

        // Enter in an edit box still ends the window after checking the split number.
        dialog.folderEdit->setFocus();
        uitest::PressKey(dialog.folderEdit, Qt::Key_Enter);
        EXPECT_FALSE(dialog.isVisible());
    });
    // RunModal ends a window that is still open with IDCANCEL, so IDOK proves that Enter in the
    // edit box ended it.
    EXPECT_EQ(code, IDOK);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(WindowFault, EstimatesMatchTheControlsAfterKeysTypingAndAnotherFile) {
    const fs::path first = SizedFile("first.avi", 100 * kMB);
    const fs::path second = SizedFile("second.avi", 700 * kMB);
    // Works out the expected labels from the slider's current value with the split functions, so
    // this checks that the labels follow the controls, not that the arithmetic is right. The
    // dialog's own sliderPos must agree too, or the label and the stored position could drift
    // apart.
    const auto expectTwo = [&](const std::string& stem, std::int64_t size) {
        const int position = dialog.cutSlider->value();
        const split::TwoSegmentEstimate e = split::EstimateTwoSegments(size, position);
        EXPECT_EQ(dialog.sliderPos, position);
        EXPECT_EQ(LabelText(dialog, res::IDC_FIRST_ESTIMATE),
                  stem + "_0.avi  " + std::to_string(e.firstMB) + "MB");
        EXPECT_EQ(LabelText(dialog, res::IDC_SECOND_ESTIMATE),
                  stem + "_1.avi  " + std::to_string(e.secondMB) + "MB");
    };
    const auto each = [](std::int64_t size, int n) {
        return "Each segment is approximately " +
               std::to_string(split::EstimateEachSegment(size, n)) + "MB";
    };
    uitest::RunModal(dialog, [&] {
        Choose(first);
        // The positions build on each other, so the order matters: from 0, two PageUps give 120
        // and 240, PageDown returns to 120 and Right makes 121. The range is 0 to 600, and Left
        // from the end gives 599.
        struct Key {
            Qt::Key key;
            int position;
        } keys[] = {{Qt::Key_End, 600},    {Qt::Key_Home, 0},       {Qt::Key_PageUp, 120},
                    {Qt::Key_PageUp, 240}, {Qt::Key_PageDown, 120}, {Qt::Key_Right, 121},
                    {Qt::Key_End, 600},    {Qt::Key_Left, 599}};
        for (const Key& k : keys) {
            SCOPED_TRACE(k.position);
            uitest::PressKey(dialog.cutSlider, k.key);
            // An assertion, because after one wrong position the later rows would start from the
            // wrong place.
            ASSERT_EQ(dialog.cutSlider->value(), k.position);
            expectTwo("first", 100 * kMB);
        }

        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        EXPECT_EQ(LabelText(dialog, res::IDC_SEGMENT_ESTIMATE), each(100 * kMB, 3))
            << "the count of the edit, before the spin was ever used";
        auto* count = dialog.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT);
        // Leading digits count, so "12abc" is 12, while text with none gives no estimate. 1 and
        // 360 are the accepted ends; 0 and 361 fall just outside and must empty the label rather
        // than leave the previous row's estimate standing.
        const struct {
            const char* typed;
            int n;  // 0: no estimate
        } typing[] = {{"7", 7},   {"12abc", 12}, {"1", 1},    {"0", 0},
                      {"abc", 0}, {"361", 0},    {"360", 360}};
        for (const auto& t : typing) {
            SCOPED_TRACE(t.typed);
            // setText emits textChanged but not textEdited, so the label has to follow the former.
            count->setText(t.typed);
            EXPECT_EQ(LabelText(dialog, res::IDC_SEGMENT_ESTIMATE),
                      t.n == 0 ? "" : each(100 * kMB, t.n));
        }
        // The spin must step from the typed text: 7 becomes 8, not one more than a position it
        // kept from before.
        count->setText("7");
        uitest::Click(dialog.segmentSpin->UpButton());
        EXPECT_EQ(LabelText(dialog, res::IDC_SEGMENT_ESTIMATE), each(100 * kMB, 8));

        // Another file: every label is that file's, the count's too.
        Choose(second);
        // The count of 8 survives the change of file, while the slider goes from 599 back to 300,
        // the middle of its range.
        EXPECT_EQ(LabelText(dialog, res::IDC_SEGMENT_ESTIMATE), each(700 * kMB, 8));
        EXPECT_EQ(dialog.cutSlider->value(), 300);
        expectTwo("second", 700 * kMB);
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

// Random bytes named .avi used to pass as a source and fail only at Start.
TEST_F(WindowFault, RandomBytesAreRefusedByEveryWayInWithTheReason) {
    const fs::path bytes = dir / "noise.avi";
    {
        // The inner scope closes the stream, so all 4096 bytes are in the file before anything
        // tries to open it.
        std::ofstream out(bytes, std::ios::binary);
        // A xorshift generator with a fixed non-zero seed: the noise is the same on each run, so a
        // failure can be repeated. A zero seed would yield only zeros.
        std::uint32_t x = 2463534242u;
        for (int i = 0; i < 4096; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            out.put(static_cast<char>(x & 0xFF));
        }
    }
    // The lambdas only hold references here; they run later, inside the modal loop. A new way of
    // opening a source can be added to this list, and the box count below follows its size.
    const std::vector<std::function<void()>> ways = {
        [&] { Choose(bytes); },
        [&] { Drop({bytes}); },
        [&] { dialog.OpenPassedFiles({bytes.string()}); },
    };
    uitest::RunModal(dialog, [&] {
        for (const auto& way : ways) way();
        EXPECT_FALSE(dialog.GetDlgItem(res::IDC_START)->isEnabled());
        EXPECT_EQ(LabelText(dialog, res::IDC_SOURCE_LABEL), "");
    });
    ASSERT_EQ(boxes.boxes().size(), ways.size());
    for (const testsupport::RecordedBox& box : boxes.boxes()) {
        const std::string head = "Can not open the avi file!\n" + bytes.string() + ": ";
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // wording of the reason is left open; it only has to be there.
        EXPECT_EQ(box.text.rfind(head, 0), 0u) << box.text;
        EXPECT_GT(box.text.size(), head.size()) << "a reason follows";
        EXPECT_EQ(box.owner, &dialog);
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The name is kept as a pointer, so it must outlive this object, as a literal does. The old
    // value is copied before setenv, which may invalidate what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An empty optional means the variable was unset, which is different from set but empty,
        // so it is removed again rather than set to "".
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Replaces a file's content for one scope.
class ScopedFile {
public:
    // The old content is read in full before the write truncates the file. A missing file reads as
    // empty, and the destructor then writes an empty one. The temporary stream closes at the end
    // of its statement, so the new content is there for whatever is built next.
    ScopedFile(fs::path path, const std::string& content) : path_(std::move(path)) {
        std::ifstream in(path_);
        old_.assign(std::istreambuf_iterator<char>(in), {});
        std::ofstream(path_) << content;
    }
    ~ScopedFile() { std::ofstream(path_) << old_; }

private:
    fs::path path_;
    std::string old_;
};

// Clears every stored setting, not just the folder, so the next window starts from its defaults.
void ForgetStoredFolder() {
    QSettings(QStringLiteral("QuorlaneStudio"), QCoreApplication::applicationName()).clear();
}

fs::path UserDirsFile() {
    return fs::path(
               QStandardPaths::writableLocation(QStandardPaths::ConfigLocation).toStdString()) /
           "user-dirs.dirs";
}

// The desktop's own folders (no stand-in) under a home folder of the test's.
TEST_F(WindowFault, AMissingVideosFolderFallsBackWithoutABox) {
    // In force before any window of the cases is built, and taken away again at the end so that
    // later tests do not inherit it.
    platform::testing::VersionSubstitute version;
    version.record.dwMajorVersion = 10;
    version.record.dwPlatformId = 2;
    platform::testing::SetVersionSubstitute(version);
    const fs::path home = dir / "home";
    fs::create_directories(home);
    const ScopedEnv homeVariable("HOME", home.string());
    struct Case {
        const char* name;
        std::string userDirs;
        std::vector<fs::path> folders;  // made before the window opens
        std::string shown;
        std::vector<std::string> messages;
    } cases[] = {
        {"no videos folder at all: home", "", {}, home.string() + "/", {}},
        {"the XDG folder is gone: ~/Videos",
         "XDG_VIDEOS_DIR=\"$HOME/Films\"\n",
         {home / "Videos"},
         (home / "Videos").string() + "/",
         {}},
        {"the XDG folder is gone, no ~/Videos: home",
         "XDG_VIDEOS_DIR=\"$HOME/Films\"\n",
         {},
         home.string() + "/",
         {}},
        {"the XDG folder",
         "XDG_VIDEOS_DIR=\"$HOME/Films\"\n",
         {home / "Films", home / "Videos"},
         (home / "Films").string() + "/",
         {}},
    };
    // The cases show the order of choice: the configured folder if it exists, then Videos under
    // home, then home itself, each shown with a trailing slash and without a box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiped so that a folder made for an earlier case cannot satisfy this one. The expected
        // paths are plain strings and stay valid when home is made again.
        fs::remove_all(home);
        fs::create_directories(home);
        for (const fs::path& folder : c.folders) fs::create_directories(folder);
        const ScopedFile userDirs(UserDirsFile(), c.userDirs);
        ForgetStoredFolder();
        boxes.clear();
        // The fixture's dialog was built before HOME changed, so each case needs a window of its
        // own, built after the folders and the user-dirs file are in place.
        MainDialog window;
        std::string shown;
        uitest::RunModal(window, [&] { shown = window.folderEdit->text().toStdString(); });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(boxes.texts(), c.messages);
    }
    // With no home folder either, there is no folder to offer: that is said.
    fs::remove_all(home);
    // HOME still names the folder just removed, so each fallback fails. The function is called
    // directly, without a window, and must give "/" and exactly one box.
    boxes.clear();
    EXPECT_EQ(DefaultOutputFolder(osVersion, nullptr), "/");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can not get My Video directory!"});
    platform::testing::SetVersionSubstitute(std::nullopt);
    ForgetStoredFolder();
}

// Lets a reader that opened the pipe go on (it reads an empty file), so that a window held by
// it fails the test instead of hanging it.
class PipeReleaser {
public:
    explicit PipeReleaser(fs::path pipe)
        : thread_([this, pipe = std::move(pipe)] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
              while (!stop_ && std::chrono::steady_clock::now() < until) {
                  // Opening a pipe for writing with O_NONBLOCK fails while nobody has it open for
                  // reading, so a valid descriptor proves there is a reader. Closing it at once
                  // gives that reader end of file. The loop goes on afterwards, so a second open
                  // is released as well.
                  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      ::close(fd);
                      opened_ = true;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~PipeReleaser() {
        // Set before the join; otherwise the destructor would wait out the rest of the three
        // seconds.
        stop_ = true;
        thread_.join();
    }
    // Someone had the pipe open for reading.
    bool readerSeen() const { return opened_; }

private:
    // Both flags are declared before the thread because members are initialized in order, and the
    // thread uses them as soon as it starts.
    std::atomic<bool> stop_ = false;
    std::atomic<bool> opened_ = false;
    std::thread thread_;
};

TEST_F(WindowFault, APipeInPlaceOfTheSettingsFileIsIgnoredWithAWarning) {
    const fs::path file =
        fs::path(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
        "QuorlaneStudio" / (platform::qt::AppName() + ".conf");
    fs::create_directories(file.parent_path());
    const fs::path aside = file.string() + ".aside";
    // Existing settings are moved aside, since mkfifo fails if the path is taken.
    if (fs::exists(file)) fs::rename(file, aside);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    // Capturing starts before the window is built, so a warning from its constructor is caught
    // too.
    testing::internal::CaptureStderr();
    std::string shown;
    bool reader = false;
    {
        // Declared before the window, so it is destroyed after it and can still release a reader
        // during the window's destruction.
        const PipeReleaser releaser(file);
        MainDialog window;
        uitest::RunModal(window, [&] {
            EXPECT_TRUE(window.isVisible());
            shown = window.folderEdit->text().toStdString();
        });
        reader = releaser.readerSeen();
    }
    const std::string err = testing::internal::GetCapturedStderr();

    struct stat info {};
    // stat looks at the pipe without opening it, so this check cannot block.
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it is";
    // The pipe is removed and the settings put back before the remaining checks.
    fs::remove(file);
    if (fs::exists(aside)) fs::rename(aside, file);

    EXPECT_FALSE(reader) << "nothing opened the pipe";
    EXPECT_EQ(shown, QDir::homePath().toStdString() + "/") << "the default";
    const std::string warning = "the settings file '" + file.string() + "' is not a regular file";
    const std::string::size_type first = err.find(warning);
    EXPECT_NE(first, std::string::npos) << err;
    // Searching again from one past the first match finds a repeat. If there was no match, npos +
    // 1 wraps to 0 and this search finds nothing either, so only the check above fails.
    EXPECT_EQ(err.find(warning, first + 1), std::string::npos) << "said once: " << err;
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
