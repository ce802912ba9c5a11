// The message-box service shown as Qt boxes. A box with an owner keeps that window from input; a
// task-modal box, or one without owner, keeps every window of the program from input. Called
// from another thread, the box is shown on the user-interface thread and the caller waits.
#pragma once

#include "platform/message_box.h"

namespace platform::qt {

class QtMessageBoxBackend : public MessageBoxBackend {
public:
    int show(const MessageBoxRequest& request) override;
    void beep(unsigned type) override;

private:
    int showHere(const MessageBoxRequest& request);
};

}  // namespace platform::qt
