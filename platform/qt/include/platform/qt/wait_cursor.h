// The application's wait cursor.
#pragma once

namespace platform::qt {

// 1 shows the wait cursor, -1 removes one shown before; calls nest.
void DoWaitCursor(int code);
// How many wait cursors are shown (tests check that every path removes its own).
int WaitCursorDepth();

// Shows the wait cursor for its lifetime, so that every return path removes it.
class WaitCursor {
public:
    WaitCursor() { DoWaitCursor(1); }
    ~WaitCursor() { DoWaitCursor(-1); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace platform::qt
