// AVISaveVA / AVISaveVW: the flat face of a save. Checks the arguments and options, lays the file
// out, writes it under a temporary name and puts it in place, and turns what went wrong into the
// platform's result code.

#include <limits.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "avi_writer.h"
#include "avifile/save_detail.h"
#include "avifile/save_size.h"
#include "avifile/test_seams.h"
#include "avifile/vfw.h"
#include "byte_sink.h"
#include "header_check.h"
#include "hresult.h"
#include "objects.h"
#include "safe_file.h"
#include "segment_layout.h"
#include "signal_free_thread.h"

namespace avifile {

namespace {

// An options record asks for nothing but a copy when it is not marked valid, or when it names no
// compressor (or the stream's own) and no format other than the stream's own.
HRESULT CheckOptions(const StreamContent& content, const AVICOMPRESSOPTIONS* options) {
    if (!options || !(options->dwFlags & AVICOMPRESSF_VALID)) return AVIERR_OK;
    if (options->fccHandler != 0 && options->fccHandler != content.info.fccHandler) {
        return AVIERR_NOCOMPRESSOR;
    }
    if (options->lpFormat) {
        if (options->cbFormat != content.format.size() ||
            (options->cbFormat != 0 &&
             std::memcmp(options->lpFormat, content.format.data(), options->cbFormat) != 0)) {
            return AVIERR_BADFORMAT;
        }
    }
    return AVIERR_OK;
}

// Errors of writing: an I/O error on the source side is a read failure, and bytes that differ
// from the layout are the library's own fault.
HRESULT WriteFailure(const Error& e, IoSide side) {
    switch (e.category) {
        case ErrorCategory::Io:
            return side == IoSide::Source ? AVIERR_FILEREAD : AVIERR_FILEWRITE;
        case ErrorCategory::Malformed:
        case ErrorCategory::Unsupported:
            return AVIERR_INTERNAL;
        default:
            return ToHresult(e);
    }
}

using Sources = std::vector<std::shared_ptr<const ByteSource>>;

// The source files the streams read from, each once.
Sources SourcesOf(int count, const PAVISTREAM* streams) {
    Sources sources;
    for (int i = 0; i < count; ++i) {
        if (!streams || !streams[i] || !streams[i]->content) continue;
        for (const StreamSpan& span : streams[i]->content->spans) {
            if (!span.source || !span.source->file) continue;
            if (std::find(sources.begin(), sources.end(), span.source->file) == sources.end()) {
                sources.push_back(span.source->file);
            }
        }
    }
    return sources;
}

// The path of an open file as the system resolves it; empty when it cannot tell.
std::string OpenFilePath(int fd) {
    char buffer[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// path with its folder resolved and its last part as it stands (a link there is not followed).
std::string ResolvedEntry(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char buffer[PATH_MAX + 1];
    if (!::realpath(folder.c_str(), buffer)) return {};
    std::string resolved(buffer);
    if (resolved.empty() || resolved.back() != '/') resolved += '/';
    return resolved + name;
}

// How path relates to the source files, as RelationToSources says.
SourceRelation RelationTo(const std::string& path, const Sources& sources,
                          std::string* sourcePath) {
    struct stat out {};
    if (::lstat(path.c_str(), &out) != 0 || S_ISLNK(out.st_mode)) return SourceRelation::None;
    for (const std::shared_ptr<const ByteSource>& source : sources) {
        struct stat in {};
        if (source->fd() < 0 || ::fstat(source->fd(), &in) != 0) continue;
        if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) continue;
        const std::string opened = OpenFilePath(source->fd());
        if (sourcePath) *sourcePath = opened.empty() ? path : opened;
        // Replacing a name removes that name only: the source survives when it has another one,
        // and it is not the name by which it was opened.
        const bool sameName = opened.empty() || opened == ResolvedEntry(path);
        return sameName || out.st_nlink <= 1 ? SourceRelation::IsSource
                                             : SourceRelation::OtherNameOfSource;
    }
    return SourceRelation::None;
}

// The block size runs of source bytes are aligned to in the output: st_blksize, a power of two
// kept between 4 KiB, the smallest block of the filesystems that share extents, and 64 KiB. What
// a filesystem reports beyond that is a preferred transfer size (NFS's wsize, XFS's largeio),
// not its block, and aligning to it would pad each run by as much again for nothing; 64 KiB
// still covers the largest blocks in use (XFS and btrfs on 64 KiB pages, ReFS clusters behind
// SMB).
std::uint32_t BlockSizeFrom(const struct stat& st) {
    constexpr std::uint32_t kMin = 4096;
    constexpr std::uint32_t kMax = 64 * 1024;
    if (st.st_blksize <= kMin) return kMin;
    std::uint32_t block = kMin;
    while (block < kMax && block * 2 <= static_cast<std::uint64_t>(st.st_blksize)) block *= 2;
    return block;
}

// Whether a file on the filesystem of `fs` can share its blocks with the sources: the filesystem
// shares extents (XFS, btrfs) and every source lies on the same device. Where the filesystem is
// a server's (NFS, SMB, FUSE), what it shares cannot be told from here, and nothing is aligned
// for it.
bool SharesExtents(const struct statfs& fs, const struct stat& st, const Sources& sources) {
    if (fs.f_type != XFS_SUPER_MAGIC && fs.f_type != BTRFS_SUPER_MAGIC) return false;
    for (const std::shared_ptr<const ByteSource>& source : sources) {
        struct stat in {};
        if (source->fd() < 0 || ::fstat(source->fd(), &in) != 0 || in.st_dev != st.st_dev) {
            return false;
        }
    }
    return !sources.empty();
}

// The limits of a file on the filesystem that st and fs describe; null when they are not known.
LayoutLimits LimitsFrom(const struct stat* st, const struct statfs* fs, const Sources& sources) {
    LayoutLimits limits;
    if (st) limits.blockSize = BlockSizeFrom(*st);
    limits.sharedExtents = st && fs && SharesExtents(*fs, *st, sources);
    return limits;
}

// The limits of a file written to `fd`.
LayoutLimits LimitsOf(int fd, const Sources& sources) {
    struct stat st {};
    struct statfs fs {};
    const bool stated = ::fstat(fd, &st) == 0;
    const bool typed = ::fstatfs(fd, &fs) == 0;
    return LimitsFrom(stated ? &st : nullptr, typed ? &fs : nullptr, sources);
}

// The limits of a file created beside path: its folder's (every filesystem in use reports the
// same st_blksize and device for a folder and the files in it).
LayoutLimits LimitsBeside(const std::string& path, const Sources& sources) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st {};
    struct statfs fs {};
    const bool stated = ::stat(folder.c_str(), &st) == 0;
    const bool typed = ::statfs(folder.c_str(), &fs) == 0;
    return LimitsFrom(stated ? &st : nullptr, typed ? &fs : nullptr, sources);
}

// The streams' contents, each checked against its options; AVIERR_NODATA when they hold no
// sample at all.
HRESULT ContentsOf(int count, PAVISTREAM* streams, AVICOMPRESSOPTIONS** options,
                   std::vector<const StreamContent*>* contents) {
    if (count <= 0 || !streams) return AVIERR_BADPARAM;
    std::int64_t samples = 0;
    for (int i = 0; i < count; ++i) {
        if (!streams[i] || !streams[i]->content) return AVIERR_BADPARAM;
        contents->push_back(streams[i]->content.get());
        samples += contents->back()->length();
        if (HRESULT hr = CheckOptions(*contents->back(), options ? options[i] : nullptr); hr != 0) {
            return hr;
        }
    }
    return samples == 0 ? AVIERR_NODATA : AVIERR_OK;
}

void Describe(SaveDetail* detail, SaveProblem problem, const std::string& file, const Error& e) {
    if (!detail) return;
    detail->problem = problem;
    detail->file = file;
    detail->sysErrno = e.sysErrno;
    detail->what = e.what;
}

}  // namespace

// A save's file waiting for its last step, and the thread that takes it.
struct PendingSave::State {
    State(SafeFile f, std::string p, Publish h, Flush fl, Sources s, HeaderChecks c)
        : file(std::move(f)),
          path(std::move(p)),
          how(h),
          flush(fl),
          sources(std::move(s)),
          checks(std::move(c)) {}

