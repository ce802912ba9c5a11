#include "app/tessaro_app.h"

#include <QApplication>

#include "platform/qt/qt_message_box.h"
#include "ui/main_dialog.h"

TessaroApp theApp;

bool TessaroApp::InitInstance() {
    // The settings root; the application's name is the executable's file name, as Qt sets it.
    QCoreApplication::setOrganizationName(QStringLiteral("QuorlaneStudio"));
    platform::qt::QtMessageBoxBackend boxes;
    platform::SetMessageBoxBackend(&boxes);
    {
        MainDialog dialog;
        dialog.DoModal();  // the end code is of no further use
    }
    platform::SetMessageBoxBackend(nullptr);
    return false;
}
