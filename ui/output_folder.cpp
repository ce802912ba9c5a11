#include "ui/output_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>

#include "platform/message_box.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_chooser.h"
#include "ui/main_dialog.h"

namespace {

constexpr char kSection[] = "Option";
constexpr char kEntry[] = "output_folder";

class XdgFolders : public DesktopFolders {
public:
    Videos VideosFolder() override {
        // Qt reads XDG_VIDEOS_DIR from user-dirs.dirs and falls back to ~/Videos; the folder is
        // the user's only when it exists.
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (videos.isEmpty()) return {VideosLookup::Unavailable, {}};
        if (!QFileInfo(videos).isDir()) return {VideosLookup::NoFolder, {}};
        return {VideosLookup::Found, QFile::encodeName(videos).toStdString()};
    }

    std::string HomeFolder() override { return QFile::encodeName(QDir::homePath()).toStdString(); }
};

DesktopFolders* scripted = nullptr;

QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "QuorlaneStudio",
                     QString::fromStdString(platform::qt::AppName()));
}

QString Key() {
    return QString(kSection) + "/" + kEntry;
}

}  // namespace

void SetDesktopFolders(DesktopFolders* folders) {
    scripted = folders;
}

DesktopFolders& CurrentDesktopFolders() {
    static XdgFolders desktop;
    return scripted != nullptr ? *scripted : desktop;
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string DefaultOutputFolder(const OSVERSIONINFOA& version, QWidget* owner) {
    DesktopFolders& folders = CurrentDesktopFolders();
    if (version.dwMajorVersion < 6) return WithTrailingSeparator(folders.HomeFolder());

    const DesktopFolders::Videos videos = folders.VideosFolder();
    switch (videos.lookup) {
        case DesktopFolders::VideosLookup::Found:
            // One "/" appended, as to any returned path.
            return videos.path + '/';
        case DesktopFolders::VideosLookup::Unavailable:
            MessageBoxA(owner, "Can not get SHGetFolderPathA!", "Error", MB_OK);
            break;
        case DesktopFolders::VideosLookup::NoFolder:
            MessageBoxA(owner, "Can not get My Video directory!", "Error", MB_OK);
            break;
    }
    return WithTrailingSeparator(folders.HomeFolder());
}

std::string InitialOutputFolder(QWidget* owner) {
    const std::string fallback = DefaultOutputFolder(osVersion, owner);
    QSettings settings = Settings();
    if (!settings.contains(Key())) return fallback;
    return settings.value(Key()).toString().toStdString();
}

void StoreOutputFolder(const std::string& folder) {
    QSettings settings = Settings();
    settings.setValue(Key(), QString::fromStdString(folder));
    settings.sync();
}

bool BrowseForFolder(QWidget* owner, std::string& folder) {
    // The chooser opens at the current folder when it exists, else at the home folder: the
    // desktop's starting place.
    std::string start = folder;
    if (!QFileInfo(QFile::decodeName(start.c_str())).isDir()) {
        start = CurrentDesktopFolders().HomeFolder();
    }
    std::optional<std::string> chosen =
        platform::qt::CurrentFileChooser().ChooseFolder(owner, "Choose a folder", start);
    if (!chosen || chosen->empty()) return false;
    folder = *chosen;
    return true;
}

void MainDialog::OnBrowse() {
    if (BrowseForFolder(this, outputFolder)) outputFolder = WithTrailingSeparator(outputFolder);
    // Stored and shown whether or not a folder was chosen: a cancelled chooser writes the same
    // value again and puts it back into the box over anything typed since.
    StoreOutputFolder(outputFolder);
    folderEdit->setText(QString::fromStdString(outputFolder));
}
