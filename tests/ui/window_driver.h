// Driving dialogs in tests: a scripted file chooser (what a person would pick), running a body of
// test steps inside a dialog's modal run, and the mouse actions the controls see.
#pragma once

#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_chooser.h"

class QSlider;
class QWidget;

namespace uitest {

class ScriptedFileChooser : public platform::qt::FileChooser {
public:
    ScriptedFileChooser() { platform::qt::SetFileChooser(this); }
    ~ScriptedFileChooser() override { platform::qt::SetFileChooser(nullptr); }

    // The next choices, in order; nullopt is a cancelled chooser. With none left, it cancels.
    std::deque<std::optional<std::string>> files;
    std::vector<platform::qt::OpenFileRequest> requests;

    std::optional<std::string> OpenFile(const platform::qt::OpenFileRequest& request) override {
        requests.push_back(request);
        if (files.empty()) return std::nullopt;
        std::optional<std::string> next = files.front();
        files.pop_front();
        return next;
    }
    // The next folder choices, in order, as files above; and what each folder chooser was asked.
    struct FolderRequest {
        QWidget* owner;
        std::string title;
        std::string startFolder;
    };
    std::deque<std::optional<std::string>> folders;
    std::vector<FolderRequest> folderRequests;

    std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                            const std::string& startFolder) override {
        folderRequests.push_back({owner, title, startFolder});
        if (folders.empty()) return std::nullopt;
        std::optional<std::string> next = folders.front();
        folders.pop_front();
        return next;
    }
};

// Runs the dialog modally with body running inside its modal loop; the dialog is ended with
// IDCANCEL after the body unless the body ended it. Returns DoModal's end code.
int RunModal(platform::qt::Dialog& dialog, const std::function<void()>& body);

// Runs action once a visible top-level widget matches (a box or dialog opened by what
// comes next); polls from the event loop, so it works inside nested modal loops. The watch ends
// with scope, so one that never matched cannot act in a later test.
void WhenVisible(QObject* scope, const std::function<bool(QWidget*)>& match,
                 const std::function<void(QWidget*)>& action);

// A mouse press and release on the slider's thumb: the value stays, the mouse action ends.
void ClickThumb(QSlider* slider);
// A mouse press and release on a horizontal slider at `fraction` of its width from its left
// edge (0.25: a quarter in), half way down: where a person clicks on the groove they see. The
// place comes from the widget's size alone, never from how the slider says it is drawn.
void ClickGroove(QSlider* slider, double fraction);
void Click(QWidget* widget);
void PressKey(QWidget* widget, int key);

}  // namespace uitest
