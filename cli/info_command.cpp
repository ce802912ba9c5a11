/*
 * Reads all the facts before printing any, so an unreadable file gives one message on err and
 * nothing on out.
 */
#include "info_command.h"

#include <cerrno>
#include <cstring>

#include "source_facts.h"

namespace tessaro::cli {

int RunInfo(const std::string& path, std::FILE* out, std::FILE* err) {
    std::string why;
    const std::optional<SourceFacts> facts = ReadSourceFacts(path, &why);
    if (!facts) {
        std::fprintf(err, "tessaro-split: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    PrintInfoLines(*facts, out);
    // Output is buffered, so a full disk or a closed pipe may show only at the flush.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err,
                     "tessaro-split: the stream list could not be written to standard output: "
                     "%s\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace tessaro::cli
