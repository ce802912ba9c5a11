/*
 * Keeps a byte total, a count of bytes finished and a map of the parts being written. AddSource
 * must run for each source first, since BeginPart takes its numbering from there; Update then
 * moves the newest part, and EndPart swaps that part's estimate for its real size.
 */
#include "split/run_progress.h"

namespace split {

std::size_t RunProgress::AddSource(int parts, std::uint64_t bytes) {
    Source source;
    source.first = sources_.empty() ? 0 : sources_.back().first + sources_.back().parts;
    source.parts = parts > 0 ? parts : 0;
    sources_.push_back(source);
    total_ += bytes;
    return sources_.size() - 1;
}

void RunProgress::BeginPart(std::size_t source, int k, std::uint64_t expected) {
    const int first = source < sources_.size() ? sources_[source].first : 0;
    part_ = first + k + 1;
    last_ = {source, k};
    inHand_[last_] = InHand{expected, 0};
}

void RunProgress::Update(int percent) {
    const auto at = inHand_.find(last_);
    // Once the part begun last has ended, its entry is gone and a late percentage is dropped.
    if (at == inHand_.end()) return;
    at->second.percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

void RunProgress::EndPart(std::size_t source, int k, std::uint64_t written) {
    const auto at = inHand_.find({source, k});
    const std::uint64_t expected = at == inHand_.end() ? 0 : at->second.expected;
    if (at != inHand_.end()) inHand_.erase(at);
    // The estimate gives way to the real size.
    total_ = total_ >= expected ? total_ - expected : 0;
    total_ += written;
    done_ += written;
}

int RunProgress::parts() const {
    return sources_.empty() ? 0 : sources_.back().first + sources_.back().parts;
}

std::uint64_t RunProgress::bytesDone() const {
    std::uint64_t bytes = done_;
    for (const auto& [key, part] : inHand_) bytes += part.expected * part.percent / 100;
    return bytes;
}

std::uint64_t RunProgress::totalBytes() const {
    // The total never falls below the bytes done, which keeps the unsigned subtraction in
    // SecondsLeft from wrapping when parts outgrow their estimates.
    return total_ > bytesDone() ? total_ : bytesDone();
}

std::optional<double> RunProgress::SecondsLeft(double elapsed) const {
    const std::uint64_t done = bytesDone();
    if (done == 0 || elapsed <= 0) return std::nullopt;
    const double rate = static_cast<double>(done) / elapsed;
    return static_cast<double>(totalBytes() - done) / rate;
}

}  // namespace split
