#include "app/command_line.h"

#include <QFile>

std::optional<std::string> PassedFile(const QStringList& arguments) {
    if (arguments.size() != 2 || arguments.at(1).isEmpty()) return std::nullopt;
    // Paths are handed on as the file system's bytes, as the choosers give them.
    return QFile::encodeName(arguments.at(1)).toStdString();
}
