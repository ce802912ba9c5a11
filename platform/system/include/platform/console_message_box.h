// The message-box backend of the command-line splitter: each message is one line on standard
// error, exactly its text (a line break inside it becomes a space). A question (the overwrite
// question) is answered by a setting or at a terminal prompt, and refused when the input is not
// a terminal; a refused question is shown as its line. At the prompt the overwrite question
// takes y(es), a(ll), n(o), k(eep all) or s(top); an empty line or the end of the input is No.
#pragma once

#include <cstdio>

#include "platform/message_box.h"

namespace platform {

enum class QuestionAnswer { AskAtTerminal, Yes, No };

class ConsoleMessageBox : public MessageBoxBackend {
public:
    // answer: from --overwrite (Yes) or --keep-existing (No). out receives messages and prompts;
    // inputFd is read for a prompt's answer.
    explicit ConsoleMessageBox(QuestionAnswer answer = QuestionAnswer::AskAtTerminal,
                               std::FILE* out = stderr, int inputFd = 0);
    int show(const MessageBoxRequest& request) override;
    void beep(unsigned type) override;

private:
    int ask(const std::string& text, bool manyFiles);
    int refuse(const std::string& text);

    QuestionAnswer answer_;
    std::FILE* out_;
    int inputFd_;
};

}  // namespace platform
