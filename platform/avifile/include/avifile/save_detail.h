// What a save did beyond its result code, and what the caller wants of it beyond the streams:
// whether it may replace a file at the path, and whom to ask when one appears meanwhile. The
// caller turns the detail into a message that names the file and the cause.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "avifile/vfw.h"

namespace avifile {

// Which side a failed save concerns.
enum class SaveProblem {
    None,
    Source,           // reading a source file failed
    Output,           // creating, writing, flushing or publishing the new file failed
    FolderMoved,      // the output folder was moved or removed while the file was written
    OutputIsSource,   // the path names a file that the streams read from
    NoData,           // the streams hold no sample at all: nothing worth a file
    Cancelled,        // the progress callback asked to stop
    IndexDidNotHold,  // a source opened with its headers checked meanwhile failed the check
    Other,            // arguments, options, memory, the library itself
};

class PendingSave;

struct SaveDetail {
    // In: whether the save may replace what exists at the path. When false the new file is
    // published only where nothing exists; if something appeared there meanwhile,
    // `replaceAppeared` decides (true: replace it), and without it the existing file is kept.
    bool mayReplace = true;
    std::function<bool()> replaceAppeared;
    // In: whether a new file is flushed to the disk, and its name made durable, before the save
    // returns. When false a file that replaces another is still flushed before it takes the
    // other's place, so no existing file is ever at risk; a new one is left to the system's
    // writeback, and a power failure soon after the save may leave it empty or missing.
    bool flushNewFiles = true;
    // In: whether the save may end before its file is put in place. When true, a save whose
    // bytes are all written returns AVIERR_OK with `pending` set, and the file waits under its
    // temporary name for what the caller does with `pending`; the other fields of the detail
    // are filled in by PendingSave::finish.
    bool finishLater = false;

    // Out.
    SaveProblem problem = SaveProblem::None;
    std::string file;   // the file or folder concerned: the output, its folder, or a source
    int sysErrno = 0;   // errno of a system call that failed; 0 when none did
    std::string what;   // the library's own sentence about the failure
    bool kept = false;  // nothing was published: a file that appeared meanwhile was kept
    std::unique_ptr<PendingSave> pending;  // with finishLater: the file's last step
};

// The last step of a save asked to end later (SaveDetail::finishLater): its file is complete
// under its temporary name, and gets the final name only through this. start() flushes,
// closes and renames it on a thread of its own, as a save that ends at once would, so that the
// caller can write the next file meanwhile; finish() waits for that (starting it first when it
// was not started) and gives the save's result, filling in `detail` as such a save would have.
// A file that appeared at the path meanwhile is replaced only when detail->replaceAppeared
// agrees, asked on the caller's thread (and never when it is a source). discard() removes a
// file that was not started. Destroyed unfinished, it waits for its thread, or removes the file
// that was never started.
class PendingSave {
public:
    struct State;
    explicit PendingSave(std::unique_ptr<State> state);
    ~PendingSave();
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;

    void start();
    HRESULT finish(SaveDetail* detail);
    void discard();
    // The path the file is to get.
    const std::string& path() const;

private:
    std::unique_ptr<State> state_;
};

// How a path relates to the files that streams read from, before anything is written there.
enum class SourceRelation {
    None,      // another file, a symbolic link (which a save replaces as a link), or nothing
    IsSource,  // the path is a source file itself: writing there would destroy it
    OtherNameOfSource,  // a hard link to a source: a save replaces the link, the source stays
};
// sourcePath, when not null, receives the source's path as the system resolves it.
SourceRelation RelationToSources(const std::string& path, int count, const PAVISTREAM* streams,
                                 std::string* sourcePath);

}  // namespace avifile
