/*
 * Starts programs and opens URLs through Qt, behind one launcher that SetDesktopLauncher swaps and
 * CurrentDesktopLauncher hands to callers.
 */
#include "ui/desktop_launcher.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/replaceable.h"

namespace ui {

namespace {

class QtDesktopLauncher : public DesktopLauncher {
public:
    bool StartProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override {
        QStringList args;
        // Arguments are paths here: the file system's bytes, decoded as Qt would encode them back.
        for (const std::string& argument : arguments) args << QFile::decodeName(argument.c_str());
        // True means only that the process started: if a help viewer fails later, ShowHelp does
        // not fall back to the URL.
        return QProcess::startDetached(QFile::decodeName(program.c_str()), args);
    }

    bool OpenUrl(const std::string& url) override {
        // Local paths must arrive percent-encoded, as PlanHelpLaunch sends them; a bare '#' would
        // begin a fragment.
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }
};

platform::Replaceable<DesktopLauncher, QtDesktopLauncher> launcherInUse;

}  // namespace

void SetDesktopLauncher(DesktopLauncher* launcher) {
    launcherInUse.Set(launcher);
}

DesktopLauncher& CurrentDesktopLauncher() {
    return launcherInUse.Current();
}

}  // namespace ui
