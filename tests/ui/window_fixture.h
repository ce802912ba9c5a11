// The main window as each window test meets it: a program's first start (no stored settings, no
// host windows, the engine's record all zero), scripted boxes and file chooser, a folder of the
// test's own. No wait cursor outlives a test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <filesystem>
#include <vector>

#include "engine_testing.h"
#include "platform/qt/wait_cursor.h"
#include "platform_testing.h"
#include "res/dialog_templates.h"
#include "scripted_message_box.h"
#include "temp_dir.h"
#include "ui/main_dialog.h"
#include "window_driver.h"

namespace uitest {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings(QStringLiteral("QuorlaneStudio"), QCoreApplication::applicationName()).clear();
        // Each test's window starts the engine afresh, as a new program would.
        platform::testing::ResetWindows();
        engine::testing::ResetEngineState();
    }
    void TearDown() override { EXPECT_EQ(platform::qt::WaitCursorDepth(), 0); }

    // The file chooser's next answer is path, and Open AVI is pressed.
    void Choose(const std::filesystem::path& path) {
        chooser.files.push_back(path.string());
        Click(dialog.GetDlgItem(res::IDC_OPEN_AVI));
    }
    // Drags files onto the middle of the window and drops them there, as a file manager does;
    // returns whether the window accepted the drag.
    bool Drop(const std::vector<std::filesystem::path>& files) {
        QList<QUrl> urls;
        for (const auto& file : files) {
            urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
        }
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = dialog.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &drop);
        return enter.isAccepted();
    }

    testsupport::ScriptedMessageBox boxes;
    ScriptedFileChooser chooser;
    testsupport::TempDir dir;
    ui::MainDialog dialog;
};

}  // namespace uitest
