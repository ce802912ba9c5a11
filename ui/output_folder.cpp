#include "ui/output_folder.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_chooser.h"
#include "platform/replaceable.h"
#include "res/string_table.h"
#include "ui/main_dialog.h"

namespace ui {

namespace {

constexpr char kOrganisation[] = "QuorlaneStudio";
constexpr char kSection[] = "Option";
constexpr char kEntry[] = "output_folder";
constexpr char kRecentEntry[] = "recent_files";

class XdgFolders : public DesktopFolders {
public:
    Videos VideosFolder() override {
        // Qt reads XDG_VIDEOS_DIR from user-dirs.dirs and falls back to ~/Videos; a folder is
        // the user's only when it exists. A named XDG folder that is gone leaves ~/Videos.
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (videos.isEmpty()) return {VideosLookup::Unavailable, {}};
        for (const QString& candidate : {videos, QDir::home().filePath(QStringLiteral("Videos"))}) {
            if (QFileInfo(candidate).isDir()) {
                return {VideosLookup::Found, QFile::encodeName(candidate).toStdString()};
            }
        }
        return {VideosLookup::NoFolder, {}};
    }

    std::string HomeFolder() override {
        const QString home = QDir::homePath();
        if (!QFileInfo(home).isDir()) return {};
        return QFile::encodeName(home).toStdString();
    }
};

platform::Replaceable<DesktopFolders, XdgFolders> foldersInUse;

// The files QSettings reads for the setting: in each configuration folder (the user's first),
// the application's file and the organisation's, which it falls back to.
std::vector<QString> SettingsFiles() {
    const QString app = QString::fromStdString(platform::qt::AppName());
    std::vector<QString> files;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        files.push_back(folder + "/" + kOrganisation + "/" + app + ".conf");
        files.push_back(folder + "/" + kOrganisation + ".conf");
    }
    return files;
}

// Whether the settings may be read and written. QSettings reads its files as it is made: a named
// pipe or a device in place of one would hold the program there, before its window appears. Such
// a file is left alone, with a warning, and the program goes on without its setting.
bool SettingsUsable() {
    for (const QString& file : SettingsFiles()) {
        const QByteArray path = QFile::encodeName(file);
        struct stat info {};
        if (::stat(path.constData(), &info) != 0 || S_ISREG(info.st_mode)) continue;
        // Said once per file: the setting is looked at when the window opens and when it closes.
        static std::set<std::string> told;
        if (!told.insert(path.toStdString()).second) return false;
        std::fprintf(stderr,
                     "%s: the settings file '%s' is not a regular file; it is ignored, and the "
                     "output folder is not remembered\n",
                     platform::qt::AppName().c_str(), path.constData());
        return false;
    }
    return true;
}

QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation,
                     QString::fromStdString(platform::qt::AppName()));
}

QString Key() {
    return QString(kSection) + "/" + kEntry;
}

}  // namespace

void SetDesktopFolders(DesktopFolders* folders) {
    foldersInUse.Set(folders);
}

DesktopFolders& CurrentDesktopFolders() {
    return foldersInUse.Current();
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
            MessageBoxA(owner, res::Text(res::IDS_NO_FOLDER_SERVICE).data(),
                        res::Text(res::IDS_ERROR_CAPTION).data(), MB_OK);
            break;
        case DesktopFolders::VideosLookup::NoFolder: {
            // Many users have no videos folder; their home folder serves without a word. Only
            // when there is no folder at all to offer is that worth a message.
            std::string home = folders.HomeFolder();
            if (!home.empty()) return WithTrailingSeparator(std::move(home));
            MessageBoxA(owner, res::Text(res::IDS_NO_VIDEOS_FOLDER).data(),
                        res::Text(res::IDS_ERROR_CAPTION).data(), MB_OK);
            break;
        }
    }
    return WithTrailingSeparator(folders.HomeFolder());
}

