// The AVI file that the desktop entry passes (Exec=tessaro %f), taken by the window as if chosen
// with Open AVI; of several, the first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/command_line.h"
#include "fixtures.h"
#include "res/dialog_templates.h"
#include "scripted_message_box.h"
#include "temp_dir.h"
#include "ui/main_dialog.h"
#include "window_driver.h"

using namespace ui;  // the window's layer, under test

namespace {

// Names are the system's bytes: one that is not UTF-8 is passed on byte for byte (before, it
// went through Qt's strings, which put U+FFFD in place of such bytes, and the file could not be
// opened).
TEST(PassedFile, EveryArgumentAfterTheProgramIsAFile) {
    using Files = std::vector<std::string>;
    struct Case {
        Files arguments;
        Files files;
    } cases[] = {
        {{"tessaro"}, {}},
        {{"tessaro", "/home/anna/My Videos/holiday.avi"}, {"/home/anna/My Videos/holiday.avi"}},
        {{"tessaro", "/v/\xC3\xA9t\xC3\xA9.avi"}, {"/v/\xC3\xA9t\xC3\xA9.avi"}},
        {{"tessaro", "/v/caf\xE9.avi"}, {"/v/caf\xE9.avi"}},  // Latin-1, not UTF-8
        {{"tessaro", ""}, {}},
        {{"tessaro", "/v/a.avi", "", "/v/b.avi"}, {"/v/a.avi", "/v/b.avi"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::PassedFiles(c.arguments), c.files) << ::testing::PrintToString(c.arguments);
    }
}

TEST(PassedFile, WindowTakesItAsIfChosen) {
    testsupport::ScriptedMessageBox boxes;
    const std::filesystem::path source = testsupport::FixturePath("mpeg4_mp3");
    MainDialog dialog;
    uitest::RunModal(dialog, [&] {
        // Typed first, so that outputFolder shows below whether opening the file read the box.
        dialog.folderEdit->setText("/typed/");
        dialog.OpenPassedFile(source.string());
        EXPECT_EQ(dialog.sourcePath, source.string());
        EXPECT_TRUE(dialog.GetDlgItem(res::IDC_START)->isEnabled());
        // The label carries the bare file name and a size, while sourcePath keeps the full path.
        EXPECT_EQ(dialog.DlgItem<QLabel>(res::IDC_SOURCE_LABEL)->text().toStdString(),
                  source.filename().string() + "  0MB");
        EXPECT_EQ(dialog.outputFolder, "/typed/") << "read back as Open AVI does";
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

// A source whose name is not UTF-8 is taken as any other, by its bytes.
TEST(PassedFile, WhoseNameIsNotUtf8IsTakenByItsBytes) {
    testsupport::ScriptedMessageBox boxes;
    testsupport::TempDir dir;
    const std::string source = (dir / "caf\xE9.avi").string();  // Latin-1
    std::filesystem::copy_file(testsupport::FixturePath("mpeg4_mp3"), source);
    MainDialog dialog;
    uitest::RunModal(dialog, [&] {
        dialog.OpenPassedFiles(app::PassedFiles({"tessaro", source}));
        EXPECT_EQ(dialog.sourcePath, source);
        EXPECT_TRUE(dialog.GetDlgItem(res::IDC_START)->isEnabled());
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

// Dropped by a file manager, a name that is not UTF-8 comes as the %XX escapes of its bytes in
// the text/uri-list, and is taken by those bytes. Before, it went through Qt's URLs, which put
// U+FFFD in place of such bytes, and the window said "Can not open the avi file!".
TEST(PassedFile, DroppedWhoseNameIsNotUtf8IsTakenByItsBytes) {
    testsupport::ScriptedMessageBox boxes;
    testsupport::TempDir dir;
    const std::string source = (dir / "caf\xE9 1.avi").string();  // Latin-1, and a space
    std::filesystem::copy_file(testsupport::FixturePath("mpeg4_mp3"), source);
    std::string uri = "file://";
    for (const unsigned char c : source) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        uri += std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' ? std::string(1, c)
                                                                               : escaped;
    }
    MainDialog dialog;
    uitest::RunModal(dialog, [&] {
        QMimeData data;
        data.setData("text/uri-list", QByteArray::fromStdString("# dropped\r\n" + uri + "\r\n"));
        const QPoint at = dialog.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &drop);
        EXPECT_EQ(dialog.sourcePath, source);
        EXPECT_TRUE(dialog.GetDlgItem(res::IDC_START)->isEnabled());
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

}  // namespace
