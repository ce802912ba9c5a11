#include "ui/desktop_launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

class QtDesktopLauncher : public DesktopLauncher {
public:
    bool StartProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override {
        QStringList args;
        for (const std::string& argument : arguments) args << QString::fromStdString(argument);
        return QProcess::startDetached(QString::fromStdString(program), args);
    }

    bool OpenUrl(const std::string& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }
};

DesktopLauncher* scripted = nullptr;

}  // namespace

void SetDesktopLauncher(DesktopLauncher* launcher) {
    scripted = launcher;
}

DesktopLauncher& CurrentDesktopLauncher() {
    static QtDesktopLauncher desktop;
    return scripted != nullptr ? *scripted : desktop;
}
