// The open-file and folder choosers, behind an interface so that tests can script the choice.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace platform::qt {

struct OpenFileRequest {
    QWidget* owner = nullptr;
    std::string title;
    std::string filter;       // one entry such as "AVI Files(*.avi)", selected
    std::string initialPath;  // the chooser's initial file name; may be empty
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's path; nullopt when the user cancelled.
    virtual std::optional<std::string> OpenFile(const OpenFileRequest& request) = 0;
    // The chosen files' paths, in the order chosen (one or more); empty when the user
    // cancelled. A chooser that takes one file at a time gives that one.
    virtual std::vector<std::string> OpenFiles(const OpenFileRequest& request) {
        std::optional<std::string> one = OpenFile(request);
        if (!one) return {};
        return {std::move(*one)};
    }
    // The path of a file to write, chosen or typed (it may exist: the caller asks before it
    // replaces it); nullopt when the user cancelled. A chooser that only opens files opens one.
    virtual std::optional<std::string> SaveFile(const OpenFileRequest& request) {
        return OpenFile(request);
    }
    // The chosen folder's path (no trailing separator); nullopt when the user cancelled.
    virtual std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                                    const std::string& startFolder) = 0;
};

// The chooser in use; not owned. nullptr restores the desktop's choosers (QFileDialog).
void SetFileChooser(FileChooser* chooser);
FileChooser& CurrentFileChooser();

}  // namespace platform::qt
