// The progress of a run over one or more sources, counted over the whole run, for the window's
// progress and tessaro-split's progress line alike: which part is being written of how many, the
// bytes written of the total, and the time left at the rate so far. Parts are numbered as the
// files are: part k of a source is the run's part first + k + 1, first counting the parts of the
// sources before it (skipped ones too, as they keep their numbers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace split {

class RunProgress {
public:
    // A source of the run, in the order they are split: its parts as numbered (0 to parts - 1)
    // and the bytes they are to take (as planned, or estimated). Returns its index.
    std::size_t AddSource(int parts, std::uint64_t bytes);

    // Part k of source `source` begins; expected: its bytes as far as they are known.
    void BeginPart(std::size_t source, int k, std::uint64_t expected);
    // The part begun last is at percent (0..100) of its bytes.
    void Update(int percent);
    // Part k of source is done (it may end after the next part began): written is what it took
    // on the disk, 0 when it was not written (kept, failed), which takes its bytes off the total.
    void EndPart(std::size_t source, int k, std::uint64_t written);

    int part() const { return part_; }  // the run's number of the part begun last, from 1
    int parts() const;                  // the run's parts
    std::uint64_t bytesDone() const;    // of the parts done, and of those in hand their share
    std::uint64_t totalBytes() const;
    // The seconds left at the rate so far, elapsed seconds after the run began; nullopt before
    // anything was written.
    std::optional<double> SecondsLeft(double elapsed) const;

private:
    struct Source {
        int first = 0;  // the parts of the sources before it
        int parts = 0;
    };
    struct InHand {
        std::uint64_t expected = 0;
        int percent = 0;
    };
    std::vector<Source> sources_;
    std::map<std::pair<std::size_t, int>, InHand> inHand_;
    std::pair<std::size_t, int> last_{0, -1};
    int part_ = 0;
    std::uint64_t total_ = 0;  // every source's bytes, each part's corrected once it is done
    std::uint64_t done_ = 0;   // the bytes of the parts done
};

}  // namespace split
