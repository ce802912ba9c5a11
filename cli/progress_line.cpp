#include "progress_line.h"

#include <unistd.h>

#include "split/estimates.h"

namespace tessaro::cli {

ProgressLine::ProgressLine(std::FILE* out) : out_(out), enabled_(::isatty(::fileno(out)) == 1) {}

void ProgressLine::Begin(int k, int n, std::int64_t expectedBytes) {
    k_ = k;
    n_ = n;
    expectedBytes_ = expectedBytes;
    lastPercent_ = -1;
    started_ = std::chrono::steady_clock::now();
}

void ProgressLine::Update(int percent) {
    // Nothing is drawn before the save reports, so that the overwrite question comes first.
    if (!enabled_ || percent == lastPercent_) return;
    lastPercent_ = percent;
    Print(percent, expectedBytes_ * percent / 100);
}

void ProgressLine::End(std::int64_t writtenBytes) {
    if (!enabled_) return;
    if (writtenBytes >= 0) Print(100, writtenBytes);
    Interrupt();
}

void ProgressLine::Interrupt() {
    if (!open_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    open_ = false;
}

void ProgressLine::Print(int percent, std::int64_t bytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes) / static_cast<double>(split::kMB) / seconds : 0.0;
    // "\r" and erase-to-end rewrite the line in place.
    std::fprintf(out_, "\rsegment %d of %d: %3d%% %.1f MB/s\033[K", k_, n_, percent, rate);
    std::fflush(out_);
    open_ = true;
}

}  // namespace tessaro::cli
