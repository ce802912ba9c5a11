// The output folder: its default from the version record and the desktop's videos folder, the
// stored setting read over it, and the folder chooser of Browse. Beside it, the window's other
// settings: where the sound is cut, and the window's size.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/os_version.h"
#include "split/split_run.h"

class QByteArray;
class QWidget;

namespace ui {

// The user's folders as the desktop names them; behind an interface so that tests can take the
// videos folder or its lookup away.
class DesktopFolders {
public:
    enum class VideosLookup {
        Found,
        Unavailable,  // nothing can name the folder: "Can not get SHGetFolderPathA!"
        NoFolder,     // no videos folder exists: the home folder serves instead
    };
    struct Videos {
        VideosLookup lookup = VideosLookup::NoFolder;
        std::string path;  // Found: the folder, normally without a trailing "/"
    };
    virtual ~DesktopFolders() = default;
    virtual Videos VideosFolder() = 0;
    // The home folder; empty when it does not exist.
    virtual std::string HomeFolder() = 0;
};

// The folders in use; not owned. nullptr restores the desktop's (QStandardPaths, XDG VIDEOS).
void SetDesktopFolders(DesktopFolders* folders);
DesktopFolders& CurrentDesktopFolders();

// The default for a version record: below major version 6 (a zeroed record from a failed query
// included) the home folder with a trailing "/"; from 6 on the videos folder with one, else the
// home folder. An "Error" box owned by owner says when the videos folder can't even be named
// ("Can not get SHGetFolderPathA!") or when there is neither it nor a home folder ("Can not get
// My Video directory!"), and the root "/" is left.
std::string DefaultOutputFolder(const OSVERSIONINFOA& version, QWidget* owner);

// The value at start, for the version record osVersion: the stored setting when there is one (an
// empty string included), else the default, which is not stored. The default's messages are shown
// either way.
std::string InitialOutputFolder(QWidget* owner);

// The setting "Option" / "output_folder" of this executable's name.
void StoreOutputFolder(const std::string& folder);

// The setting "Option" / "audio_cut": "proportional" for that rule, anything else (and none) for
// the instant rule.
engine::AudioCut StoredAudioCut();
void StoreAudioCut(engine::AudioCut rule);
// The window's place and size as QWidget::saveGeometry gives them ("Option/window_geometry");
// empty when none is stored.
QByteArray StoredWindowGeometry();
void StoreWindowGeometry(const QByteArray& geometry);

// The setting "Option" / "snap": where the cuts of the modes by a rule land ("before",
// "nearest", "after"); anything else (and none) is before, the first rule.
split::Snap StoredSnap();
void StoreSnap(split::Snap snap);

// The folder chooser titled "Choose a folder", owned by owner. On a choice, folder becomes the
// chosen path and the result is true; a cancelled chooser leaves folder as it is.
bool BrowseForFolder(QWidget* owner, std::string& folder);

// A chosen folder made a prefix for file names: a "/" appended unless it ends with one already
// (the root).
std::string WithTrailingSeparator(std::string folder);

// The files the window opened last, most recent first, kept with the settings (section "Option",
// key "recent_files"); empty when there are none or the settings can't be used. Storing keeps the
// first kMaxRecentFiles.
inline constexpr std::size_t kMaxRecentFiles = 10;
std::vector<std::string> StoredRecentFiles();
void StoreRecentFiles(const std::vector<std::string>& files);

}  // namespace ui
