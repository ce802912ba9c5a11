// How output files are named: the source path cut at its last dot, "_<k>.avi" behind it, reduced
// to its file-name part and put behind the output-folder text.
#pragma once

#include <string>

namespace split {

// The part of path after its last '\' or '/' (the whole path when it has neither).
std::string FileNamePart(const std::string& path);

// The output path of segment k (counting from 0) of sourcePath in outputFolder. The folder text
// is a prefix; when it names an existing directory and lacks a trailing separator, "/" is
// inserted so that the files land inside it.
std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k);

// The text the output names are put behind: outputFolder, with "/" added when it names an
// existing directory and lacks one. A run takes it once at its start, so that a folder moved or
// removed meanwhile fails the later parts instead of turning into a prefix that scatters them
// beside it.
std::string OutputPrefix(const std::string& outputFolder);

}  // namespace split
