#include "header_check.h"

#include <algorithm>

#include "avifile/test_seams.h"
#include "byte_sink.h"
#include "objects.h"
#include "signal_free_thread.h"

namespace avifile {

namespace {

// The bytes of another source that fail every read once `stop` is set, so that a check no one
// waits for any more ends at its next read.
class StoppableSource final : public ByteSource {
public:
    StoppableSource(const ByteSource& base, const std::atomic<bool>& stop)
        : base_(base), stop_(stop) {}
    std::uint64_t size() const override { return base_.size(); }
    Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        if (stop_.load(std::memory_order_relaxed)) {
            return Error{ErrorCategory::Cancelled, offset, "the check was stopped"};
        }
        return base_.readAt(offset, buffer);
    }
    int fd() const override { return base_.fd(); }
    bool readAtIfCached(std::uint64_t offset, std::span<std::byte> buffer) const override {
        return !stop_.load(std::memory_order_relaxed) && base_.readAtIfCached(offset, buffer);
    }
    void willNeed(std::uint64_t offset, std::uint64_t length) const override {
        base_.willNeed(offset, length);
    }

private:
    const ByteSource& base_;
    const std::atomic<bool>& stop_;
};

// The bytes of another source as far as they are in memory: a read that would wait for the disk
// fails instead, and says so in `waited`.
class InMemorySource final : public ByteSource {
public:
    explicit InMemorySource(const ByteSource& base) : base_(base) {}
    std::uint64_t size() const override { return base_.size(); }
    Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        if (readAtIfCached(offset, buffer)) return OkStatus();
        return Error{ErrorCategory::Io, offset, "not in memory"};
    }
    bool readAtIfCached(std::uint64_t offset, std::span<std::byte> buffer) const override {
        if (base_.readAtIfCached(offset, buffer)) return true;
        waited = true;
        return false;
    }
    mutable bool waited = false;

private:
    const ByteSource& base_;
};

// The verdict of a check that ended with `failed`: every entry held, none with another size.
bool Verdict(const Result<std::size_t>& failed, const std::vector<IndexedChunk>& entries,
             const std::vector<std::size_t>& restated) {
    return failed.ok() && *failed == entries.size() && restated.empty();
}

}  // namespace

std::shared_ptr<HeaderCheck> HeaderCheck::Start(std::shared_ptr<const ByteSource> source,
                                                std::vector<IndexedChunk> entries,
                                                std::uint64_t end) {
    std::shared_ptr<HeaderCheck> check(new HeaderCheck);
    // In file order, the headers are read in one pass over the file, as a copy reads it.
    std::sort(entries.begin(), entries.end(),
              [](const IndexedChunk& a, const IndexedChunk& b) { return a.header < b.header; });
    // A file in memory is checked here and now, as fast as the thread would, and its verdict is
    // in before anything is written; only one that has to be read from the disk is checked
    // meanwhile.
    if (!testing::HeaderChecksOnTheirThread()) {
        const InMemorySource inMemory(*source);
        std::vector<std::size_t> restated;
        const Result<std::size_t> failed = FirstEntryThatFails(inMemory, entries, end, &restated);
        if (!inMemory.waited) {
            check->done_ = true;
            check->holds_ = Verdict(failed, entries, restated);
            return check;
        }
    }
    auto list = std::make_shared<std::vector<IndexedChunk>>(std::move(entries));
    HeaderCheck* self = check.get();
    check->worker_ =
        SignalFreeThread([self, source, list, end] { self->run(*source, *list, end); });
    // Without a thread to be had, the check is made here.
    if (!check->worker_.joinable()) check->run(*source, *list, end);
    return check;
}

HeaderCheck::~HeaderCheck() {
    stop_.store(true, std::memory_order_relaxed);
    if (worker_.joinable()) worker_.join();
}

void HeaderCheck::run(const ByteSource& source, const std::vector<IndexedChunk>& entries,
                      std::uint64_t end) {
    const StoppableSource stoppable(source, stop_);
    std::vector<std::size_t> restated;
    bool holds = false;
    try {
        // Where every copy reads the bytes (no shared blocks), the check reads them all first,
        // in long reads one after another, and the copy finds them in memory behind it.
        const bool readsAll = source.fd() >= 0 && !MayShareBlocks(source.fd());
        const Result<std::size_t> failed =
            FirstEntryThatFails(stoppable, entries, end, &restated, readsAll);
        holds = Verdict(failed, entries, restated);
    } catch (const std::bad_alloc&) {
        holds = false;
    }
    testing::HeaderCheckVerdictReady();
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        holds_ = holds;
    }
    doneChanged_.notify_all();
}

bool HeaderCheck::holds() const {
    std::unique_lock lock(mutex_);
    doneChanged_.wait(lock, [this] { return done_; });
    return holds_;
}

bool HeaderCheck::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

HeaderChecks ChecksBehind(int count, const PAVISTREAM* streams) {
    HeaderChecks checks;
    for (int i = 0; i < count; ++i) {
        if (!streams || !streams[i] || !streams[i]->content) continue;
        for (const StreamSpan& span : streams[i]->content->spans) {
            if (span.source && span.source->headerCheck &&
                std::find(checks.begin(), checks.end(), span.source->headerCheck) == checks.end()) {
                checks.push_back(span.source->headerCheck);
            }
        }
    }
    return checks;
}

bool HeadersHold(const HeaderChecks& checks) {
    return std::all_of(checks.begin(), checks.end(),
                       [](const auto& check) { return !check || check->holds(); });
}

}  // namespace avifile
