// The files opened last: offered by the menu beside Open AVI, newest first, kept with the
// settings, and each one added to the desktop's recently-used list, read back here by Python's
// XML parser as another desktop program would read it.
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <fstream>

#include "file_contents.h"
#include "fixtures.h"
#include "process.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

// Each test opens files through the window with Choose or the menu, then checks the result from
// outside: the menu's texts, the stored settings or the desktop's list file.
class RecentFiles : public uitest::WindowTest {
protected:
    // Every source is a copy of one small real video, so the window accepts it. copy_file refuses
    // to overwrite, so a name can be used only once in a test.
    fs::path Source(const std::string& name) {
        const fs::path path = dir / name;
        fs::copy_file(testsupport::FixturePath("video_only"), path);
        return path;
    }
    QPushButton* Button() {
        return qobject_cast<QPushButton*>(dialog.GetDlgItem(res::IDC_RECENT_FILES));
    }
    // The menu's entries as a user sees them when it opens.
    std::vector<std::string> Entries() {
        QMenu* menu = Button()->menu();
        // The signal is sent by hand, without showing the menu. The tests that delete a file rely
        // on it: they expect the entry gone at the next call, with no other file opened in
        // between.
        emit menu->aboutToShow();
        std::vector<std::string> texts;
        for (QAction* action : menu->actions()) {
            // The prefix puts an entry's state into its text, so one comparison of lists covers
            // both.
            texts.push_back((action->isEnabled() ? "" : "(off) ") + action->text().toStdString());
        }
        return texts;
    }
    // The ampersand before the number makes that digit the entry's shortcut key. The name must
    // come with its own ampersands already doubled: Entry(2, "b && c.avi") gives "&2 b && c.avi"
    // and then the folder.
    std::string Entry(int number, const std::string& name) {
        return "&" + std::to_string(number) + " " + name + "  (" + dir.path().string() + ")";
    }
    std::string SourceLabel() {
        return qobject_cast<QLabel*>(dialog.GetDlgItem(res::IDC_SOURCE_LABEL))
            ->toolTip()
            .toStdString();
    }
    // On Linux this location follows XDG_DATA_HOME, which the test program's main points at a
    // temporary folder. That folder lasts for the whole process, so a test that needs a known list
    // writes it first.
    static fs::path DesktopList() {
        return fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            .toStdString()) /
               "recently-used.xbel";
    }
    // Each bookmark of the desktop's list: "href mime-type application:count ...".
    static std::vector<std::string> DesktopBookmarks() {
        // With -c, the list's path arrives as sys.argv[1]. A bookmark without a MIME type prints
        // "-" in its place, which keeps the fields in position.
        const char* script = R"(
import sys, xml.etree.ElementTree as ET
ns = {'bookmark': 'http://www.freedesktop.org/standards/desktop-bookmarks',
      'mime': 'http://www.freedesktop.org/standards/shared-mime-info'}
for b in ET.parse(sys.argv[1]).getroot().findall('bookmark'):
    mime = b.find('info/metadata/mime:mime-type', ns)
    apps = ['%s:%s' % (a.get('name'), a.get('count'))
            for a in b.findall('info/metadata/bookmark:applications/bookmark:application', ns)]
    print(' '.join([b.get('href'), mime.get('type') if mime is not None else '-'] + apps))
)";
        const auto r = testsupport::RunCommand({"python3", "-c", script, DesktopList().string()});
        // A list that does not parse makes Python exit with an error, reported here. ASSERT_EQ
        // can't be used because the function returns a value.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(RecentFiles, OpenOffersTheFilesOpenedLastNewestFirst) {
    const fs::path a = Source("a.avi");
    const fs::path b = Source("b & c.avi");
    RunModal(dialog, [&] {
        EXPECT_FALSE(Button()->isEnabled()) << "nothing opened yet";
        Choose(a);
        EXPECT_TRUE(Button()->isEnabled());
        Choose(b);
        Choose(a);
        // Three choices make two entries: choosing a.avi again moves it to the front instead of
        // listing it twice.
        EXPECT_EQ(Entries(), (std::vector<std::string>{Entry(1, "a.avi"), Entry(2, "b && c.avi")}));

        // An entry opens its file without the chooser.
        const std::size_t asked = chooser.requests.size();
        // Index 1 is the second entry, b & c.avi, as the menu was filled by the last Entries()
        // call.
        Button()->menu()->actions().at(1)->trigger();
        EXPECT_EQ(chooser.requests.size(), asked);
        EXPECT_EQ(SourceLabel(), b.string());
        EXPECT_EQ(Entries(), (std::vector<std::string>{Entry(1, "b && c.avi"), Entry(2, "a.avi")}));

        // A file gone since is not offered; with none left, the menu says so.
        fs::remove(b);
        // The remaining file moves up and takes number 1.
        EXPECT_EQ(Entries(), (std::vector<std::string>{Entry(1, "a.avi")}));
        fs::remove(a);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"(off) No file opened yet"}));
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(RecentFiles, AreKeptWithTheSettingsTenAtMost) {
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i) files.push_back(Source("clip" + std::to_string(i) + ".avi"));
    RunModal(dialog, [&] {
        for (const fs::path& file : files) Choose(file);
        // A file that is no AVI file is refused, and not remembered.
        std::ofstream(dir / "notes.avi") << "not an AVI file";
        // Were this file remembered, it would head the list and push clip2.avi out of the expected
        // ten.
        Choose(dir / "notes.avi");
    });
    QStringList expected;
    // Twelve files were opened, so clip11 down to clip2 remain; clip0 and clip1, the oldest, have
    // dropped out.
    for (int i = 11; i >= 2; --i) expected << QString::fromStdString(files[i].string());
    QSettings settings(QStringLiteral("QuorlaneStudio"), QCoreApplication::applicationName());
    EXPECT_EQ(settings.value(QStringLiteral("Option/recent_files")).toStringList(), expected);

    // A window opened later offers them.
    MainDialog later;
    RunModal(later, [&] {
        auto* button = qobject_cast<QPushButton*>(later.GetDlgItem(res::IDC_RECENT_FILES));
        ASSERT_TRUE(button->isEnabled());
        emit button->menu()->aboutToShow();
        // This has to be an ASSERT: front() and back() below need a list that is not empty.
        ASSERT_EQ(button->menu()->actions().size(), 10);
        EXPECT_EQ(button->menu()->actions().front()->text().toStdString(), Entry(1, "clip11.avi"));
        // The tenth entry carries no number or shortcut, so Entry() can't build its text.
        EXPECT_EQ(button->menu()->actions().back()->text().toStdString(),
                  "clip2.avi  (" + dir.path().string() + ")");
    });
}

