#include "app/command_line.h"

std::optional<std::string> PassedFile(const QStringList& arguments) {
    if (arguments.size() != 2 || arguments.at(1).isEmpty()) return std::nullopt;
    return arguments.at(1).toStdString();
}
