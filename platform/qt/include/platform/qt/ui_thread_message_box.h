// The message-box service for work that runs off the user-interface thread. A box asked for on
// another thread is shown by the backend that was in use, on the user-interface thread, while the
// asking thread waits for the answer; boxes asked for on the user-interface thread are shown at
// once. So the engine can run on a worker and still ask its questions in the window.
#pragma once

#include <atomic>

#include "platform/message_box.h"

namespace platform::qt {

class UiThreadMessageBoxes : public MessageBoxBackend {
public:
    // Takes the place of the backend in use, which goes on showing the boxes; puts it back when
    // it goes. Made and destroyed on the user-interface thread.
    UiThreadMessageBoxes();
    ~UiThreadMessageBoxes() override;
    UiThreadMessageBoxes(const UiThreadMessageBoxes&) = delete;
    UiThreadMessageBoxes& operator=(const UiThreadMessageBoxes&) = delete;

    int show(const MessageBoxRequest& request) override;
    void beep(unsigned type) override;

    // From now on every box is answered as Escape would answer it (No to a question, OK to a
    // message) without being shown: for a program that is ending.
    void AnswerAllQuietly() { quiet_ = true; }

private:
    int ShowOnUiThread(const MessageBoxRequest& request);

    MessageBoxBackend* shown_;
    std::atomic<bool> quiet_ = false;
};

// What Escape or the close box answers a box of that type.
int EscapeAnswer(unsigned type);

}  // namespace platform::qt
