// Tessaro's window: the application object runs the main dialog; when it closes, the program ends.
#include <QApplication>

#include "app/tessaro_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    theApp.InitInstance();
    return 0;
}
