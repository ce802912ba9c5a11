// The progress line of tessaro-split on a terminal, counted over the whole run (every source):
// "part k of n, FILE: P%, X.X of Y.Y MB, R.R MB/s, h:mm:ss left", with "(from SOURCE)" after the
// file where several sources are split. It is rewritten in place while a part is saved and ended
// with a line break when the part's bytes are written. Silent when its stream is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "split/run_progress.h"

namespace tessaro::cli {

class ProgressLine {
public:
    explicit ProgressLine(std::FILE* out);

    // The run's sources, each with its parts and the bytes they are to take, before the first
    // part begins; returns the source's index for Begin and Done.
    std::size_t AddSource(int parts, std::uint64_t bytes);
    // Part k of source begins: file is its output path, sourceName the source's, shown when not
    // empty; expectedBytes its estimated size.
    void Begin(std::size_t source, int k, const std::string& file, const std::string& sourceName,
               std::int64_t expectedBytes);
    void Update(int percent);
    // The part begun last is done: writtenBytes (the file's real size) gives the line its last
    // figures, -1 when nothing was written; the line ends.
    void End(std::int64_t writtenBytes);
    // What became of part k of source, perhaps after the next part began: the bytes it took, 0
    // when it was not written.
    void Done(std::size_t source, int k, std::int64_t writtenBytes);
    // Ends an open line so that a message starts on a line of its own.
    void Interrupt();

    bool enabled() const { return enabled_; }

private:
    void Print(int percent);

    std::FILE* out_;
    bool enabled_;
    bool open_ = false;
    int lastPercent_ = -1;
    std::string file_, sourceName_;
    split::RunProgress run_;
    std::optional<std::chrono::steady_clock::time_point> started_;
};

}  // namespace tessaro::cli
