// The executable's version record: the fields a file manager or package tool would show.
#pragma once

#include <string_view>

namespace res {

struct VersionRecord {
    std::string_view fileVersion;
    std::string_view productVersion;
    std::string_view fileDescription;
    std::string_view productName;
    std::string_view internalName;
    std::string_view originalFilename;
    std::string_view companyName;
    std::string_view legalCopyright;
};

const VersionRecord& ExecutableVersion();

}  // namespace res
