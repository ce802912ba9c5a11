#include "platform/console_message_box.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace platform {
namespace {

// A message is one line, so that each line of standard error is one message: a line break
// inside the text becomes a space, or nothing where a space already stands beside it.
std::string OneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        const bool atEnd = i + 1 == text.size();
        const char next = atEnd ? '\0' : text[i + 1];
        const bool spaceBefore = !line.empty() && line.back() == ' ';
        if (!line.empty() && !atEnd && !spaceBefore && next != ' ' && next != '\n' &&
            next != '\r') {
            line += ' ';
        }
    }
    return line;
}

}  // namespace

ConsoleMessageBox::ConsoleMessageBox(QuestionAnswer answer, std::FILE* out, int inputFd)
    : answer_(answer), out_(out), inputFd_(inputFd) {}

int ConsoleMessageBox::show(const MessageBoxRequest& request) {
    if ((request.type & MB_TYPEMASK) != MB_YESNO) {
        std::fprintf(out_, "%s\n", OneLine(request.text).c_str());
        std::fflush(out_);
        return IDOK;
    }
    switch (answer_) {
        case QuestionAnswer::Yes:
            return IDYES;
        case QuestionAnswer::No:
            return refuse(OneLine(request.text));
        case QuestionAnswer::AskAtTerminal:
            break;
    }
    return ask(OneLine(request.text));
}

// A refused question is shown like a message, so that every file left as it was has its line
// on standard error, whether the refusal came from --keep-existing or from nobody to ask.
int ConsoleMessageBox::refuse(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    return IDNO;
}

int ConsoleMessageBox::ask(const std::string& text) {
    if (!::isatty(inputFd_)) return refuse(text);
    std::fprintf(out_, "%s [y/N] ", text.c_str());
    std::fflush(out_);
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = ::read(inputFd_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const bool yes = line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES";
    return yes ? IDYES : IDNO;
}

void ConsoleMessageBox::beep(unsigned /*type*/) {}

}  // namespace platform
