// The message-box backend behind a tessaro-split run: it shows every box through the console
// backend, one line each (a line break inside a text is joined), ends an open progress line
// first, and counts the messages and questions, so that the run can tell what each step said.
// Whether a message was a warning or an error depends on what came of the step that showed it
// (a source that opened, a part that was written); the run decides that, step by step.
#pragma once

#include <string>

#include "platform/console_message_box.h"
#include "platform/message_box.h"
#include "progress_line.h"

class ReportingMessageBox : public platform::MessageBoxBackend {
public:
    // existingFiles: from --overwrite, --keep-existing, or neither. A question that nobody may
    // answer (--keep-existing, or no terminal on standard input) is not shown: it is answered
    // No, and the run says "kept: PATH" for the file instead.
    ReportingMessageBox(platform::MessageBoxBackend& console, ProgressLine& progress,
                        platform::QuestionAnswer existingFiles, int inputFd = 0);
    int show(const platform::MessageBoxRequest& request) override;
    void beep(unsigned type) override;

    // What was shown since the last Take().
    struct Reports {
        int messages = 0;   // boxes with only OK: warnings and errors
        int questions = 0;  // questions, shown or answered without asking
        int agreed = 0;     // questions answered Yes
    };
    // The reports since the last call, which starts a new count.
    Reports Take();

    // A save that the run itself stopped reports its abort as a failure; from now until the next
    // Take() messages are not shown, since the run says what it stopped.
    void QuietUntilTaken() { quiet_ = true; }

private:
    platform::MessageBoxBackend& console_;
    ProgressLine& progress_;
    platform::QuestionAnswer existingFiles_;
    int inputFd_;
    Reports reports_;
    bool quiet_ = false;
};

// text with each line break joined into the line: "one!\n The" gives "one! The".
std::string OneLine(const std::string& text);
