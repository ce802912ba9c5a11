#include "platform/qt/file_chooser.h"

#include <QFile>
#include <QFileDialog>

#include "platform/replaceable.h"

namespace platform::qt {
namespace {

class DesktopFileChooser : public FileChooser {
public:
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override {
        QString selected = QString::fromStdString(request.filter);
        const QString path = QFileDialog::getOpenFileName(
            request.owner, QString::fromStdString(request.title),
            QString::fromStdString(request.initialPath), selected, &selected);
        if (path.isEmpty()) return std::nullopt;
        // The name's bytes as the file system holds them, even when they are not UTF-8.
        return QFile::encodeName(path).toStdString();
    }

    std::vector<std::string> OpenFiles(const OpenFileRequest& request) override {
        QString selected = QString::fromStdString(request.filter);
        const QStringList paths = QFileDialog::getOpenFileNames(
            request.owner, QString::fromStdString(request.title),
            QString::fromStdString(request.initialPath), selected, &selected);
        std::vector<std::string> files;
        // The names' bytes as the file system holds them, even when they are not UTF-8.
        for (const QString& path : paths) files.push_back(QFile::encodeName(path).toStdString());
        return files;
    }

    std::optional<std::string> SaveFile(const OpenFileRequest& request) override {
        QString selected = QString::fromStdString(request.filter);
        // The caller asks before a file is replaced, in its own words.
        const QString path =
            QFileDialog::getSaveFileName(request.owner, QString::fromStdString(request.title),
                                         QString::fromStdString(request.initialPath), selected,
                                         &selected, QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty()) return std::nullopt;
        return QFile::encodeName(path).toStdString();
    }

    std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                            const std::string& startFolder) override {
        const QString path = QFileDialog::getExistingDirectory(owner, QString::fromStdString(title),
                                                               QString::fromStdString(startFolder));
        if (path.isEmpty()) return std::nullopt;
        // The name's bytes as the file system holds them, even when they are not UTF-8.
        return QFile::encodeName(path).toStdString();
    }
};

Replaceable<FileChooser, DesktopFileChooser> chooserInUse;

}  // namespace

void SetFileChooser(FileChooser* chooser) {
    chooserInUse.Set(chooser);
}

FileChooser& CurrentFileChooser() {
    return chooserInUse.Current();
}

}  // namespace platform::qt
