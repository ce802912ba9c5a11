// A filesystem image of a given type (xfs, btrfs) mounted over a loop device, for tests that need
// a filesystem whose files share extents: parts written there share the source's blocks, so that
// a test of many gigabytes of output costs little disk. Needs root, the filesystem's mkfs and
// loop devices; the image is mounted in a mount namespace of the test process's own, so that it
// goes away with the process whatever happens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

// Why this process cannot mount an image of `type` in a mount namespace of its own; empty when
// it can (and now has that namespace).
std::string WhyNoLoopMount(const std::string& type);

// An image of `type` and `bytes` (a sparse file at `image`) mounted at `mountPoint` until
// destroyed. XFS is made with reflink, so that its files can share extents.
class LoopMount {
public:
    LoopMount(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
              const std::string& type, std::uint64_t bytes);
    ~LoopMount();
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    // Why the image is not mounted; empty when it is.
    const std::string& problem() const { return problem_; }

private:
    std::filesystem::path mountPoint_;
    std::string problem_;
    bool mounted_ = false;
};

}  // namespace testsupport
