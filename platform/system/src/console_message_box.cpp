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
    if (!IsQuestion(request.type)) {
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
    return ask(OneLine(request.text), (request.type & MB_TYPEMASK) == MB_YESNOTOALLSTOP);
}

// A refused question is shown like a message, so that every file left as it was has its line
// on standard error, whether the refusal came from --keep-existing or from nobody to ask.
int ConsoleMessageBox::refuse(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    return IDNO;
}

namespace {

// The answer a typed line gives; 0 when it gives none.
int AnswerOf(std::string line, bool manyFiles) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
        line.erase(0, 1);
    }
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (line == "y" || line == "yes") return IDYES;
    if (line.empty() || line == "n" || line == "no") return IDNO;
    if (manyFiles) {
        if (line == "a" || line == "all" || line == "yes to all") return IDYESTOALL;
        if (line == "k" || line == "keep all" || line == "no to all") return IDNOTOALL;
        if (line == "s" || line == "stop") return IDSTOP;
    }
    return 0;
}

}  // namespace

int ConsoleMessageBox::ask(const std::string& text, bool manyFiles) {
    if (!::isatty(inputFd_)) return refuse(text);
    const char* choices =
        manyFiles ? "[y]es, yes to [a]ll, [n]o, [k]eep all, [s]top (default no)" : "[y/N]";
    for (int tries = 0; tries < 5; ++tries) {
        std::fprintf(out_, "%s %s ", text.c_str(), choices);
        std::fflush(out_);
        std::string line;
        char c;
        ssize_t n = 0;
        for (;;) {
            n = ::read(inputFd_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            line += c;
        }
        if (n <= 0 && line.empty()) {
            // The input ended: nobody is left to answer.
            std::fputc('\n', out_);
            return IDNO;
        }
        if (const int answer = AnswerOf(line, manyFiles); answer != 0) return answer;
        if (!manyFiles) return IDNO;
    }
    return IDNO;
}

void ConsoleMessageBox::beep(unsigned /*type*/) {}

}  // namespace platform
