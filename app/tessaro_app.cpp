#include "app/tessaro_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include "platform/qt/qt_message_box.h"
#include "res/product_info.h"
#include "ui/main_dialog.h"

TessaroApp theApp;

bool TessaroApp::InitInstance() {
    platform::qt::QtMessageBoxBackend boxes;
    platform::SetMessageBoxBackend(&boxes);
    // The desktop shell matches the window to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(res::product::kAppId));
    {
        MainDialog dialog;
        // The one reading of the command line: the desktop entry passes the AVI file that the user
        // opened Tessaro with (Exec=tessaro %f). It is taken as if chosen once the window is open;
        // anything else on the command line is left unread.
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() == 2) {
            const std::string path = arguments.at(1).toStdString();
            QTimer::singleShot(0, &dialog, [&dialog, path] { dialog.OpenPassedFile(path); });
        }
        dialog.DoModal();  // the end code is of no further use
    }
    platform::SetMessageBoxBackend(nullptr);
    return false;
}