TEST_F(RecentFiles, EachFileOpenedJoinsTheDesktopsListWhichKeepsTheOthers) {
    fs::create_directories(DesktopList().parent_path());
    std::ofstream(DesktopList()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/someone/notes.txt" added="2026-12-01T10:00:00.000000Z" modified="2026-12-01T10:00:00.000000Z" visited="2026-12-01T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2026-12-01T10:00:00.000000Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";
    // The space and the # test the escaping: in the href they must become %20 and %23, since a
    // bare # would start a URL's fragment.
    const fs::path source = Source("my clip #1.avi");
    RunModal(dialog, [&] {
        Choose(source);
        Choose(source);
    });
    const std::string app = QCoreApplication::applicationName().toStdString();
    // The other program's bookmark stays first with its count of 3, while the clip chosen twice is
    // one bookmark with a count of 2.
    EXPECT_EQ(DesktopBookmarks(), (std::vector<std::string>{
                                      "file:///home/someone/notes.txt text/plain gedit:3",
                                      "file://" + dir.path().string() +
                                          "/my%20clip%20%231.avi video/x-msvideo " + app + ":2"}));
}

TEST_F(RecentFiles, ADesktopListThatCannotBeReadIsLeftAsItIs) {
    fs::create_directories(DesktopList().parent_path());
    // The XML breaks off inside a tag, so no parser can accept it.
    std::ofstream(DesktopList()) << "<xbel><bookmark href=";
    const fs::path source = Source("a.avi");
    RunModal(dialog, [&] { Choose(source); });
    // Comparing the bytes shows that the file was neither replaced by a fresh list nor added to.
    EXPECT_EQ(testsupport::FileBytes(DesktopList()), "<xbel><bookmark href=");
    EXPECT_TRUE(Button()->isEnabled()) << "the window's own list does not depend on it";
}

}  // namespace
