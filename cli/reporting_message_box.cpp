/*
 * Stands between the code that raises message boxes and the console: a box is either answered here
 * or passed on as one line. Messages gather in messages_ until TakeMessages hands them over and
 * empties the list, so calling it after each step yields that step's messages alone. The source's
 * name is added only on the way to the console.
 */
#include "reporting_message_box.h"

#include <unistd.h>

namespace tessaro::cli {

ReportingMessageBox::ReportingMessageBox(platform::MessageBoxBackend& console,
                                         ProgressLine& progress,
                                         platform::QuestionAnswer existingFiles, int inputFd)
    : console_(console), progress_(progress), existingFiles_(existingFiles), inputFd_(inputFd) {}

int ReportingMessageBox::show(const platform::MessageBoxRequest& request) {
    const bool question = platform::IsQuestion(request.type);
    // Quiet is looked at first, so a question gets No whatever existingFiles_ says, and an open
    // progress line is left alone.
    if (quiet_) {
        if (question) return IDNO;
        messages_.push_back(OneLine(request.text));
        return IDOK;
    }
    if (question) {
        // The input is looked at for each question: a stop signal puts /dev/null in its place.
        const bool nobodyToAsk =
            existingFiles_ == platform::QuestionAnswer::No ||
            (existingFiles_ == platform::QuestionAnswer::AskAtTerminal && !::isatty(inputFd_));
        if (nobodyToAsk) return IDNO;
    }
    progress_.Interrupt();
    platform::MessageBoxRequest oneLine = request;
    oneLine.text = OneLine(request.text);
    if (!question) messages_.push_back(oneLine.text);
    oneLine.text = Shown(oneLine.text);
    return console_.show(oneLine);
}

std::string ReportingMessageBox::Shown(const std::string& text) const {
    if (source_.empty() || text.find(source_) != std::string::npos) return text;
    return source_ + ": " + text;
}

void ReportingMessageBox::beep(unsigned type) {
    console_.beep(type);
}

// With a null texts the messages are dropped, but still counted and cleared.
int ReportingMessageBox::TakeMessages(std::vector<std::string>* texts) {
    const int taken = static_cast<int>(messages_.size());
    if (texts != nullptr) texts->insert(texts->end(), messages_.begin(), messages_.end());
    messages_.clear();
    return taken;
}

// A break becomes one space unless a space is already beside it or the line is still empty:
// "a\r\nb" and "a\n\nb" both give "a b". A '\r' not followed by '\n' is kept.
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

}  // namespace tessaro::cli
