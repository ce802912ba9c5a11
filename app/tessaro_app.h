// The application object: it fixes where the settings live and runs the main window modally;
// the program's whole life is that modal run.
#pragma once

#include <string>
#include <vector>

namespace app {

class TessaroApp {
public:
    // Runs the main window; false when it has closed, so the program ends.
    bool InitInstance();

    // The program's arguments as the system gave their bytes, once Qt has taken its own out:
    // the program's name, then the files passed.
    std::vector<std::string> arguments;
};

extern TessaroApp theApp;

}  // namespace app
