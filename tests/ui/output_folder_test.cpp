// The output folder in the real window: its default from the version record and the desktop's
// videos folder, the stored setting read over it, Browse, and the moments it is read back and
// stored. Settings live in the tests' own XDG_CONFIG_HOME (qt_test_main.cpp).
#include "ui/output_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fixtures.h"
#include "platform/qt/dialog.h"
#include "platform_testing.h"
#include "res/dialog_templates.h"
#include "scripted_message_box.h"
#include "temp_dir.h"
#include "ui/main_dialog.h"
#include "window_driver.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::RecordedBox;
using Lookup = DesktopFolders::VideosLookup;

namespace {

// Runs the dialog against a substituted version record, substituted desktop folders and recorded
// message boxes, and checks which folder the box shows and what ends up in the settings. A test
// sets the version, the folders and the stored value first and only then creates the dialog, since
// the window takes its folder from them. The settings outlive a window and are shared by all tests
// here, so the fixture clears the stored value before and after each test, and loops over cases
// reset it themselves.
class StubFolders : public DesktopFolders {
public:
    // Registers the stub for as long as it lives. The destructor takes it out again, so no pointer
    // to a dead object stays behind; with nullptr set, the desktop's own lookup serves.
    StubFolders() { SetDesktopFolders(this); }
    ~StubFolders() override { SetDesktopFolders(nullptr); }
    Videos VideosFolder() override { return videos; }
    std::string HomeFolder() override { return home; }

    Videos videos{Lookup::Found, "/media/anna/Videos"};
    std::string home = "/home/anna";
};

// Opens the same organisation and application pair under which the window's settings file is
// found, so tests read and write what the window does. QSettings cannot be copied; returning the
// temporary works because it is built directly in the caller.
QSettings StoredSettings() {
    return QSettings("QuorlaneStudio", QString::fromStdString(platform::qt::AppName()));
}

// Keeps "nothing stored" (nullopt) apart from a stored empty string, which counts as a value of
// its own.
std::optional<std::string> Stored() {
    QSettings settings = StoredSettings();
    if (!settings.contains("Option/output_folder")) return std::nullopt;
    return settings.value("Option/output_folder").toString().toStdString();
}

// nullopt removes the key, so the next window falls back to its default; an empty string is stored
// as such.
void Store(const std::optional<std::string>& value) {
    QSettings settings = StoredSettings();
    if (value) {
        settings.setValue("Option/output_folder", QString::fromStdString(*value));
    } else {
        settings.remove("Option/output_folder");
    }
    settings.sync();
}

RecordedBox ErrorBox(const MainDialog& owner, const std::string& text) {
    RecordedBox box;
    // The record holds a non-const pointer, hence the cast; the dialog is not changed through it
    // here.
    box.owner = const_cast<MainDialog*>(&owner);
    box.text = text;
    box.caption = "Error";
    return box;
}

class OutputFolder : public ::testing::Test {
protected:
    void SetUp() override { Store(std::nullopt); }
    void TearDown() override {
        platform::testing::SetVersionSubstitute(std::nullopt);
        Store(std::nullopt);
    }

    // Call this before the dialog is created. The platform id follows the major version: 10 gives
    // 2, while 0, used for the failed query, gives 1.
    static void UseVersion(unsigned major, bool queryFails = false) {
        platform::testing::VersionSubstitute substitute;
        substitute.queryFails = queryFails;
        substitute.record.dwMajorVersion = major;
        substitute.record.dwPlatformId = major >= 5 ? 2 : 1;
        platform::testing::SetVersionSubstitute(substitute);
    }

    // Opens the window, runs body inside it, closes it; returns what the folder box showed first.
    std::string RunWindow(const std::function<void(MainDialog&)>& body = {}) {
        MainDialog dialog;
        // Valid only while the window runs; cleared below because the dialog dies when this
        // function returns.
        owner = &dialog;
        std::string shown;
        uitest::RunModal(dialog, [&] {
            shown = dialog.folderEdit->text().toStdString();
            // The default argument is an empty std::function, and calling one throws.
            if (body) body(dialog);
        });
        owner = nullptr;
        return shown;
    }

