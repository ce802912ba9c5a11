#include "ui/output_folder.h"

#include <QDir>
#include <QSettings>

#include "platform/qt/dialog.h"

namespace {

constexpr char kSettingsRoot[] = "QuorlaneStudio";
constexpr char kKey[] = "Option/output_folder";

QSettings Settings() {
    return QSettings(QString::fromLatin1(kSettingsRoot),
                     QString::fromStdString(platform::qt::AppName()));
}

}  // namespace

std::string InitialOutputFolder(QWidget*) {
    const QSettings settings = Settings();
    if (settings.contains(QString::fromLatin1(kKey))) {
        return settings.value(QString::fromLatin1(kKey)).toString().toStdString();
    }
    return QDir::homePath().toStdString() + "/";
}

void StoreOutputFolder(const std::string& folder) {
    QSettings settings = Settings();
    settings.setValue(QString::fromLatin1(kKey), QString::fromStdString(folder));
    settings.sync();
}
