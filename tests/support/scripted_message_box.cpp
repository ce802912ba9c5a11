/*
 * Swaps itself in as the message-box backend on construction and puts the earlier one back on
 * destruction, so nested instances must end in reverse order. In between, show records a box
 * before it runs the hook or looks for an answer, so a question that fails the test is still on
 * the record.
 */
#include "scripted_message_box.h"

#include <gtest/gtest.h>

namespace testsupport {

void PrintTo(const RecordedBox& box, std::ostream* os) {
    *os << "{owner " << box.owner << ", text \"" << box.text << "\", caption "
        << (box.caption ? "\"" + *box.caption + "\"" : std::string("(default)")) << std::hex
        << ", icon 0x" << box.icon << ", buttons 0x" << box.buttons << ", modality 0x"
        << box.modality << std::dec << "}";
}

RecordedBox EngineMessage(const std::string& text) {
    return {nullptr, text, std::nullopt, MB_ICONEXCLAMATION, MB_OK, MB_TASKMODAL};
}

ScriptedMessageBox::ScriptedMessageBox() : previous_(platform::CurrentMessageBoxBackend()) {
    platform::SetMessageBoxBackend(this);
}

ScriptedMessageBox::~ScriptedMessageBox() {
    platform::SetMessageBoxBackend(previous_);
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " scripted answers were never asked for";
}

std::vector<std::string> ScriptedMessageBox::texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes_) t.push_back(b.text);
    return t;
}

// Forgets only what was recorded; queued answers stay and still count in the destructor's check.
void ScriptedMessageBox::clear() {
    boxes_.clear();
    beeps_.clear();
}

int ScriptedMessageBox::show(const platform::MessageBoxRequest& request) {
    RecordedBox box{request.owner,
                    request.text,
                    request.caption,
                    request.type & MB_ICONMASK,
                    request.type & MB_TYPEMASK,
                    request.type & MB_MODEMASK};
    boxes_.push_back(box);
    // The hook gets the local copy, not the element in boxes_: a hook that raises another box
    // grows the vector and could leave such a reference dangling.
    if (whileOpen) whileOpen(box);
    if (!answers_.empty()) {
        const int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    if (box.buttons == MB_OK) return IDOK;
    ADD_FAILURE() << "unscripted question: " << box.text;
    return IDNO;
}

}  // namespace testsupport
