// tessaro-split --info: what the AVI library reads from a file, one line per stream, as
// space-separated key=value fields for scripts.
#pragma once

#include <cstdio>
#include <string>

namespace tessaro::cli {

// Prints the file line and one line per stream to `out`. Returns 0, or 1 after a message on
// `err` when the file cannot be read or `out` cannot be written.
int RunInfo(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace tessaro::cli
