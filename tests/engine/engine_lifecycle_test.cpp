// Start-up, the host window, shutdown and logon end, and the engine's message box.
#include "engine/engine_internal.h"
#include "engine_test.h"
#include "platform/clipboard.h"
#include "platform/module.h"

namespace enginetest {
namespace {

// Expected when a start is refused. The owner is null because the version check runs before there
// is a host window.
const RecordedBox kTooOld{nullptr,         "Video for Windows version is too old",
                          "Tessaro Error", MB_ICONHAND,
                          MB_OK,           MB_APPLMODAL};

// 0x010A is the lowest upper word in the table that starts the engine. 0x0109FFFF is refused
// although it is just one below 0x010A0000, and 0x010AFFFF passes as 0x010A0000 does, so the lower
// word has no say.
TEST_F(EngineTest, VersionCheckLooksAtTheUpperWordOnly) {
    struct Case {
        std::uint32_t version;
        bool starts;
    };
    const Case cases[] = {
        {0x010A0000, true}, {0x010AFFFF, true},  {0x010B0000, true},
        {0x02000000, true}, {0x0109FFFF, false}, {0x00000000, false},
    };
    for (const auto& c : cases) {
        // SetUp ran once for the whole table, so every round resets for itself. The override is
        // set after the reset, which would remove it, and boxes is cleared separately because
        // ResetEverything does not reach the fixture's members.
        ResetEverything();
        boxes.clear();
        avifile::testing::SetVersionOverride(c.version);
        EngineInit(AppModuleInstance(), SW_HIDE);
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        if (c.starts) {
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_TRUE(boxes.beeps().empty());
            EXPECT_NE(engineState.hostWindow, nullptr);
            EXPECT_EQ(engineState.appInstance, AppModuleInstance());
        } else {
            EXPECT_EQ(boxes.beeps(), std::vector<unsigned>{MB_ICONHAND});
            EXPECT_EQ(boxes.boxes(), std::vector<RecordedBox>{kTooOld});
            // Not started: nothing registered, created or remembered.
            EXPECT_EQ(engineState.hostWindow, nullptr);
            EXPECT_EQ(engineState.appInstance, nullptr);
            // The class is looked up by its atom, 130, not by a name string. Finding none shows
            // that the version check comes before the registration.
            EXPECT_FALSE(platform::testing::DescribeClass(MAKEINTATOM(130)).has_value());
        }
    }
}

TEST_F(EngineTest, HostWindowIsRegisteredAndCreatedHidden) {
    Start();
    const auto c = platform::testing::DescribeClass(MAKEINTATOM(130));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->style, 0x100Bu);
    EXPECT_EQ(c->lpfnWndProc, &HostWindowProc);
    EXPECT_EQ(c->cbClsExtra, 0);
    EXPECT_EQ(c->cbWndExtra, 0);
    EXPECT_EQ(c->hCursor, LoadCursorA(nullptr, IDC_ARROW));
    // Win32 lets a class give a small colour number in place of a brush handle, so the field is
    // compared as an integer.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c->hbrBackground), 6u);

