#include "app/tessaro_app.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/command_line.h"
#include "platform/qt/qt_message_box.h"
#include "ui/main_dialog.h"

TessaroApp theApp;

bool TessaroApp::InitInstance() {
    platform::qt::QtMessageBoxBackend boxes;
    platform::SetMessageBoxBackend(&boxes);
    {
        MainDialog dialog;
        // A file passed by the desktop entry is taken as if chosen, once the window is open.
        if (const std::optional<std::string> path = PassedFile(QCoreApplication::arguments())) {
            QTimer::singleShot(0, &dialog, [&dialog, path] { dialog.OpenPassedFile(*path); });
        }
        dialog.DoModal();  // the end code is of no further use
    }
    platform::SetMessageBoxBackend(nullptr);
    return false;
}
