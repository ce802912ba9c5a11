#include "res/program_icon.h"

#include <QString>

namespace res {

QIcon ProgramIcon() {
    QIcon icon;
    // The sizes that the build renders (res/icons/CMakeLists.txt).
    for (int size : {TESSARO_ICON_SIZES}) {
        icon.addFile(QStringLiteral(":/icons/tessaro-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace res
