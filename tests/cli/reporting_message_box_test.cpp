#include "reporting_message_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "scripted_message_box.h"

namespace {

TEST(OneLine, JoinsTheLinesOfAMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"The a.avi has same output with previous one!\n The program does not output the file.",
         "The a.avi has same output with previous one! The program does not output the file."},
        {"first\nsecond", "first second"},
        {"first \nsecond", "first second"},
        {"first\r\nsecond", "first second"},
        {"ends\n", "ends"},
        {"\nstarts", "starts"},
        {"plain", "plain"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(OneLine(text), expected) << text;
}

// A ReportingMessageBox over a script, its progress line going nowhere.
struct Reporting {
    explicit Reporting(platform::QuestionAnswer answer, int inputFd = 0)
        : sink(std::tmpfile()), progress(sink), box(script, progress, answer, inputFd) {}
    ~Reporting() { std::fclose(sink); }
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;

    testsupport::ScriptedMessageBox script;
    std::FILE* sink;
    ProgressLine progress;
    ReportingMessageBox box;
};

platform::MessageBoxRequest Question() {
    platform::MessageBoxRequest question;
    question.text = "x.avi exists. Do you want to replace it?";
    question.type = MB_YESNO | MB_ICONWARNING | MB_TASKMODAL;
    return question;
}

TEST(ReportingMessageBox, CountsMessagesQuestionsAndAgreedOnes) {
    Reporting r(platform::QuestionAnswer::Yes);
    r.script.answer(IDYES);
    EXPECT_EQ(r.box.show(Question()), IDYES);
    r.script.answer(IDNO);
    EXPECT_EQ(r.box.show(Question()), IDNO);

    platform::MessageBoxRequest message;
    message.text = "one\n two";
    message.caption = "Warning";
    EXPECT_EQ(r.box.show(message), IDOK);
    const auto said = r.box.Take();
    EXPECT_EQ(said.messages, 1);
    EXPECT_EQ(said.questions, 2);
    EXPECT_EQ(said.agreed, 1);
    ASSERT_EQ(r.script.boxes().size(), 3u);
    EXPECT_EQ(r.script.boxes()[2].text, "one two");
    EXPECT_EQ(r.script.boxes()[2].caption, "Warning");

    const auto next = r.box.Take();
    EXPECT_EQ(next.messages + next.questions + next.agreed, 0) << "Take starts a new count";
}

TEST(ReportingMessageBox, AQuestionNobodyMayAnswerIsNotShownAndIsAnsweredNo) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    struct Case {
        const char* what;
        platform::QuestionAnswer answer;
    };
    const Case cases[] = {{"--keep-existing", platform::QuestionAnswer::No},
                          {"no terminal", platform::QuestionAnswer::AskAtTerminal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reporting r(c.answer, pipeFds[0]);
        EXPECT_EQ(r.box.show(Question()), IDNO);
        EXPECT_TRUE(r.script.boxes().empty());
        const auto said = r.box.Take();
        EXPECT_EQ(said.questions, 1);
        EXPECT_EQ(said.agreed, 0);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(ReportingMessageBox, AfterTheRunStopsASaveItsAbortIsNotShownUntilTheNextCount) {
    Reporting r(platform::QuestionAnswer::Yes);
    platform::MessageBoxRequest message;
    message.text = "the save was stopped";
    r.box.QuietUntilTaken();
    EXPECT_EQ(r.box.show(message), IDOK);
    EXPECT_TRUE(r.script.boxes().empty());
    EXPECT_EQ(r.box.Take().messages, 0);
    r.box.show(message);
    EXPECT_EQ(r.script.boxes().size(), 1u);
    EXPECT_EQ(r.box.Take().messages, 1);
}

}  // namespace
