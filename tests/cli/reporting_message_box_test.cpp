/*
 * Runs the reporting box over a scripted one that supplies answers and records what reaches it, so
 * a test can compare what the caller gets with what was shown. Messages arrive joined to one line
 * and are counted; questions are passed on uncounted, or answered IDNO without being shown when
 * nobody may answer.
 */
#include "reporting_message_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "scripted_message_box.h"

using namespace tessaro::cli;  // the command line's layer, under test

namespace {

TEST(OneLine, JoinsTheLinesOfAMessage) {
    // A break becomes one space and absorbs a space or carriage return beside it, so "first
    // \nsecond" and "first\r\nsecond" both give "first second"; at either end it leaves nothing.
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
    // A copy would close the same stream a second time.
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;

    testsupport::ScriptedMessageBox script;
    // Must stay declared before progress, and progress before box: members are built in
    // declaration order, and each is passed to the next.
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

TEST(ReportingMessageBox, CountsMessagesAndQuestions) {
    Reporting r(platform::QuestionAnswer::Yes);
    r.script.answer(IDYES);
    EXPECT_EQ(r.box.show(Question()), IDYES);
    r.script.answer(IDNO);
    EXPECT_EQ(r.box.show(Question()), IDNO);

    platform::MessageBoxRequest message;
    message.text = "one\n two";
    message.caption = "Warning";
    EXPECT_EQ(r.box.show(message), IDOK);
    EXPECT_EQ(r.box.TakeMessages(), 1) << "the message, not the questions";
    ASSERT_EQ(r.script.boxes().size(), 3u);
    EXPECT_EQ(r.script.boxes()[2].text, "one two");
    EXPECT_EQ(r.script.boxes()[2].caption, "Warning");

    // The call above returned 1 and reset the count.
    EXPECT_EQ(r.box.TakeMessages(), 0) << "each call starts a new count";
}

TEST(ReportingMessageBox, AQuestionNobodyMayAnswerIsNotShownAndIsAnsweredNo) {
    int pipeFds[2];
    // A pipe is no terminal, and its open write end means a read would block, not report end of
    // file.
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
        // With no box recorded, the IDNO came from the reporting box itself.
        EXPECT_TRUE(r.script.boxes().empty());
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
