// The message-box service shown as Qt boxes. A box with an owner keeps that window from input; a
// task-modal box, or one without owner, keeps every window of the program from input.
#pragma once

#include "platform/message_box.h"

namespace platform::qt {

class QtMessageBoxBackend : public MessageBoxBackend {
public:
    int show(const MessageBoxRequest& request) override;
    void beep(unsigned type) override;
};

}  // namespace platform::qt
