// The progress line of tessaro-split on a terminal: "segment k of n: P% X.X MB/s", rewritten in
// place while a segment is saved and ended with a line break when the segment is done. Silent
// when its stream is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace tessaro::cli {

class ProgressLine {
public:
    explicit ProgressLine(std::FILE* out);

    // A segment begins; expectedBytes is its estimated size, for the rate while it is saved.
    void Begin(int k, int n, std::int64_t expectedBytes);
    void Update(int percent);
    // The segment is done; writtenBytes (the file's real size) gives the final rate, or -1 when
    // nothing was written.
    void End(std::int64_t writtenBytes);
    // Ends an open line so that a message starts on a line of its own.
    void Interrupt();

    bool enabled() const { return enabled_; }

private:
    void Print(int percent, std::int64_t bytes);

    std::FILE* out_;
    bool enabled_;
    bool open_ = false;
    int k_ = 0, n_ = 0, lastPercent_ = -1;
    std::int64_t expectedBytes_ = 0;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace tessaro::cli
