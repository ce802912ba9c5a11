// Tessaro's window: the application object runs the main dialog; when it closes, the program ends.
#include <QApplication>

#include "app/command_line.h"
#include "app/tessaro_app.h"
#include "platform/qt/qt_translations.h"
#include "res/product_info.h"
#include "res/translation.h"

int main(int argc, char** argv) {
    res::InitTranslations();
    // Answered before Qt starts, so that they need no display.
    if (const std::optional<int> status = app::AnswerHelpOrVersion(argc, argv, stdout)) return *status;
    QApplication application(argc, argv);
    platform::qt::InstallQtTranslations();  // the buttons of message boxes speak the same
    // (QApplication has taken its own options out of argv.) File names are bytes: Qt's strings
    // would replace those that are not UTF-8.
    app::theApp.arguments.assign(argv, argv + argc);
    // Ties the window to the desktop entry, so that docks and Wayland show its icon and name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(res::product::kAppId));
    app::theApp.InitInstance();
    return 0;
}
