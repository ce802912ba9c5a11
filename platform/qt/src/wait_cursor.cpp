/*
 * Counts nested wait cursors: a positive code pushes one override cursor, a negative one pops one,
 * and a negative code at depth 0 is ignored.
 */
#include "platform/qt/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::qt {
namespace {
int depth = 0;
}

void DoWaitCursor(int code) {
    if (code > 0) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++depth;
    } else if (code < 0 && depth > 0) {
        QGuiApplication::restoreOverrideCursor();
        --depth;
    }
}

int WaitCursorDepth() {
    return depth;
}

}  // namespace platform::qt
