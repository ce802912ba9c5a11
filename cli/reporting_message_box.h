// The message-box backend behind a tessaro-split run: it shows every box through the console
// backend, one line each (a line break inside a text is joined), ends an open progress line
// first, and counts what the user was told, so that the run's exit status can say so.
#pragma once

#include <string>

#include "platform/message_box.h"
#include "progress_line.h"

class ReportingMessageBox : public platform::MessageBoxBackend {
public:
    ReportingMessageBox(platform::MessageBoxBackend& console, ProgressLine& progress);
    int show(const platform::MessageBoxRequest& request) override;
    void beep(unsigned type) override;

    // Messages shown, and questions answered anything but Yes (a file kept is a part not
    // written).
    int reported() const { return reported_; }

private:
    platform::MessageBoxBackend& console_;
    ProgressLine& progress_;
    int reported_ = 0;
};

// text with each line break joined into the line: "one!\n The" gives "one! The".
std::string OneLine(const std::string& text);
