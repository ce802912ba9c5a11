// Clipboard ownership over the AVI library's slot.
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include "platform/host_window.h"
#include "platform_testing.h"

namespace {

LRESULT QuietProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Windows, classes and the clipboard are state that outlives a test, so each test resets them
// before and after itself.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::ResetWindows();
        platform::testing::ResetClipboard();
    }
    void TearDown() override {
        platform::testing::ResetWindows();
        platform::testing::ResetClipboard();
    }
    static HWND Create(const char* className) {
        WNDCLASSA c{};
        c.lpfnWndProc = QuietProc;
        c.lpszClassName = className;
        // The class has to be registered before the next call, which refers to it by name.
        RegisterClassA(&c);
        return CreateWindowExA(0, className, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
};

// Walks one window through the clipboard's states in order; each expectation relies on the state
// left by the calls before it.
TEST_F(ClipboardTest, ClipboardOpensOnceAtATime) {
    HWND w = Create("clip");
    EXPECT_EQ(GetClipboardOwner(), nullptr) << "an empty slot has no owner";
    EXPECT_FALSE(EmptyClipboard()) << "emptying needs an open clipboard";
    EXPECT_TRUE(OpenClipboard(w));
    // Even the window that already has the clipboard open cannot open it again.
    EXPECT_FALSE(OpenClipboard(w));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    platform::testing::SetClipboardOpenFails(true);
    // The clipboard was closed above, so only the switch can make this fail.
    EXPECT_FALSE(OpenClipboard(w));
    platform::testing::SetClipboardOpenFails(false);
    EXPECT_TRUE(OpenClipboard(w));
    EXPECT_TRUE(CloseClipboard());
    // The holder may be one of the program's own windows; here w is simply reported back.
    platform::testing::SetForeignClipboardOwner(w);
    EXPECT_EQ(GetClipboardOwner(), w);
}

}  // namespace