    StubFolders folders;
    testsupport::ScriptedMessageBox boxes;
    MainDialog* owner = nullptr;
};

TEST_F(OutputFolder, DefaultFollowsTheVersionRecordAndTheVideosLookup) {
    struct Case {
        const char* name;
        unsigned major;
        bool queryFails;
        DesktopFolders::Videos videos;
        std::string home;
        std::string shown;
        // Texts of the error boxes expected, in order; empty means that the window must stay
        // silent.
        std::vector<std::string> messages;
    } cases[] = {
        {"major 5: home folder",
         5,
         false,
         {Lookup::Found, "/media/v"},
         "/home/anna",
         "/home/anna/",
         {}},
        {"failed query counts as below 6",
         0,
         true,
         {Lookup::Found, "/media/v"},
         "/home/anna",
         "/home/anna/",
         {"Can get Windows Version"}},
        {"major 6: videos folder",
         6,
         false,
         {Lookup::Found, "/media/My Videos"},
         "/home/anna",
         "/media/My Videos/",
         {}},
        {"major 10: videos folder",
         10,
         false,
         {Lookup::Found, "/home/anna/Videos"},
         "/home/anna",
         "/home/anna/Videos/",
         {}},
        {"major 10 without a videos folder: home, without a word",
         10,
         false,
         {Lookup::NoFolder, ""},
         "/home/anna",
         "/home/anna/",
         {}},
        {"major 10 without a videos folder or a home",
         10,
         false,
         {Lookup::NoFolder, ""},
         "",
         "/",
         {"Can not get My Video directory!"}},
        {"major 10 without the lookup",
         10,
         false,
         {Lookup::Unavailable, ""},
         "/home/anna",
         "/home/anna/",
         {"Can not get SHGetFolderPathA!"}},
        {"home at the root keeps one slash", 5, false, {Lookup::Found, "/media/v"}, "/", "/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseVersion(c.major, c.queryFails);
        folders.videos = c.videos;
        folders.home = c.home;
        boxes.clear();
        std::vector<RecordedBox> expected;
        // Created here and not through RunWindow, because the expected boxes need the dialog's
        // address as their owner before the window runs.
        MainDialog dialog;
        for (const std::string& text : c.messages) expected.push_back(ErrorBox(dialog, text));
        std::string shown;
        uitest::RunModal(dialog, [&] { shown = dialog.folderEdit->text().toStdString(); });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(boxes.boxes(), expected);
        // The default is not stored at start, but closing stores what the window holds.
        EXPECT_EQ(Stored(), c.shown);
        // Without this the next case would show the folder stored by this one instead of its own
        // default.
        Store(std::nullopt);
    }
}

TEST_F(OutputFolder, StoredValueWinsOverTheDefaultAndTheLookupMessagesStillShow) {
    UseVersion(10);
    folders.videos = {Lookup::Unavailable, ""};
    // The empty string is the edge case: it is a stored value, so the box stays empty and the
    // default does not step in.
    for (const std::string stored : {"/data/clips/", ""}) {
        SCOPED_TRACE(stored);
        Store(stored);
        boxes.clear();
        EXPECT_EQ(RunWindow(), stored);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can not get SHGetFolderPathA!"});
    }
}

TEST_F(OutputFolder, LivesInTheUsersConfigurationUnderTheExecutablesName) {
    UseVersion(10);
    // Closing the window writes the default folder, which creates the entry read below.
    RunWindow();
    const fs::path file = fs::path(qgetenv("XDG_CONFIG_HOME").toStdString()) / "QuorlaneStudio" /
                          (platform::qt::AppName() + ".conf");
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // QSettings turns the part of the key before the slash into a section, so Option/output_folder
    // appears as output_folder under [Option].
    EXPECT_NE(text.find("[Option]\noutput_folder=/media/anna/Videos/\n"), std::string::npos)
        << file << ":\n"
        << text;
}

// The desktop's own lookup: XDG_VIDEOS_DIR of user-dirs.dirs, found only when the folder exists.
TEST_F(OutputFolder, DesktopVideosFolderComesFromTheUsersXdgDirectories) {
    // Takes the fixture's stub out, so that the window asks the real lookup.
    SetDesktopFolders(nullptr);
    UseVersion(10);
    testsupport::TempDir dir;
    const fs::path videos = dir / "My Videos";
    const fs::path userDirs =
        fs::path(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation).toStdString()) /
        "user-dirs.dirs";
    // The file lies in the configuration folder that other tests use too, so its text is kept and
    // written back at the end.
    std::string original;
    {
        std::ifstream in(userDirs);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // window looks for it.
    std::ofstream(userDirs) << "XDG_VIDEOS_DIR=\"" << videos.string() << "\"\n";

    fs::create_directories(videos);
    EXPECT_EQ(RunWindow(), videos.string() + "/");
    EXPECT_THAT(boxes.texts(), IsEmpty());

    // Gone: the home folder serves, without a word.
    Store(std::nullopt);
    // The folder goes but its entry in user-dirs.dirs stays, so this run tests an entry that
    // points nowhere.
    fs::remove(videos);
    EXPECT_EQ(RunWindow(), QDir::homePath().toStdString() + "/");
    EXPECT_THAT(boxes.texts(), IsEmpty());
    std::ofstream(userDirs) << original;
    SetDesktopFolders(&folders);
}

TEST_F(OutputFolder, BrowseTakesTheChoiceAndStoresItAtOnce) {
    UseVersion(10);
    struct Case {
        std::optional<std::string> chosen;
        std::string shown;
    } cases[] = {
        {"/data/My Clips", "/data/My Clips/"},
        {"/", "/"},
        // Cancelled: the last folder taken comes back into the box, typing is lost, and the same
        // value is written again.
        {std::nullopt, "/start/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("cancelled"));
        Store("/start/");
        // A new chooser for each case, so that exactly one folder request is expected below.
        uitest::ScriptedFileChooser chooser;
        chooser.folders.push_back(c.chosen);
        RunWindow([&](MainDialog& dialog) {
            // Differs from the stored /start/, so the cancelled case can tell the last folder
            // taken from the typed text.
            dialog.folderEdit->setText("/typed/");
            uitest::Click(dialog.DlgItem<QPushButton>(res::IDC_BROWSE));
            EXPECT_EQ(dialog.folderEdit->text().toStdString(), c.shown);
            EXPECT_EQ(dialog.outputFolder, c.shown);
            // Checked while the window is still open, which proves that the click stores the
            // folder and not the closing.
            EXPECT_EQ(Stored(), c.shown);
            ASSERT_EQ(chooser.folderRequests.size(), 1u);
            EXPECT_EQ(chooser.folderRequests[0].owner, &dialog);
            EXPECT_EQ(chooser.folderRequests[0].title, "Choose a folder");
        });
        EXPECT_EQ(Stored(), c.shown);
    }
}

TEST_F(OutputFolder, TypedTextIsStoredOnlyAfterItWasReadBack) {
    UseVersion(10);
    Store("/start/");
    RunWindow([](MainDialog& dialog) { dialog.folderEdit->setText("/typed/"); });
    // Closing stores the folder last read back, not the text in the box, so /typed/ is lost.
    EXPECT_EQ(Stored(), "/start/");

    // Choosing a source reads the box back; closing then stores what was read.
    uitest::ScriptedFileChooser chooser;
    chooser.files.push_back(testsupport::FixturePath("mpeg4_mp3").string());
    RunWindow([](MainDialog& dialog) {
        dialog.folderEdit->setText("/typed/");
        uitest::Click(dialog.DlgItem<QPushButton>(res::IDC_OPEN_AVI));
        // Typed after the read-back, so closing must store /typed/ and not this.
        dialog.folderEdit->setText("/typed later/");
    });
    EXPECT_EQ(Stored(), "/typed/");
}

}  // namespace
