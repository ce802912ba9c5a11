#include "app/command_line.h"

#include <QFile>

std::vector<std::string> PassedFiles(const QStringList& arguments) {
    std::vector<std::string> files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).isEmpty()) continue;
        // Paths are handed on as the file system's bytes, as the choosers give them.
        files.push_back(QFile::encodeName(arguments.at(i)).toStdString());
    }
    return files;
}
