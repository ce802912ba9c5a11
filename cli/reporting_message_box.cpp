#include "reporting_message_box.h"

#include <unistd.h>

ReportingMessageBox::ReportingMessageBox(platform::MessageBoxBackend& console,
                                         ProgressLine& progress,
                                         platform::QuestionAnswer existingFiles, int inputFd)
    : console_(console), progress_(progress), existingFiles_(existingFiles), inputFd_(inputFd) {}

int ReportingMessageBox::show(const platform::MessageBoxRequest& request) {
    if (platform::IsQuestion(request.type)) {
        // The input is looked at for each question: a stop signal puts /dev/null in its place.
        const bool nobodyToAsk =
            existingFiles_ == platform::QuestionAnswer::No ||
            (existingFiles_ == platform::QuestionAnswer::AskAtTerminal && !::isatty(inputFd_));
        if (nobodyToAsk) return IDNO;
    } else {
        ++messages_;
    }
    progress_.Interrupt();
    platform::MessageBoxRequest oneLine = request;
    oneLine.text = OneLine(request.text);
    return console_.show(oneLine);
}

void ReportingMessageBox::beep(unsigned type) {
    console_.beep(type);
}

int ReportingMessageBox::TakeMessages() {
    const int taken = messages_;
    messages_ = 0;
    return taken;
}

std::string OneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        const bool spaceBefore = !line.empty() && line.back() == ' ';
        const bool spaceAfter = i + 1 < text.size() && text[i + 1] == ' ';
        if (!spaceBefore && !spaceAfter && !line.empty() && i + 1 < text.size()) line += ' ';
    }
    return line;
}
