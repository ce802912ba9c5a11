#include "reporting_message_box.h"

#include <gtest/gtest.h>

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

TEST(ReportingMessageBox, CountsMessagesAndRefusedQuestionsButNotAgreedOnes) {
    testsupport::ScriptedMessageBox script;
    std::FILE* sink = std::tmpfile();
    ProgressLine progress(sink);
    ReportingMessageBox reporting(script, progress);

    platform::MessageBoxRequest question;
    question.text = "x.avi exists. Do you want to replace it?";
    question.type = MB_YESNO | MB_ICONWARNING | MB_TASKMODAL;
    script.answer(IDYES);
    EXPECT_EQ(reporting.show(question), IDYES);
    EXPECT_EQ(reporting.reported(), 0);

    script.answer(IDNO);
    EXPECT_EQ(reporting.show(question), IDNO);
    EXPECT_EQ(reporting.reported(), 1);

    platform::MessageBoxRequest message;
    message.text = "one\n two";
    message.caption = "Warning";
    EXPECT_EQ(reporting.show(message), IDOK);
    EXPECT_EQ(reporting.reported(), 2);
    ASSERT_EQ(script.boxes().size(), 3u);
    EXPECT_EQ(script.boxes()[2].text, "one two");
    EXPECT_EQ(script.boxes()[2].caption, "Warning");
    std::fclose(sink);
}

}  // namespace
