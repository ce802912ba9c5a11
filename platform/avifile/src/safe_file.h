// A new file that appears at its final path only when it is complete. Where the folder's file
// system allows it (ext4, XFS, btrfs, tmpfs), it is written as an unnamed file of the folder
// (O_TMPFILE) and given its name by commit() only once it is complete, so that a process killed
// at any moment leaves nothing behind. Elsewhere it is written under a temporary name in the
// target's folder (".<name>.<pid>.tessaro-tmp", never the final name, so that leftovers of a
// killed process can be recognised; a name too long for that has its stem shortened and a hash of
// the whole name put in) and renamed over the target by commit(). Either way it is flushed to the
// disk before it takes a name, and until then the target, if it exists, is untouched; a SafeFile
// destroyed without a successful commit removes its temporary, and Create removes the named
// temporaries that killed saves to the same name left behind.
//
// The folder is held open from Create to the end, and the temporary is made, named, renamed and
// removed through that descriptor: a folder moved or removed meanwhile is noticed at commit and
// its temporary is removed where it now is.
#pragma once

#include <string>

#include "error.h"

namespace avifile {

// Why a SafeFile operation failed.
enum class SafeFileFailure {
    Create,        // the file could not be made or put in place
    Write,         // its bytes could not be kept (flush, close)
    FolderMoved,   // the folder is no longer at its path
    TargetExists,  // commit(NoReplace) found something at the final path; still committable
};

// Where the file is written until it is complete.
enum class Temporary {
    UnnamedWherePossible,  // an unnamed file where the file system allows it, else a named one
    Named,                 // always the named temporary
};

// What commit does with something that exists at the final path.
enum class Publish { Replace, NoReplace };

// What commit makes sure of before it returns.
enum class Flush {
    // The file's bytes are on the disk before it gets its name, and the name is on the disk
    // before commit returns: both survive a power failure.
    Always,
    // Only a file that replaces another is flushed, before it takes the other's place, so that
    // no existing file is ever lost; a new file, and its name, are left to the system's own
    // writeback, and a power failure soon after may leave it empty or missing.
    WhenReplacing,
};

class SafeFile {
public:
    static constexpr const char* kTempSuffix = ".tessaro-tmp";

    // Creates the temporary for `finalPath`. Fails when the folder does not exist, is not
    // writable, or the final path names a folder.
    static Result<SafeFile> Create(const std::string& finalPath,
                                   Temporary temporary = Temporary::UnnamedWherePossible);

    SafeFile(SafeFile&& other) noexcept;
    SafeFile& operator=(SafeFile&&) = delete;
    SafeFile(const SafeFile&) = delete;
    ~SafeFile();

    int fd() const { return fd_; }
    // The named temporary's path; empty for an unnamed one, and once committed or discarded.
    const std::string& tempPath() const { return tempPath_; }
    // Whether the file is unnamed until its commit.
    bool unnamed() const { return unnamed_; }
    // Whether the file still waits for its commit: neither committed nor discarded.
    bool waiting() const { return unnamed_ ? fd_ >= 0 : !tempName_.empty(); }
    const std::string& folder() const { return folder_; }

    // fsync, close, rename over the final path, fsync the folder (an unnamed file: fsync, link
    // at the final path, or where something is to be replaced at a temporary name that is then
    // renamed over it, close, fsync the folder); with Flush::WhenReplacing the
    // fsyncs are left out unless the rename replaces a file, whose replacement is then synced
    // before the rename. A file that is replaced gives the new one its permissions, and its
    // owner and group where the process may set them. With Publish::NoReplace nothing at the
    // final path is ever replaced: finding something there fails with TargetExists and leaves
    // the temporary in place, so that commit can be called again (with Replace) or the file
    // discarded. On any other failure the temporary is removed and the final path keeps what it
    // held.
    Result<Ok> commit(SafeFileFailure* kind, Publish publish = Publish::Replace,
                      Flush flush = Flush::Always);
    // Removes the temporary now.
    void discard();
    // Whether something stood at the final path when the temporary was made: a commit then
    // most likely replaces it.
    bool replacesAtCreate() const { return replacesAtCreate_; }

    // The temporary's name in the folder for a final name, for `pid` and attempt number.
    static std::string TempName(const std::string& finalName, long pid, int attempt, long nameMax);

private:
    SafeFile(int fd, int dirFd, std::string tempName, std::string tempPath, std::string finalPath,
             std::string finalName, std::string folder, bool replacesAtCreate, bool unnamed)
        : fd_(fd),
          dirFd_(dirFd),
          replacesAtCreate_(replacesAtCreate),
          unnamed_(unnamed),
          tempName_(std::move(tempName)),
          tempPath_(std::move(tempPath)),
          finalPath_(std::move(finalPath)),
          finalName_(std::move(finalName)),
          folder_(std::move(folder)) {}

    // Whether the folder is still at its path.
    bool folderInPlace() const;
    Result<Ok> publish(SafeFileFailure* kind, Publish how, bool syncFolder);
    // publish for an unnamed file, whose descriptor is still open.
    Result<Ok> publishUnnamed(SafeFileFailure* kind, Publish how, bool syncFolder);
    // Gives the unnamed file the name `name` in the folder; false with errno set when it can't.
    bool linkUnnamedAs(const std::string& name) const;
    void syncFolder() const;
    // fsync of the open file, named `shown` in an error; on failure the file is discarded.
    Result<Ok> syncOpen(const std::string& shown);
    // fsync of the closed temporary, through a descriptor of its own.
    Result<Ok> syncClosed();

    int fd_ = -1;
    int dirFd_ = -1;
    bool replacesAtCreate_ = false;
    bool unnamed_ = false;  // an O_TMPFILE file until its commit gives it a name
    bool closed_ = false;   // closed without an error; the temporary waits for its rename
    bool synced_ = false;   // its bytes are on the disk
    std::string tempName_;
    std::string tempPath_;
    std::string finalPath_;
    std::string finalName_;
    std::string folder_;
};

}  // namespace avifile
