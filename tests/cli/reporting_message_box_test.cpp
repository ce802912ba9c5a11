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

TEST(ReportingMessageBox, CountsMessagesQuestionsAndAgreedOnes) {
    testsupport::ScriptedMessageBox script;
    std::FILE* sink = std::tmpfile();
    ProgressLine progress(sink);
    ReportingMessageBox reporting(script, progress, platform::QuestionAnswer::Yes);

    platform::MessageBoxRequest question;
    question.text = "x.avi exists. Do you want to replace it?";
    question.type = MB_YESNO | MB_ICONWARNING | MB_TASKMODAL;
    script.answer(IDYES);
    EXPECT_EQ(reporting.show(question), IDYES);
    script.answer(IDNO);
    EXPECT_EQ(reporting.show(question), IDNO);

    platform::MessageBoxRequest message;
    message.text = "one\n two";
    message.caption = "Warning";
    EXPECT_EQ(reporting.show(message), IDOK);
    const auto said = reporting.Take();
    EXPECT_EQ(said.messages, 1);
    EXPECT_EQ(said.questions, 2);
    EXPECT_EQ(said.agreed, 1);
    ASSERT_EQ(script.boxes().size(), 3u);
    EXPECT_EQ(script.boxes()[2].text, "one two");
    EXPECT_EQ(script.boxes()[2].caption, "Warning");

    const auto next = reporting.Take();
    EXPECT_EQ(next.messages + next.questions + next.agreed, 0) << "Take starts a new count";
    std::fclose(sink);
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
        testsupport::ScriptedMessageBox script;
        std::FILE* sink = std::tmpfile();
        ProgressLine progress(sink);
        ReportingMessageBox reporting(script, progress, c.answer, pipeFds[0]);
        platform::MessageBoxRequest question;
        question.text = "x.avi exists. Do you want to replace it?";
        question.type = MB_YESNO | MB_ICONWARNING | MB_TASKMODAL;
        EXPECT_EQ(reporting.show(question), IDNO);
        EXPECT_TRUE(script.boxes().empty());
        const auto said = reporting.Take();
        EXPECT_EQ(said.questions, 1);
        EXPECT_EQ(said.agreed, 0);
        std::fclose(sink);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(ReportingMessageBox, AfterTheRunStopsASaveItsAbortIsNotShownUntilTheNextCount) {
    testsupport::ScriptedMessageBox script;
    std::FILE* sink = std::tmpfile();
    ProgressLine progress(sink);
    ReportingMessageBox reporting(script, progress, platform::QuestionAnswer::Yes);
    platform::MessageBoxRequest message;
    message.text = "the save was stopped";
    reporting.QuietUntilTaken();
    EXPECT_EQ(reporting.show(message), IDOK);
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(reporting.Take().messages, 0);
    reporting.show(message);
    EXPECT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(reporting.Take().messages, 1);
    std::fclose(sink);
}

}  // namespace
