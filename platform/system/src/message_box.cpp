/*
 * Routes message boxes and beeps to the one installed backend, and without one prints the text to
 * standard error and picks the answer itself.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace platform {
namespace {
// Not owned: the backend must outlive its use here or be replaced with null first.
MessageBoxBackend* backend = nullptr;
}

void SetMessageBoxBackend(MessageBoxBackend* b) {
    backend = b;
}
MessageBoxBackend* CurrentMessageBoxBackend() {
    return backend;
}

}  // namespace platform

int MessageBoxA(platform::WindowHandle owner, const char* text, const char* caption,
                unsigned type) {
    platform::MessageBoxRequest request;
    request.owner = owner;
    request.text = text ? text : "";
    // A null caption leaves request.caption as it was constructed.
    if (caption != nullptr) request.caption = caption;
    request.type = type;
    if (platform::MessageBoxBackend* b = platform::CurrentMessageBoxBackend()) {
        return b->show(request);
    }
    // Nobody to answer: say it where it can be read, and refuse what is asked.
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return platform::IsQuestion(type) ? IDNO : IDOK;
}

bool MessageBeep(unsigned type) {
    if (platform::MessageBoxBackend* b = platform::CurrentMessageBoxBackend()) b->beep(type);
    return true;
}
