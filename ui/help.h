// The Help button: the program's help opened at its entry topic, in a CHM viewer when one is
// installed, otherwise the HTML help in the user's browser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace ui {

// path up to and including its last "/"; "" when it has none.
std::string FolderPart(std::string_view path);

// The help reference built from the executable's folder (ending with "/"):
// folder + the help's place from there + "help.chm::/Introduction.htm", the form a CHM viewer's
// command line takes. A folder with blanks stays as it is; the reference is passed as one argument.
std::string HelpReference(const std::string& executableFolder);

// What pressing Help starts: a CHM viewer with its arguments when there is one, else (or when it
// does not start) the file:// URL of the HTML entry topic.
struct HelpLaunch {
    std::string program;  // empty: no viewer, open url
    std::vector<std::string> arguments;
    std::string url;
    std::string page;  // the entry topic as a path, for a person to open by hand
};

// The launch for an executable at executablePath. The CHM viewers known here are looked up in
// viewerSearchPath (empty: the PATH); one is used only when the compiled help is there too.
HelpLaunch PlanHelpLaunch(const std::string& executablePath,
                          const std::vector<std::string>& viewerSearchPath = {});

// Starts launch's viewer, or opens its URL when there is no viewer or it does not start; false
// when neither worked.
bool ShowHelp(const HelpLaunch& launch);
// OnHelp: the help of the running executable, started anew at each call; when neither a viewer
// nor a browser takes it, a box owned by owner says so and where the manual is.
void ShowHelp(QWidget* owner);

}  // namespace ui
