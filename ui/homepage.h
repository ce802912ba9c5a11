// The Homepage button: the product page in the user's browser.
#pragma once

#include <string>

class QWidget;

namespace ui {

// "The Program does not launch your web browser to access <site> ,\nPlease launch ..." for the
// web site address site.
std::string HomepageFailureText(const std::string& site);

// OnHomepage: opens the product page with the desktop's URL handler; when that fails, the
// "unknown errors" box owned by owner.
void OpenHomepage(QWidget* owner);

}  // namespace ui
