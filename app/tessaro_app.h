// The application object: it fixes where the settings live and runs the main window modally;
// the program's whole life is that modal run.
#pragma once

class TessaroApp {
public:
    // Runs the main window; false when it has closed, so the program ends.
    bool InitInstance();
};

extern TessaroApp theApp;
