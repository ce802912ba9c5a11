// The AVI file that the desktop entry passes (Exec=tessaro %f), taken by the window as if chosen
// with Open AVI; of several, the first.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <filesystem>

#include "app/command_line.h"
#include "fixtures.h"
#include "res/dialog_templates.h"
#include "scripted_message_box.h"
#include "ui/main_dialog.h"
#include "window_driver.h"

namespace {

// Follows a file from the command line into the window in two separate steps. PassedFiles is
// checked as a plain function that drops the program name and keeps the order of the files; then a
// real dialog is handed one path and must end up as it would after a choice by hand. Message boxes
// are scripted there, so an unexpected one is recorded and fails the test.
TEST(PassedFile, EveryArgumentAfterTheProgramIsAFile) {
    using Files = std::vector<std::string>;
    struct Case {
        QStringList arguments;
        Files files;
    } cases[] = {
        {{"tessaro"}, {}},
        {{"tessaro", "/home/anna/My Videos/holiday.avi"}, {"/home/anna/My Videos/holiday.avi"}},
        {{"tessaro", "/v/\xC3\xA9t\xC3\xA9.avi"}, {"/v/\xC3\xA9t\xC3\xA9.avi"}},
        {{"tessaro", ""}, {}},
        {{"tessaro", "/v/a.avi", "", "/v/b.avi"}, {"/v/a.avi", "/v/b.avi"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PassedFiles(c.arguments), c.files) << c.arguments.join('|').toStdString();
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

}  // namespace
