#include "app/tessaro_app.h"

#include <QTimer>

#include "app/command_line.h"
#include "platform/qt/qt_message_box.h"
#include "ui/main_dialog.h"

namespace app {

TessaroApp theApp;

bool TessaroApp::InitInstance() {
    platform::qt::QtMessageBoxBackend boxes;
    platform::SetMessageBoxBackend(&boxes);
    {
        ui::MainDialog dialog;
        // A file passed by the desktop entry is taken as if chosen, once the window is open; of
        // several, the first.
        const std::vector<std::string> files = PassedFiles(arguments);
        if (!files.empty()) {
            QTimer::singleShot(0, &dialog, [&dialog, files] { dialog.OpenPassedFiles(files); });
        }
        dialog.DoModal();  // the end code is of no further use
    }
    platform::SetMessageBoxBackend(nullptr);
    return false;
}

}  // namespace app
