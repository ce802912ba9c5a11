// Help and Homepage: the help reference built from the executable's folder (blanks included), the
// choice between a CHM viewer and the HTML help, a real start without a shell, and the Homepage
// failure box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "res/dialog_templates.h"
#include "res/help_location.h"
#include "res/product_info.h"
#include "scripted_message_box.h"
#include "temp_dir.h"
#include "ui/desktop_launcher.h"
#include "ui/help.h"
#include "ui/homepage.h"
#include "ui/main_dialog.h"
#include "window_driver.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// Records what would be started; answers with started / opened.
class RecordingLauncher : public DesktopLauncher {
public:
    RecordingLauncher() { SetDesktopLauncher(this); }
    ~RecordingLauncher() override { SetDesktopLauncher(nullptr); }

    bool StartProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override {
        std::vector<std::string> call{program};
        call.insert(call.end(), arguments.begin(), arguments.end());
        programs.push_back(call);
        return started;
    }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return opened;
    }

    bool started = true;
    bool opened = true;
    std::vector<std::vector<std::string>> programs;
    std::vector<std::string> urls;
};

void WriteFile(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

TEST(FolderPart, KeepsEverythingUpToTheLastSlash) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/opt/My Tools/bin/tessaro", "/opt/My Tools/bin/"},
        {"/tessaro", "/"},
        {"/a/b/", "/a/b/"},
        {"tessaro", ""},
        {"", ""},
        // UTF-8 folder names: no byte of a multi-byte character is taken for a "/".
        {"/home/J\xC3\xBCrgen/\xE8\xA7\x86\xE9\xA2\x91/tessaro",
         "/home/J\xC3\xBCrgen/\xE8\xA7\x86\xE9\xA2\x91/"},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
}

TEST(HelpReference, IsTheFolderUnquotedThenTheHelpFileAndTheEntryTopic) {
    EXPECT_EQ(HelpReference("/opt/My Tools/bin/"), std::string("/opt/My Tools/bin/") +
                                                       res::help::kFolderFromExecutable +
                                                       "help.chm::/Introduction.htm");
}

// An installed tree under a folder with blanks: <root>/My Tools/bin/tessaro and its help.
class HelpTree : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path bin = dir / "My Tools" / "bin";
    fs::path help = bin / res::help::kFolderFromExecutable;
    fs::path viewers = dir / "viewer bin";
    std::string executable = (bin / "tessaro").string();
    std::string chm = (bin / res::help::kFolderFromExecutable / "help.chm").string();

    void SetUp() override {
        WriteFile(bin / "tessaro", "", true);
        WriteFile(help / "Introduction.htm", "<html></html>");
    }
};

TEST_F(HelpTree, ChoosesAnInstalledChmViewerOnlyWhenTheCompiledHelpIsThere) {
    const std::string page =
        QUrl::fromLocalFile(QString::fromStdString((help / "Introduction.htm").string()))
            .toString(QUrl::FullyEncoded)
            .toStdString();
    struct Case {
        const char* name;
        bool chm;
        std::vector<std::string> installed;
        std::string program;  // "" : the HTML help in the browser
        std::vector<std::string> arguments;
    } cases[] = {
        {"both viewers",
         true,
         {"kchmviewer", "xchm"},
         "kchmviewer",
         {"-showPage", "/Introduction.htm", chm}},
        {"xchm only", true, {"xchm"}, "xchm", {chm}},
        {"no viewer", true, {}, "", {}},
        {"no compiled help", false, {"kchmviewer", "xchm"}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(viewers);
        fs::create_directories(viewers);
        for (const std::string& viewer : c.installed) WriteFile(viewers / viewer, "", true);
        fs::remove(chm);
        if (c.chm) WriteFile(chm, "ITSF");

        HelpLaunch launch = PlanHelpLaunch(executable, {viewers.string()});
        EXPECT_EQ(launch.program, c.program.empty() ? "" : (viewers / c.program).string());
        EXPECT_EQ(launch.arguments, c.arguments);
        // The browser is the way out whenever the viewer does not start.
        EXPECT_EQ(launch.url, page);
        EXPECT_NE(launch.url.find("/My%20Tools/"), std::string::npos) << launch.url;
    }
}

TEST_F(HelpTree, ViewerThatDoesNotStartLeavesItToTheBrowser) {
    WriteFile(chm, "ITSF");
    WriteFile(viewers / "xchm", "", true);
    HelpLaunch launch = PlanHelpLaunch(executable, {viewers.string()});
    ASSERT_FALSE(launch.program.empty());

    RecordingLauncher launcher;
    launcher.started = false;
    ShowHelp(launch);
    EXPECT_THAT(launcher.programs, ElementsAre(ElementsAre(launch.program, chm)));
    EXPECT_THAT(launcher.urls, ElementsAre(launch.url));
}

// The real start: a stand-in viewer writes the arguments it received, one a line, into a pipe
// the test reads. A shell would have split the folder at its blank.
TEST_F(HelpTree, ViewerReceivesTheHelpFileAsOneArgumentWithoutAShell) {
    WriteFile(chm, "ITSF");
    const fs::path received = dir / "received";
    ASSERT_EQ(::mkfifo(received.c_str(), 0600), 0);
    WriteFile(viewers / "xchm",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                  received.string() + "'\n",
              true);
    // Opened before the viewer starts, without waiting for a writer; it reads end of file only
    // once a writer has come and gone.
    const int fd = ::open(received.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ShowHelp(PlanHelpLaunch(executable, {viewers.string()}));

    // The viewer runs on its own: wait until it has written what it got and closed the pipe.
    std::string text;
    bool written = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            written = true;
        } else if (n == 0 && written) {
            break;
        }
    }
    ::close(fd);
    EXPECT_EQ(text, chm + "\n");
}

