#include "reporting_message_box.h"

ReportingMessageBox::ReportingMessageBox(platform::MessageBoxBackend& console,
                                         ProgressLine& progress)
    : console_(console), progress_(progress) {}

int ReportingMessageBox::show(const platform::MessageBoxRequest& request) {
    progress_.Interrupt();
    platform::MessageBoxRequest oneLine = request;
    oneLine.text = OneLine(request.text);
    const int answer = console_.show(oneLine);
    if (!platform::IsQuestion(request.type) || !platform::IsYes(answer)) ++reported_;
    return answer;
}

void ReportingMessageBox::beep(unsigned type) {
    console_.beep(type);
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
