#include <cstdarg>
#include <string>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "platform/clipboard.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "res/string_ids.h"

namespace engine {

namespace {

constexpr std::uint32_t kMinimumLibraryVersion = 0x010A;  // 1.10, in the upper 16 bits
constexpr std::uint16_t kHostClassId = 130;

// The text of every engine message, reused by each.
char messageBuffer[1024];

void EndSession(HWND window) {
    // Clipboard content that another window owns is left alone.
    if (GetClipboardOwner() == window && OpenClipboard(window)) {
        EmptyClipboard();
        CloseClipboard();
    }
    ReleaseAllStreams();
}

void ShutDown() {
    // A part still being put in place is finished, and its failure shown, whoever ran it.
    EndOverlappedSaves();
    AVIClearClipboard();
    ReleaseAllStreams();
    // Comes after the releases, since streams and the clipboard's file must be let go while the
    // library is still open.
    AVIFileExit();
    PostQuitMessage(0);
}

}  // namespace

void EngineInit(HINSTANCE instance, int showCommand) {
    // The major version is the high byte, the minor the low one: 0x01090000 shifts to 0x0109 and
    // is refused, 0x010A0000 passes.
    if ((VideoForWindowsVersion() >> 16) < kMinimumLibraryVersion) {
        MessageBeep(MB_ICONHAND);
        char text[260];
        char caption[260];
        LoadStringA(instance, res::IDS_LIBRARY_TOO_OLD, text, sizeof text);
        LoadStringA(instance, res::IDS_PROGRAM_ERROR_CAPTION, caption, sizeof caption);
        MessageBoxA(nullptr, text, caption, MB_ICONHAND);
        // No window exists on this path, so EngineShutDown and EngineSessionEnded have nothing to
        // send to.
        return;
    }
    engineState.appInstance = instance;

    WNDCLASSA windowClass{};
    windowClass.style = CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = MAKEINTATOM(kHostClassId);
    if (RegisterClassA(&windowClass) == 0) return;

    AVIFileInit();
    LoadStringA(instance, res::IDS_TITLE, engineState.messageText, sizeof engineState.messageText);
    engineState.hostWindow =
        CreateWindowExA(0, MAKEINTATOM(kHostClassId), engineState.messageText, WS_OVERLAPPEDWINDOW,
                        CW_USEDEFAULT, 0, 320, 300, nullptr, nullptr, instance, nullptr);
    ShowWindow(engineState.hostWindow, showCommand);
}

void EngineShutDown() {
    // SendMessage returns only after HostWindowProc has run ShutDown, so the streams are released
    // by then.
    if (engineState.hostWindow != nullptr) SendMessage(engineState.hostWindow, WM_DESTROY, 0, 0);
}

bool EngineSessionEnded() {
    if (engineState.hostWindow == nullptr) return false;
    SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
    return true;
}

LRESULT HostWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            break;
        }
        case WM_DESTROY:
            ShutDown();
            break;
        case WM_ENDSESSION:
            // wParam 0: the end of the logon was cancelled.
            if (wParam != 0) EndSession(window);
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void ShowEngineMessage(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    wvsprintfA(messageBuffer, sizeof messageBuffer, format, args);
    va_end(args);
    // Nothing is said on an index that did not hold: the run is made again, checked first.
    if (!SourceHeadersHold()) return;
    // What the part before says of itself comes first; it may show messages of its own, so the
    // text is set aside until then.
    if (PartPending()) {
        const std::string text = messageBuffer;
        SettlePendingPart();
        MessageBoxA(nullptr, text.c_str(), nullptr, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    MessageBoxA(nullptr, messageBuffer, nullptr, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace engine