// The buttons of the real window.
class HelpAndHomepageButtons : public ::testing::Test {
protected:
    void Press(int id) { uitest::Click(dialog.GetDlgItem(id)); }

    testsupport::ScriptedMessageBox boxes;
    MainDialog dialog;
};

TEST_F(HelpAndHomepageButtons, HelpStartsTheHelpAnewAtEachPress) {
    RecordingLauncher launcher;
    uitest::RunModal(dialog, [&] {
        Press(res::IDC_HELP);
        Press(res::IDC_HELP);
    });
    // This test program has no help beside it: the browser is asked, once a press.
    const HelpLaunch expected =
        PlanHelpLaunch(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    ASSERT_TRUE(expected.program.empty()) << expected.program;
    EXPECT_THAT(launcher.urls, ElementsAre(expected.url, expected.url));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(HelpAndHomepageButtons, HelpWithNeitherAViewerNorABrowserSaysSoAndWhereTheManualIs) {
    RecordingLauncher launcher;
    launcher.started = false;
    launcher.opened = false;
    uitest::RunModal(dialog, [&] { Press(res::IDC_HELP); });
    const HelpLaunch plan =
        PlanHelpLaunch(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    const std::string manual = fs::path(plan.page).lexically_normal().string();
    EXPECT_THAT(launcher.urls, ElementsAre(plan.url));
    EXPECT_THAT(boxes.boxes(),
                ElementsAre(testsupport::RecordedBox{
                    &dialog,
                    "The help could not be shown: no CHM viewer (kchmviewer or xchm) and no web "
                    "browser could be started.\nThe manual is at " +
                        manual,
                    "Error", 0, MB_OK, MB_APPLMODAL}));
    EXPECT_TRUE(manual.ends_with("Introduction.htm")) << manual;
}

TEST_F(HelpAndHomepageButtons, HomepageOpensTheProductPageAndShowsNothing) {
    RecordingLauncher launcher;
    uitest::RunModal(dialog, [&] { Press(res::IDC_HOMEPAGE); });
    EXPECT_THAT(launcher.urls, ElementsAre(res::product::kProductPageUrl));
    EXPECT_TRUE(boxes.boxes().empty());
}

// The desktop's own URL handler, with no program on the PATH to open web addresses and no browser
// named by the environment.
TEST_F(HelpAndHomepageButtons, HomepageWithoutABrowserShowsTheUnknownErrorsBox) {
    testsupport::TempDir emptyPath;
    const char* variables[] = {"PATH", "BROWSER", "DEFAULT_BROWSER"};
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : variables) {
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                        : std::nullopt);
        qunsetenv(name);
    }
    qputenv("PATH", emptyPath.path().c_str());
    uitest::RunModal(dialog, [&] { Press(res::IDC_HOMEPAGE); });
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            qputenv(variables[i], *saved[i]);
        else
            qunsetenv(variables[i]);
    }

    const testsupport::RecordedBox expected{
        &dialog,
        std::string("The Program does not launch your web browser to access ") +
            res::product::kWebSiteUrl +
            " ,\nPlease launch your web browser and input the URL manually.",
        "unknown errors",
        0,
        MB_OK,
        MB_APPLMODAL};
    EXPECT_THAT(boxes.boxes(), ElementsAre(expected));
}

}  // namespace
