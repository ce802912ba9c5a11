// The message-box service. Every box of the program, the engine's and the window's, goes through
// it, and a backend decides how it is shown: Qt boxes for the window, standard error and a
// terminal prompt for the command-line splitter, a recording script for tests.
#pragma once

#include <optional>
#include <string>

namespace platform {

// An owner window (a QWidget* for the Qt backend); nullptr: the box has no owner.
using WindowHandle = void*;

}  // namespace platform

// Button sets, icons and modality, with the platform's values.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_YESNO = 0x0004;
// Yes, Yes to all, No, No to all and Stop: a question that may come once for each of many files.
// Escape and the close box answer No.
constexpr unsigned MB_YESNOTOALLSTOP = 0x0008;
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x0040;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0x00F0;
constexpr unsigned MB_TYPEMASK = 0x000F;
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_MODEMASK = 0x3000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDYESTOALL = 20;
constexpr int IDNOTOALL = 21;
constexpr int IDSTOP = 22;

namespace platform {

struct MessageBoxRequest {
    WindowHandle owner = nullptr;
    std::string text;
    std::optional<std::string> caption;  // nullopt: the platform's default caption, "Error"
    unsigned type = MB_OK;               // button set | icon | modality
};

class MessageBoxBackend {
public:
    virtual ~MessageBoxBackend() = default;
    // Shows the box and returns the answer (IDOK, IDYES, IDNO, ...).
    virtual int show(const MessageBoxRequest& request) = 0;
    // The system sound of the given icon kind.
    virtual void beep(unsigned type) = 0;
};

// The backend in use; not owned. With none set, boxes go to standard error and questions are
// answered No.
void SetMessageBoxBackend(MessageBoxBackend* backend);
MessageBoxBackend* CurrentMessageBoxBackend();

// Whether a box of this type asks a question (its buttons give more than one answer that is
// not a plain acknowledgement).
inline bool IsQuestion(unsigned type) {
    const unsigned buttons = type & MB_TYPEMASK;
    return buttons == MB_YESNO || buttons == MB_YESNOTOALLSTOP;
}

// Whether an answer agrees (Yes or Yes to all).
inline bool IsYes(int answer) {
    return answer == IDYES || answer == IDYESTOALL;
}

}  // namespace platform

// caption null: the platform's default caption.
int MessageBoxA(platform::WindowHandle owner, const char* text, const char* caption, unsigned type);
bool MessageBeep(unsigned type);
