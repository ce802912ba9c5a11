// The scripted message-box backend for tests: records every box (owner, text, caption, icon,
// buttons, modality) and every beep, and answers from a script. While it lives it is the backend
// in use; it puts the previous one back when it goes.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace testsupport {

struct RecordedBox {
    platform::WindowHandle owner = nullptr;
    std::string text;
    std::optional<std::string> caption;  // nullopt: the platform's default caption
    unsigned icon = 0;                   // MB_ICON* bits
    unsigned buttons = MB_OK;            // MB_OK, MB_YESNO, ...
    unsigned modality = MB_APPLMODAL;    // MB_APPLMODAL, MB_TASKMODAL, ...

    bool operator==(const RecordedBox&) const = default;
};
void PrintTo(const RecordedBox& box, std::ostream* os);

// The engine's message box: no owner, no caption, warning icon, OK, task-modal.
RecordedBox EngineMessage(const std::string& text);

class ScriptedMessageBox : public platform::MessageBoxBackend {
public:
    ScriptedMessageBox();
    ~ScriptedMessageBox() override;
    ScriptedMessageBox(const ScriptedMessageBox&) = delete;
    ScriptedMessageBox& operator=(const ScriptedMessageBox&) = delete;

    // Answers for the coming boxes, in order. A box with only an OK button that finds no scripted
    // answer is answered IDOK; a question that finds none fails the test and is answered IDNO.
    void answer(int id) { answers_.push_back(id); }
    // Runs while each box is open, as a person's or the system's doing meanwhile (for example a
    // logon-end notice arriving).
    std::function<void(const RecordedBox&)> whileOpen;

    const std::vector<RecordedBox>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    const std::vector<unsigned>& beeps() const { return beeps_; }
    void clear();

    int show(const platform::MessageBoxRequest& request) override;
    void beep(unsigned type) override { beeps_.push_back(type); }

private:
    platform::MessageBoxBackend* previous_;
    std::deque<int> answers_;
    std::vector<RecordedBox> boxes_;
    std::vector<unsigned> beeps_;
};

}  // namespace testsupport