std::string InitialOutputFolder(QWidget* owner) {
    const std::string fallback = DefaultOutputFolder(osVersion, owner);
    if (!SettingsUsable()) return fallback;
    QSettings settings = Settings();
    if (!settings.contains(Key())) return fallback;
    return settings.value(Key()).toString().toStdString();
}

void StoreOutputFolder(const std::string& folder) {
    if (!SettingsUsable()) return;
    QSettings settings = Settings();
    settings.setValue(Key(), QString::fromStdString(folder));
    settings.sync();
}

namespace {

QString AudioCutKey() {
    return QString(kSection) + "/audio_cut";
}

}  // namespace

engine::AudioCut StoredAudioCut() {
    if (!SettingsUsable()) return engine::AudioCut::Instant;
    return Settings().value(AudioCutKey()).toString() == "proportional"
               ? engine::AudioCut::Proportional
               : engine::AudioCut::Instant;
}

void StoreAudioCut(engine::AudioCut rule) {
    if (!SettingsUsable()) return;
    QSettings settings = Settings();
    settings.setValue(AudioCutKey(),
                      rule == engine::AudioCut::Proportional ? "proportional" : "instant");
    settings.sync();
}

QByteArray StoredWindowGeometry() {
    if (!SettingsUsable()) return {};
    return Settings().value(QString(kSection) + "/window_geometry").toByteArray();
}

void StoreWindowGeometry(const QByteArray& geometry) {
    if (!SettingsUsable()) return;
    QSettings settings = Settings();
    settings.setValue(QString(kSection) + "/window_geometry", geometry);
}

split::Snap StoredSnap() {
    if (!SettingsUsable()) return split::Snap::Before;
    const std::string value =
        Settings().value(QString(kSection) + "/snap").toString().toStdString();
    return split::SnapNamed(value).value_or(split::Snap::Before);
}

void StoreSnap(split::Snap snap) {
    if (!SettingsUsable()) return;
    QSettings settings = Settings();
    settings.setValue(QString(kSection) + "/snap", split::SnapName(snap));
    settings.sync();
}

bool BrowseForFolder(QWidget* owner, std::string& folder) {
    // The chooser opens at the current folder when it exists, else at the home folder: the
    // desktop's starting place.
    std::string start = folder;
    if (!QFileInfo(QFile::decodeName(start.c_str())).isDir()) {
        start = CurrentDesktopFolders().HomeFolder();
    }
    std::optional<std::string> chosen = platform::qt::CurrentFileChooser().ChooseFolder(
        owner, std::string(res::Text(res::IDS_CHOOSE_FOLDER_TITLE)), start);
    if (!chosen || chosen->empty()) return false;
    folder = *chosen;
    return true;
}

void MainDialog::OnBrowse() {
    if (running_) return;  // the run has taken the folder already
    if (BrowseForFolder(this, outputFolder)) outputFolder = WithTrailingSeparator(outputFolder);
    // Stored and shown whether or not a folder was chosen: a cancelled chooser writes the same
    // value again and puts it back into the box over anything typed since.
    StoreOutputFolder(outputFolder);
    folderEdit->setText(QString::fromStdString(outputFolder));
}

std::vector<std::string> StoredRecentFiles() {
    std::vector<std::string> files;
    if (!SettingsUsable()) return files;
    QSettings settings = Settings();
    for (const QString& file :
         settings.value(QString(kSection) + "/" + kRecentEntry).toStringList()) {
        if (!file.isEmpty() && files.size() < kMaxRecentFiles) {
            files.push_back(QFile::encodeName(file).toStdString());
        }
    }
    return files;
}

void StoreRecentFiles(const std::vector<std::string>& files) {
    if (!SettingsUsable()) return;
    QStringList list;
    for (const std::string& file : files) {
        if (static_cast<std::size_t>(list.size()) == kMaxRecentFiles) break;
        list.push_back(QFile::decodeName(file.c_str()));
    }
    QSettings settings = Settings();
    settings.setValue(QString(kSection) + "/" + kRecentEntry, list);
    settings.sync();
}

}  // namespace ui
