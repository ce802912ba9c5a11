/*
 * Runs the --info command: reads the source's facts, prints them as lines and turns the outcome
 * into an exit status.
 */
#include "info_command.h"

#include <cerrno>
#include <cstring>

#include "res/translation.h"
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
    // Flushing brings a failed write to light while it can still change the status; ferror also
    // catches one that failed during printing.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        // Copied first, as building the message may change errno.
        const int error = errno;
        std::fprintf(err, "tessaro-split: %s\n",
                     res::Format(res::Translate("the stream list could not be written to "
                                                "standard output: %s"),
                                 {std::strerror(error)})
                         .c_str());
        return 1;
    }
    return 0;
}

}  // namespace tessaro::cli
