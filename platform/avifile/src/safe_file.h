// A new file that appears at its final path only when it is complete. It is written under a
// temporary name in the target's folder (".<name>.<pid>.tessaro-tmp", never the final name, so
// that leftovers of a killed process can be recognised), flushed to the disk and renamed over
// the target by commit(). Until then the target, if it exists, is untouched; a SafeFile destroyed
// without a successful commit removes its temporary, and Create removes the temporaries that
// killed saves to the same name left behind.
#pragma once

#include <string>

#include "error.h"

namespace avifile {

// Why a SafeFile operation failed: the file could not be made, or its bytes could not be kept.
enum class SafeFileFailure { Create, Write };

class SafeFile {
public:
    static constexpr const char* kTempSuffix = ".tessaro-tmp";

    // Creates the temporary for `finalPath`. Fails when the folder does not exist, is not
    // writable, or the final path names a folder.
    static Result<SafeFile> Create(const std::string& finalPath);

    SafeFile(SafeFile&& other) noexcept;
    SafeFile& operator=(SafeFile&&) = delete;
    SafeFile(const SafeFile&) = delete;
    ~SafeFile();

    int fd() const { return fd_; }
    const std::string& tempPath() const { return tempPath_; }

    // fsync, close, rename over the final path, fsync the folder. On failure the temporary is
    // removed and the final path keeps what it held.
    Result<Ok> commit(SafeFileFailure* kind);
    // Removes the temporary now.
    void discard();

private:
    SafeFile(int fd, std::string tempPath, std::string finalPath, std::string folder)
        : fd_(fd),
          tempPath_(std::move(tempPath)),
          finalPath_(std::move(finalPath)),
          folder_(std::move(folder)) {}

    int fd_ = -1;
    std::string tempPath_;
    std::string finalPath_;
    std::string folder_;
};

}  // namespace avifile
