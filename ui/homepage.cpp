/*
 * Opens the product page through the current desktop launcher, with a message box as the fallback.
 */
#include "ui/homepage.h"

#include "platform/message_box.h"
#include "res/product_info.h"
#include "res/string_table.h"
#include "ui/desktop_launcher.h"
#include "ui/main_dialog.h"

namespace ui {

std::string HomepageFailureText(const std::string& site) {
    return res::Filled(res::IDS_BROWSER_NOT_STARTED, {site});
}

void OpenHomepage(QWidget* owner) {
    if (CurrentDesktopLauncher().OpenUrl(res::product::kProductPageUrl)) return;
    // The box names kWebSiteUrl, not the kProductPageUrl just tried, so changing one leaves the
    // other as it was.
    MessageBoxA(owner, HomepageFailureText(res::product::kWebSiteUrl).c_str(),
                res::Text(res::IDS_UNKNOWN_ERRORS_CAPTION).data(), MB_OK);
}

void MainDialog::OnHomepage() {
    OpenHomepage(this);
}

}  // namespace ui
