// The check of an index against the chunk headers it names, run on a thread of its own while the
// file is already in use. A split reads every byte of its source anyway: checking the headers
// first and copying after would read a file that is not in memory twice over the disk's time,
// where checking while the copy goes on reads it once. Whatever rests on the index waits for
// the verdict before anything is put in place or said: a save before its file gets its name
// (save_api.cpp), the caller before it shows or asks anything.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "avifile/vfw.h"
#include "byte_source.h"
#include "riff_reader.h"

namespace avifile {

class HeaderCheck {
public:
    // Starts checking that each of `entries` (in any order) names the chunk at its header
    // (IndexEntryHolds, none beyond `end`). Checks before returning where every header is in
    // memory already, or without a thread to be had.
    static std::shared_ptr<HeaderCheck> Start(std::shared_ptr<const ByteSource> source,
                                              std::vector<IndexedChunk> entries, std::uint64_t end);
    // Stops a check still going (its verdict is then that the index does not hold) and waits
    // for its thread.
    ~HeaderCheck();
    HeaderCheck(const HeaderCheck&) = delete;
    HeaderCheck& operator=(const HeaderCheck&) = delete;

    // Waits for the verdict: true when every entry holds exactly as indexed (the header states
    // the entry's size too), false when any does not, or its header could not be read. An index
    // that holds only with a restated size is no verdict of this check's to give: false, so that
    // the file is opened again with the check done first, which decides.
    bool holds() const;
    // Whether the verdict is in, without waiting.
    bool done() const;

private:
    HeaderCheck() = default;
    void run(const ByteSource& source, const std::vector<IndexedChunk>& entries, std::uint64_t end);

    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable doneChanged_;
    bool done_ = false;
    bool holds_ = false;
    std::thread worker_;
};

using HeaderChecks = std::vector<std::shared_ptr<const HeaderCheck>>;

// The checks still going or done for the files that the streams' contents come from, each once;
// none for files checked when they were opened.
HeaderChecks ChecksBehind(int count, const PAVISTREAM* streams);

// Waits for every one of the checks: true when each holds (and for none).
bool HeadersHold(const HeaderChecks& checks);

}  // namespace avifile
