#include "app/tessaro_app.h"

#include "platform/qt/qt_message_box.h"
#include "ui/main_dialog.h"

TessaroApp theApp;

bool TessaroApp::InitInstance() {
    platform::qt::QtMessageBoxBackend boxes;
    platform::SetMessageBoxBackend(&boxes);
    {
        MainDialog dialog;
        dialog.DoModal();  // the end code is of no further use
    }
    platform::SetMessageBoxBackend(nullptr);
    return false;
}
