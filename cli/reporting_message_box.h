// The message-box backend behind a tessaro-split run: it shows every box through the console
// backend, one line each (a line break inside a text is joined), ends an open progress line
// first, and counts the messages, so that the run can tell what each step said. Whether a
// message was a warning or an error depends on what came of the step that showed it (a source
// that opened, a part that was written); the run decides that, step by step.
#pragma once

#include <string>
#include <vector>

#include "platform/console_message_box.h"
#include "platform/message_box.h"
#include "progress_line.h"

namespace tessaro::cli {

class ReportingMessageBox : public platform::MessageBoxBackend {
public:
    // existingFiles: from --overwrite, --keep-existing, or neither. A question that nobody may
    // answer (--keep-existing, or no terminal on standard input) is not shown: it is answered
    // No, and the run says "kept: PATH" for the file instead.
    ReportingMessageBox(platform::MessageBoxBackend& console, ProgressLine& progress,
                        platform::QuestionAnswer existingFiles, int inputFd = 0);
    int show(const platform::MessageBoxRequest& request) override;
    void beep(unsigned type) override;

    // The messages (boxes with only OK: warnings and errors) shown since the last call, which
    // starts a new count; their texts, as shown, are added to *texts. Questions are not counted:
    // what came of them is the save run's record.
    int TakeMessages(std::vector<std::string>* texts = nullptr);

    // While quiet, messages are counted and kept but not shown, and questions are answered No:
    // for a look at a source that is made again, in full view, afterwards.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    // The source that the messages shown from now on are about, when the call has several:
    // a message that does not name it is shown after it ("clip.avi: The avi file has one
    // stream..."). Empty: messages are shown as they are. The texts kept stay as they are.
    void SetSource(std::string source) { source_ = std::move(source); }
    // text as it is shown: after the source, where it must be named and is not.
    std::string Shown(const std::string& text) const;

private:
    platform::MessageBoxBackend& console_;
    ProgressLine& progress_;
    platform::QuestionAnswer existingFiles_;
    int inputFd_;
    std::vector<std::string> messages_;
    bool quiet_ = false;
    std::string source_;
};

// text with each line break joined into the line: "one!\n The" gives "one! The".
std::string OneLine(const std::string& text);

}  // namespace tessaro::cli
