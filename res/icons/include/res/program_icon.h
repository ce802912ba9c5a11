// The program icon (the film strip cut at a key frame), for window icons and the About box.
#pragma once

#include <QIcon>

namespace res {

// Every rendered size of the icon (16 to 256 pixels), so that Qt picks a sharp one at any scale.
QIcon ProgramIcon();

}  // namespace res
