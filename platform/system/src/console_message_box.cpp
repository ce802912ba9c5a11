#include "platform/console_message_box.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

#include "res/translation.h"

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

// Whether line is one of words, written as "y|yes": the words a language takes for an answer.
bool OneOf(const std::string& line, std::string_view words) {
    for (std::size_t at = 0; at <= words.size();) {
        const std::size_t end = std::min(words.find('|', at), words.size());
        if (words.substr(at, end - at) == line) return true;
        at = end + 1;
    }
    return false;
}

// The answer a typed line gives in words: the user's language's first, then English's, which
// are always taken too; 0 when it gives none.
int AnswerIn(const std::string& line, bool manyFiles, bool translated) {
    const auto words = [translated](const char* english) {
        return translated ? std::string_view(res::Translate(english)) : std::string_view(english);
    };
    // Translators: the words that answer the question, in lower case, separated by "|"; the
    // first is the letter shown in brackets in the choices.
    if (OneOf(line, words(res::ToTranslate("y|yes")))) return IDYES;
    // Translators: as above, for no.
    if (line.empty() || OneOf(line, words(res::ToTranslate("n|no")))) return IDNO;
    if (manyFiles) {
        // Translators: as above, for yes to all.
        if (OneOf(line, words(res::ToTranslate("a|all|yes to all")))) return IDYESTOALL;
        // Translators: as above, for keeping every file that is there (no to all).
        if (OneOf(line, words(res::ToTranslate("k|keep all|no to all")))) return IDNOTOALL;
        // Translators: as above, for stopping the run.
        if (OneOf(line, words(res::ToTranslate("s|stop")))) return IDSTOP;
    }
    return 0;
}

// The answer a typed line gives; 0 when it gives none.
int AnswerOf(std::string line, bool manyFiles) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
        line.erase(0, 1);
    }
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const int answer = AnswerIn(line, manyFiles, true); answer != 0) return answer;
    return AnswerIn(line, manyFiles, false);
}

}  // namespace

int ConsoleMessageBox::ask(const std::string& text, bool manyFiles) {
    if (!::isatty(inputFd_)) return refuse(text);
    // Translators: each bracketed letter is the first of the words that answer so.
    const char* choices =
        manyFiles ? res::Translate("[y]es, yes to [a]ll, [n]o, [k]eep all, [s]top (default no)")
                  : res::Translate("[y/N]");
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
