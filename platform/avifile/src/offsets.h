// The three bases AVI offsets are counted from, as distinct types so that they cannot be mixed:
// an absolute file offset; an idx1 offset, relative to the "movi" fourcc of the first movi list
// (or, in some files, absolute: see idx1_index); and an ix## entry offset, relative to the
// standard index's qwBaseOffset. Each converts to an absolute offset only through a function
// that names its base and refuses overflow.
#pragma once

#include <cstdint>
#include <optional>

namespace avifile {

struct FileOffset {
    std::uint64_t value = 0;
    friend auto operator<=>(FileOffset, FileOffset) = default;
};

// dwChunkOffset of an idx1 entry counted from the "movi" fourcc.
struct MoviRelativeOffset {
    std::uint32_t value = 0;
};

// dwOffset of an ix## entry counted from qwBaseOffset.
struct BaseRelativeOffset {
    std::uint32_t value = 0;
};

inline std::optional<FileOffset> Checked(std::uint64_t base, std::uint64_t delta) {
    if (delta > UINT64_MAX - base) return std::nullopt;
    return FileOffset{base + delta};
}

inline std::optional<FileOffset> Resolve(MoviRelativeOffset o, FileOffset moviFourcc) {
    return Checked(moviFourcc.value, o.value);
}

inline std::optional<FileOffset> Resolve(BaseRelativeOffset o, std::uint64_t qwBaseOffset) {
    return Checked(qwBaseOffset, o.value);
}

}  // namespace avifile