    SafeFile file;
    std::string path;
    Publish how;
    Flush flush;
    Sources sources;           // held open, for the look at what appeared at the path meanwhile
    HeaderChecks checks;       // of the sources' headers, waited for before the file gets its name
    bool indexFailed = false;  // a check did not hold: the file was not put in place
    std::thread worker;
    bool started = false;
    SafeFileFailure kind = SafeFileFailure::Write;
    std::optional<Result<Ok>> result;  // the commit's, once it ran
};

namespace {

// The end of a save whose file was committed with result `s`: a file that appeared at the path
// while it was written is replaced only when the caller now agrees (and never when it is a
// source), and a failure is described for the caller.
HRESULT Committed(SafeFile& file, Result<Ok> s, SafeFileFailure kind, const std::string& path,
                  const Sources& sources, Flush flush, SaveDetail* detail) {
    if (!s && kind == SafeFileFailure::TargetExists) {
        if (detail && detail->replaceAppeared && detail->replaceAppeared() &&
            RelationTo(path, sources, nullptr) != SourceRelation::IsSource) {
            s = file.commit(&kind, Publish::Replace, flush);
        } else {
            file.discard();
            if (detail) {
                detail->problem = SaveProblem::None;
                detail->kept = true;
            }
            return AVIERR_OK;
        }
    }
    if (!s) {
        switch (kind) {
            case SafeFileFailure::FolderMoved:
                Describe(detail, SaveProblem::FolderMoved, file.folder(), s.error());
                return AVIERR_FILEOPEN;
            case SafeFileFailure::Create:
            case SafeFileFailure::TargetExists:
                Describe(detail, SaveProblem::Output, path, s.error());
                return AVIERR_FILEOPEN;
            case SafeFileFailure::Write:
                break;
        }
        Describe(detail, SaveProblem::Output, path, s.error());
        return AVIERR_FILEWRITE;
    }
    if (detail) detail->problem = SaveProblem::None;
    return AVIERR_OK;
}

// The end of a save whose file was not put in place because a source's headers did not hold.
HRESULT IndexDidNotHold(SafeFile& file, SaveDetail* detail) {
    file.discard();
    Describe(detail, SaveProblem::IndexDidNotHold, {},
             Error{ErrorCategory::Malformed, 0,
                   "the source's index does not match its chunks; the file must be opened again"});
    return AVIERR_FILEREAD;
}

HRESULT Save(const std::string& path, AVISAVECALLBACK callback, int count, PAVISTREAM* streams,
             AVICOMPRESSOPTIONS** options, SaveDetail* detail) {
    if (detail) {
        detail->problem = SaveProblem::Other;
        detail->kept = false;
        detail->file = path;
    }
    if (path.empty()) return AVIERR_BADPARAM;
    std::vector<const StreamContent*> contents;
    const HRESULT checked = ContentsOf(count, streams, options, &contents);
    // A file of headers alone would look like a part and play as nothing.
    if (checked == AVIERR_NODATA) {
        Describe(detail, SaveProblem::NoData, path,
                 Error{ErrorCategory::BadArgument, 0, "the streams hold no sample"});
        return AVIERR_NODATA;
    }
    if (checked != AVIERR_OK) return checked;
    std::string sourcePath;
    if (RelationToSources(path, count, streams, &sourcePath) == SourceRelation::IsSource) {
        Describe(detail, SaveProblem::OutputIsSource, sourcePath,
                 Error{ErrorCategory::BadArgument, 0, path + " is the source file " + sourcePath});
        return AVIERR_FILEOPEN;
    }
    Result<SafeFile> file = SafeFile::Create(path);
    if (!file) {
        Describe(detail, SaveProblem::Output, path, file.error());
        return file.error().category == ErrorCategory::BadArgument ? AVIERR_BADPARAM
                                                                   : AVIERR_FILEOPEN;
    }
    // Laid out once the file exists, for its filesystem; a file that cannot be laid out leaves
    // nothing behind (the temporary goes with `file`).
    Result<SegmentLayout> layout =
        LayOutSegment(contents, LimitsOf(file->fd(), SourcesOf(count, streams)));
    if (!layout) {
        Describe(detail, SaveProblem::Other, path, layout.error());
        return ToHresult(layout.error());
    }
    // No fallocate: on ext4 the unwritten extents it makes cost more at writeback, up to half
    // again the time of a save, than the early full-disk notice is worth; a full disk is found
    // by the writes and leaves nothing behind either way.
    ProgressFn progress;
    if (callback) progress = [callback](int percent) { return callback(percent) == 0; };
    const Flush flush = !detail || detail->flushNewFiles ? Flush::Always : Flush::WhenReplacing;
    IoSide side = IoSide::Sink;
    {
        // Early writeback only pays where the file is flushed at its end.
        PosixFileSink sink(file->fd(), flush == Flush::Always || file->replacesAtCreate());
        if (Status s = WriteAvi(*layout, sink, progress, &side); !s) {
            const Error& e = s.error();
            if (e.category == ErrorCategory::Cancelled) {
                Describe(detail, SaveProblem::Cancelled, path, e);
            } else if (e.category == ErrorCategory::Io && side == IoSide::Source) {
                Describe(detail, SaveProblem::Source, {}, e);
            } else {
                Describe(detail, SaveProblem::Output, path, e);
            }
            return WriteFailure(e, side);
        }
    }
    const Publish how = !detail || detail->mayReplace ? Publish::Replace : Publish::NoReplace;
    if (detail && detail->finishLater) {
        detail->pending = std::make_unique<PendingSave>(std::make_unique<PendingSave::State>(
            std::move(*file), path, how, flush, SourcesOf(count, streams),
            ChecksBehind(count, streams)));
        detail->problem = SaveProblem::None;
        return AVIERR_OK;
    }
    if (!HeadersHold(ChecksBehind(count, streams))) return IndexDidNotHold(*file, detail);
    SafeFileFailure kind = SafeFileFailure::Write;
    Result<Ok> s = file->commit(&kind, how, flush);
    return Committed(*file, std::move(s), kind, path, SourcesOf(count, streams), flush, detail);
}

HRESULT LaidOutSize(const std::string& path, int count, PAVISTREAM* streams, std::uint64_t* bytes) {
    std::vector<const StreamContent*> contents;
    if (HRESULT hr = ContentsOf(count, streams, nullptr, &contents); hr != AVIERR_OK) return hr;
    Result<SegmentLayout> layout =
        LayOutSegment(contents, LimitsBeside(path, SourcesOf(count, streams)));
    if (!layout) return ToHresult(layout.error());
    *bytes = layout->fileSize;
    return AVIERR_OK;
}

HRESULT SaveGuarded(const std::string& path, AVISAVECALLBACK callback, int count,
                    PAVISTREAM* streams, AVICOMPRESSOPTIONS** options, SaveDetail* detail) {
    try {
        return Save(path, callback, count, streams, options, detail);
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    } catch (const std::length_error&) {
        return AVIERR_MEMORY;
    }
}

// A result a test injected for this save, before anything else is looked at.
std::optional<HRESULT> InjectedSaveFault(SaveDetail* detail) {
    auto injected = testing::TakeInjectedFault(testing::Operation::Save);
    if (injected && detail) detail->problem = SaveProblem::Other;
    return injected;
}

// UTF-32 (Linux's wchar_t) to UTF-8. False for a value that is no Unicode scalar.
bool ToUtf8(const wchar_t* wide, std::string* out) {
    for (; *wide; ++wide) {
        auto c = static_cast<std::uint32_t>(*wide);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

}  // namespace

SourceRelation RelationToSources(const std::string& path, int count, const PAVISTREAM* streams,
                                 std::string* sourcePath) {
    return RelationTo(path, SourcesOf(count, streams), sourcePath);
}

PendingSave::PendingSave(std::unique_ptr<State> state) : state_(std::move(state)) {}

PendingSave::~PendingSave() {
    if (state_->worker.joinable()) state_->worker.join();
    // A file that was never started is removed with its SafeFile.
}

void PendingSave::start() {
    State& s = *state_;
    if (s.started) return;
    s.started = true;
    s.worker = SignalFreeThread([&s] {
        // The next part is written meanwhile; this one waits for its sources' checks here.
        if (!HeadersHold(s.checks)) {
            s.indexFailed = true;
            return;
        }
        Result<Ok> r = s.file.commit(&s.kind, s.how, s.flush);
        s.result.emplace(std::move(r));
    });
    // Without a thread to be had, the last step is taken by finish, on the caller's thread.
}

HRESULT PendingSave::finish(SaveDetail* detail) {
    State& s = *state_;
    if (detail) {
        detail->problem = SaveProblem::Other;
        detail->kept = false;
        detail->file = s.path;
    }
    start();
    if (s.worker.joinable()) s.worker.join();
    if (s.indexFailed || (!s.result && s.file.waiting() && !HeadersHold(s.checks))) {
        s.indexFailed = false;
        return IndexDidNotHold(s.file, detail);
    }
    if (!s.result) {
        if (!s.file.waiting()) {
            return AVIERR_ERROR;  // finished or discarded before
        }
        s.result.emplace(s.file.commit(&s.kind, s.how, s.flush));
    }
    Result<Ok> r = std::move(*s.result);
    s.result.reset();
    return Committed(s.file, std::move(r), s.kind, s.path, s.sources, s.flush, detail);
}

void PendingSave::discard() {
    if (!state_->started) state_->file.discard();
}

const std::string& PendingSave::path() const {
    return state_->path;
}

HRESULT AVISavePlannedSize(const char* outputPath, int count, PAVISTREAM* streams,
                           std::uint64_t* bytes) {
    if (!outputPath || !bytes) return AVIERR_BADPARAM;
    try {
        return LaidOutSize(outputPath, count, streams, bytes);
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    } catch (const std::length_error&) {
        return AVIERR_MEMORY;
    }
}

}  // namespace avifile

HRESULT AVISaveVA(const char* path, const void* /*handler*/, AVISAVECALLBACK callback, int count,
                  PAVISTREAM* streams, AVICOMPRESSOPTIONS** options, avifile::SaveDetail* detail) {
    if (auto injected = avifile::InjectedSaveFault(detail)) return *injected;
    if (!path) return AVIERR_BADPARAM;
    return avifile::SaveGuarded(path, callback, count, streams, options, detail);
}

HRESULT AVISaveVW(const wchar_t* path, const void* /*handler*/, AVISAVECALLBACK callback, int count,
                  PAVISTREAM* streams, AVICOMPRESSOPTIONS** options, avifile::SaveDetail* detail) {
    if (auto injected = avifile::InjectedSaveFault(detail)) return *injected;
    if (!path) return AVIERR_BADPARAM;
    std::string utf8;
    if (!avifile::ToUtf8(path, &utf8)) return AVIERR_BADPARAM;
    return avifile::SaveGuarded(utf8, callback, count, streams, options, detail);
}
