#include "split/naming.h"

#include <filesystem>
#include <system_error>

namespace split {

std::string FileNamePart(const std::string& path) {
    const std::string::size_type separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return path;
    return path.substr(separator + 1);
}

std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k) {
    // The dot is searched in the whole path, so a dot in a folder name cuts there when the file
    // name has none: /v/my.videos/clip gives my_0.avi.
    std::string stem = sourcePath;
    if (const std::string::size_type dot = stem.rfind('.'); dot != std::string::npos) {
        stem.erase(dot);
    }
    return OutputPrefix(outputFolder) + FileNamePart(stem + "_" + std::to_string(k) + ".avi");
}

std::string OutputPrefix(const std::string& outputFolder) {
    // A folder typed without its trailing separator would otherwise put the files beside the
    // folder ("/outclip_0.avi"); any other text stays a plain prefix.
    std::error_code error;
    if (!outputFolder.empty() && outputFolder.back() != '/' &&
        std::filesystem::is_directory(outputFolder, error)) {
        return outputFolder + "/";
    }
    return outputFolder;
}

}  // namespace split
