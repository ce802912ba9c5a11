/*
 * Draws one terminal line again and again while parts are saved, taking its counts and bytes from
 * the run-wide tally in run_ and its names from the part begun last. Sources are added first; each
 * part then goes through Begin, Update and End, and Done settles its real size in the tally.
 * Begin, Update and Done feed the tally even where nothing is drawn. open_ is set while a drawn
 * line still lacks its line break, and Interrupt is what ends it.
 */
#include "progress_line.h"

#include <unistd.h>

#include "res/translation.h"
#include "split/estimates.h"
#include "split/naming.h"

namespace tessaro::cli {

ProgressLine::ProgressLine(std::FILE* out) : out_(out), enabled_(::isatty(::fileno(out)) == 1) {}

std::size_t ProgressLine::AddSource(int parts, std::uint64_t bytes) {
    return run_.AddSource(parts, bytes);
}

void ProgressLine::Begin(std::size_t source, int k, const std::string& file,
                         const std::string& sourceName, std::int64_t expectedBytes) {
    // A negative estimate is passed on as 0; cast to unsigned as it is, it would become a huge
    // size.
    run_.BeginPart(source, k, expectedBytes > 0 ? static_cast<std::uint64_t>(expectedBytes) : 0);
    file_ = split::FileNamePart(file);
    sourceName_ = sourceName.empty() ? std::string() : split::FileNamePart(sourceName);
    // No percentage equals -1, so the new part's first Update gets past the check for repeats even
    // when it reports 0.
    lastPercent_ = -1;
    // Set once, at the first part, so that the rate and the time left are averages over the whole
    // run.
    if (!started_) started_ = std::chrono::steady_clock::now();
}

void ProgressLine::Update(int percent) {
    // Nothing is drawn before the save reports, so that the overwrite question comes first.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    run_.Update(percent);
    if (enabled_) Print(percent);
}

void ProgressLine::End(std::int64_t writtenBytes) {
    if (!enabled_) return;
    // 0 counts as written here; only a negative size leaves the line at its last figures.
    if (writtenBytes >= 0) {
        run_.Update(100);
        Print(100);
    }
    Interrupt();
}

void ProgressLine::Done(std::size_t source, int k, std::int64_t writtenBytes) {
    run_.EndPart(source, k, writtenBytes > 0 ? static_cast<std::uint64_t>(writtenBytes) : 0);
}

void ProgressLine::Interrupt() {
    if (!open_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    open_ = false;
}

void ProgressLine::Print(int percent) {
    const double seconds =
        started_ ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *started_)
                       .count()
                 : 0.0;
    const double mb = static_cast<double>(split::kMB);
    const double done = static_cast<double>(run_.bytesDone()) / mb;
    const double rate = seconds > 0 ? done / seconds : 0.0;
    std::string left;
    if (const std::optional<double> remaining = run_.SecondsLeft(seconds)) {
        // Adding 0.5 before the cast rounds to the nearest second: 3725.6 becomes 3726, shown as
        // 1:02:06.
        const auto s = static_cast<long long>(*remaining + 0.5);
        char text[48];
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        left = res::Format(res::Translate(", %s left"), {text});
    }
    // The numbers as the machine output writes them, whatever the language.
    const auto number = [](const char* format, auto value) {
        char text[48];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    const std::string part = std::to_string(run_.part()), parts = std::to_string(run_.parts());
    const std::string share = number("%3d", percent), doneMb = number("%.1f", done),
                      totalMb = number("%.1f", static_cast<double>(run_.totalBytes()) / mb),
                      rateMb = number("%.1f", rate);
    const std::string line =
        sourceName_.empty()
            ? res::Format(res::Translate("part %s of %s, %s: %s%%, %s of %s MB, %s MB/s"),
                          {part, parts, file_, share, doneMb, totalMb, rateMb})
            : res::Format(res::Translate("part %s of %s, %s (from %s): %s%%, %s of %s MB, %s MB/s"),
                          {part, parts, file_, sourceName_, share, doneMb, totalMb, rateMb});
    // "\r" and erase-to-end rewrite the line in place.
    std::fprintf(out_, "\r%s%s\033[K", line.c_str(), left.c_str());
    // The line has no line break yet, so a line-buffered stream would hold it back without this.
    std::fflush(out_);
    open_ = true;
}

}  // namespace tessaro::cli
