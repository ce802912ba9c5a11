#include "ui/help.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <filesystem>

#include "platform/message_box.h"
#include "res/help_location.h"
#include "res/string_table.h"
#include "ui/desktop_launcher.h"
#include "ui/main_dialog.h"

namespace ui {

namespace {

// Between the compiled help and the topic in a help reference; the topic keeps its leading "/".
constexpr std::string_view kTopicSeparator = "::";

// The CHM viewers of a Linux desktop, in order of preference, and how each is told the file and
// the topic. A viewer that takes no topic opens the file at its default topic, which help.hhp sets
// to the entry topic as well.
struct ChmViewer {
    const char* program;
    std::vector<std::string> (*arguments)(const std::string& chmFile, const std::string& topic);
};

const ChmViewer kViewers[] = {
    {"kchmviewer",
     [](const std::string& chmFile, const std::string& topic) {
         return std::vector<std::string>{"-showPage", topic, chmFile};
     }},
    {"xchm", [](const std::string& chmFile,
                const std::string&) { return std::vector<std::string>{chmFile}; }},
};

std::string FindViewer(const char* program, const std::vector<std::string>& searchPath) {
    QStringList paths;
    for (const std::string& folder : searchPath) paths << QFile::decodeName(folder.c_str());
    return QFile::encodeName(QStandardPaths::findExecutable(QString::fromLatin1(program), paths))
        .toStdString();
}

}  // namespace

std::string FolderPart(std::string_view path) {
    // Paths are UTF-8: a "/" byte never occurs inside a multi-byte character, so a byte search
    // cannot cut one.
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash + 1));
}

std::string HelpReference(const std::string& executableFolder) {
    return executableFolder + res::help::kFolderFromExecutable + res::help::kChmFile +
           std::string(kTopicSeparator) + "/" + res::help::kEntryTopic;
}

HelpLaunch PlanHelpLaunch(const std::string& executablePath,
                          const std::vector<std::string>& viewerSearchPath) {
    const std::string folder = FolderPart(executablePath);
    const std::string reference = HelpReference(folder);
    const size_t separator = reference.rfind(kTopicSeparator);
    const std::string chmFile = reference.substr(0, separator);
    const std::string topic = reference.substr(separator + kTopicSeparator.size());

    HelpLaunch launch;
    const std::string page = folder + res::help::kFolderFromExecutable + res::help::kEntryTopic;
    launch.page = page;
    launch.url = QUrl::fromLocalFile(QFile::decodeName(page.c_str()))
                     .toString(QUrl::FullyEncoded)
                     .toStdString();
    std::error_code error;
    if (std::filesystem::is_regular_file(chmFile, error)) {
        for (const ChmViewer& viewer : kViewers) {
            std::string program = FindViewer(viewer.program, viewerSearchPath);
            if (program.empty()) continue;
            launch.program = std::move(program);
            launch.arguments = viewer.arguments(chmFile, topic);
            break;
        }
    }
    return launch;
}

void ShowHelp(QWidget* owner) {
    const HelpLaunch launch =
        PlanHelpLaunch(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    if (ShowHelp(launch)) return;
    const std::string text = res::Filled(
        res::IDS_HELP_NOT_SHOWN, {std::filesystem::path(launch.page).lexically_normal().string()});
    MessageBoxA(owner, text.c_str(), res::Text(res::IDS_ERROR_CAPTION).data(), MB_OK);
}

bool ShowHelp(const HelpLaunch& launch) {
    DesktopLauncher& launcher = CurrentDesktopLauncher();
    if (!launch.program.empty() && launcher.StartProgram(launch.program, launch.arguments)) {
        return true;
    }
    return launcher.OpenUrl(launch.url);
}

void MainDialog::OnHelp() {
    ShowHelp(this);
}

}  // namespace ui
