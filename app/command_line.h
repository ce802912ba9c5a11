// The one reading of the command line that the desktop requires: the desktop entry starts
// "tessaro %f" with the AVI file the user opened Tessaro with. Nothing else is read.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

// The file passed by the desktop in arguments (QCoreApplication::arguments(): the program, then
// what Qt did not take for itself): the only argument when there is exactly one, else nothing.
std::optional<std::string> PassedFile(const QStringList& arguments);