    const auto w = platform::testing::DescribeWindow(engineState.hostWindow);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->title, "Tessaro");
    EXPECT_STREQ(engineState.messageText, "Tessaro");
    EXPECT_EQ(w->style, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(w->exStyle, 0u);
    EXPECT_EQ(w->x, CW_USEDEFAULT);
    EXPECT_EQ(w->y, 0);
    EXPECT_EQ(w->width, 320);
    EXPECT_EQ(w->height, 300);
    EXPECT_EQ(w->parent, nullptr);
    EXPECT_FALSE(w->everShown) << "the host window is never visible";
    EXPECT_TRUE(boxes.boxes().empty());

    // Both messages are sent by hand and must return 0. A WM_CREATE answer of -1 would make the
    // window's creation fail.
    EXPECT_EQ(SendMessage(engineState.hostWindow, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(SendMessage(engineState.hostWindow, WM_CREATE, 0, 0), 0);
}

// Calls EngineInit directly, since Start asserts that a host window exists. The fault must be
// armed before that call.
TEST_F(EngineTest, RegistrationFailureLeavesTheEngineNotStarted) {
    platform::testing::FailNextRegisterClass();
    EngineInit(AppModuleInstance(), SW_HIDE);
    EXPECT_TRUE(boxes.boxes().empty()) << "no message";
    EXPECT_EQ(engineState.hostWindow, nullptr);
    EXPECT_FALSE(platform::testing::DescribeClass(MAKEINTATOM(130)).has_value());
}

TEST_F(EngineTest, CreationFailureLeavesNoWindowForTheShutdown) {
    platform::testing::FailNextCreateWindow();
    EngineInit(AppModuleInstance(), SW_HIDE);
    EXPECT_TRUE(boxes.boxes().empty()) << "no message";
    EXPECT_EQ(engineState.hostWindow, nullptr);
    // The engine works all the same; the shutdown notice reaches no window and does nothing.
    Open("video_audio");
    SendMessage(engineState.hostWindow, WM_DESTROY, 0, 0);
    EXPECT_EQ(engineState.streamCount, 2);
    EXPECT_FALSE(platform::testing::PostedQuitCode().has_value());
    // Without a host window TearDown skips EngineShutDown and its live-object checks, so the two
    // streams are released here.
    ReleaseAllStreams();
}

TEST_F(EngineTest, ShutdownReleasesEverythingAndPostsQuit) {
    Start();
    Open("video_audio");
    // Takes the first 25 of the fixture's 100 video frames (4 s at 25 a second).
    ExtractSegment(Out("last.avi"), 0, 25);
    PAVIFILE held = nullptr;
    ASSERT_EQ(AVIGetFromClipboard(&held), AVIERR_OK);
    ASSERT_NE(held, nullptr) << "the last segment stays in the slot after its write";
    // The reference taken from the slot is given back, or the file would still count as live after
    // the shutdown.
    AVIFileRelease(held);

    EXPECT_EQ(SendMessage(engineState.hostWindow, WM_DESTROY, 0, 0), 0);
    // held still has its old pointer value, so a null afterwards shows that the call itself wrote
    // it for an empty slot.
    AVIGetFromClipboard(&held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(engineState.streamCount, 0);
    // The quit code is optional, so a quit that was never posted fails here just as a wrong code
    // does.
    EXPECT_EQ(platform::testing::PostedQuitCode(), 0);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    // WM_DESTROY was sent as a plain message, without DestroyWindow. As the window remains,
    // TearDown runs EngineShutDown again over an engine that is already empty.
    EXPECT_TRUE(platform::testing::DescribeWindow(engineState.hostWindow).has_value())
        << "the host window stays";
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineTest, ShutdownWithAnEmptyTable) {
    Start();
    EXPECT_EQ(SendMessage(engineState.hostWindow, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(platform::testing::PostedQuitCode(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A WM_ENDSESSION with wParam 0 means the session goes on, and nothing may be let go. With 1 the
// streams are released in all three cases, but the slot is emptied only if the host window owns
// the clipboard and can open it.
TEST_F(EngineTest, LogonEnd) {
    enum class Holder { HostWindow, OtherWindow, HostButCannotOpen };
    struct Case {
        const char* name;
        WPARAM ending;
        Holder holder;
        bool slotEmptied;
        bool streamsReleased;
    };
    const Case cases[] = {
        {"cancelled", 0, Holder::HostWindow, false, false},
        {"held by the host window", 1, Holder::HostWindow, true, true},
        {"held by another window", 1, Holder::OtherWindow, false, true},
        {"clipboard cannot be opened", 1, Holder::HostButCannotOpen, false, true},
    };
    WNDCLASSA otherClass{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEverything();
        Start();
        otherClass.lpfnWndProc = DefWindowProcA;
        otherClass.lpszClassName = "other program";
        // Registered anew in every round, after ResetEverything has reset the windows. A class of
        // this name still registered would make the call fail.
        ASSERT_NE(RegisterClassA(&otherClass), 0);
        HWND other = CreateWindowExA(0, "other program", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
        Open("video_audio");
        ExtractSegment(Out(std::string(c.name) + ".avi"), 0, 25);
        ASSERT_EQ(GetClipboardOwner(), engineState.hostWindow);
        // Both changes come after ExtractSegment, which claims the clipboard for the host window
        // and would undo the first one.
        if (c.holder == Holder::OtherWindow) platform::testing::SetForeignClipboardOwner(other);
        if (c.holder == Holder::HostButCannotOpen) platform::testing::SetClipboardOpenFails(true);

        EXPECT_EQ(SendMessage(engineState.hostWindow, WM_ENDSESSION, c.ending, 0), 0);
        PAVIFILE held = nullptr;
        AVIGetFromClipboard(&held);
        EXPECT_EQ(held == nullptr, c.slotEmptied);
        AVIFileRelease(held);
        // Two booleans are compared, so a row marked false also demands that the streams are still
        // in the table.
        EXPECT_EQ(engineState.streamCount == 0, c.streamsReleased);
        EXPECT_FALSE(platform::testing::ClipboardIsOpen());
        EXPECT_FALSE(platform::testing::PostedQuitCode().has_value()) << "no quit request";
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

// The owner goes from none to the other window, to the host window and back to none. Starting the
// engine claims nothing; writing a segment does, even from another owner.
TEST_F(EngineTest, ANewSegmentTakesTheClipboardBack) {
    Start();
    WNDCLASSA otherClass{};
    otherClass.lpfnWndProc = DefWindowProcA;
    otherClass.lpszClassName = "other program";
    ASSERT_NE(RegisterClassA(&otherClass), 0);
    HWND other =
        CreateWindowExA(0, "other program", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    platform::testing::SetForeignClipboardOwner(other);
    EXPECT_EQ(GetClipboardOwner(), other);
    Open("video_audio");
    ExtractSegment(Out("clip_0.avi"), 0, 25);
    EXPECT_EQ(GetClipboardOwner(), engineState.hostWindow);
    SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
    EXPECT_EQ(GetClipboardOwner(), nullptr) << "emptied by the logon end";
}

// The opening text up to the quote is 16 characters, so 1007 of the 2000 p's fit in 1023, and the
// closing quote is cut too. The short message after it shows that nothing of the long one is
// carried over.
TEST_F(EngineTest, MessagesAreCutAtTheirBuffer) {
    const std::string longPath(2000, 'p');
    ShowEngineMessage("Unable to open '%s'", longPath.c_str());
    ShowEngineMessage("%s", "short");
    const std::vector<RecordedBox> want = {
        EngineMessage("Unable to open '" + std::string(1023 - 16, 'p')),
        EngineMessage("short"),
    };
    EXPECT_EQ(boxes.boxes(), want);
}

}  // namespace
}  // namespace enginetest
