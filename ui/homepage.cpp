#include "ui/homepage.h"

#include "platform/message_box.h"
#include "res/product_info.h"
#include "ui/desktop_launcher.h"
#include "ui/main_dialog.h"

std::string HomepageFailureText(const std::string& site) {
    return "The Program does not launch your web browser to access " + site +
           " ,\nPlease launch your web browser and input the URL manually.";
}

void OpenHomepage(QWidget* owner) {
    if (CurrentDesktopLauncher().OpenUrl(res::product::kProductPageUrl)) return;
    MessageBoxA(owner, HomepageFailureText(res::product::kWebSiteUrl).c_str(), "unknown errors",
                MB_OK);
}

void MainDialog::OnHomepage() {
    OpenHomepage(this);
}
