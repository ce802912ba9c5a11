/*
 * Runs the splitter binary as a child process and checks the AVI files it leaves against the
 * source. The content checks go through one cached ffprobe result per file version, which gives
 * each video packet's position, size, number and key flag; the bytes are then read straight from
 * the file at those positions. Cursors over source and parts move in step, so that large files are
 * compared with one chunk of each in memory. A second route walks the RIFF tree itself to add up
 * padding and stream chunks, with no ffprobe involved. Failures reach the test as gtest failures,
 * as a reason in a string, or as an assertion result.
 */
#include "split_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "audio_payload.h"
#include "avi_model.h"
#include "ffprobe.h"

// POSIX leaves this declaration to the program; it is passed on so that the child runs with the
// test's own environment.
extern char** environ;

namespace clitest {

testsupport::CommandResult RunSplit(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TESSARO_SPLIT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunCommand(argv);
}

// Spawns the binary by hand, so that its standard output can be any descriptor the caller holds;
// only standard error is collected, and result.out is not filled in. The caller keeps ownership of
// stdoutFd, which is not closed here.
testsupport::CommandResult RunSplitWithStdout(const std::vector<std::string>& args, int stdoutFd) {
    testsupport::CommandResult result;
    int errPipe[2];
    // Close-on-exec keeps the pipe's two original descriptors out of the program started. The copy
    // that dup2 makes at descriptor 2 does not inherit the flag and stays open there.
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return result;
    std::vector<std::string> argv{TESSARO_SPLIT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv, so argv must not change or go away before the
    // spawn. The list ends with a null pointer, as exec requires.
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec. Resetting SIGPIPE to its default gives the
    // child the usual behaviour on a closed pipe, whatever the test process has set for itself.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, and takes cargs[0] as a path
    // without searching PATH.
    const int rc = posix_spawn(&pid, cargs[0], &actions, &attributes, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(errPipe[0]);
        return result;
    }
    // Standard error is drained before waiting: a child that filled the pipe would block on its
    // write and never exit. The read returns 0 only once every write end is closed, which is why
    // the parent's own copy is closed first. An interrupted read is tried again, and any other
    // error ends the loop.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(errPipe[0], buffer, sizeof buffer);
        if (n > 0) {
            result.err.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(errPipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit status lies in 0 to 255, so -1 can't be confused with one; it marks a child that
    // ended without exiting, such as one killed by a signal.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Names only, of subdirectories as well as files, without descending into them. They are sorted
// because the directory iterator gives no set order.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A newline at the end adds no empty line, but blank lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The reference stays valid for the rest of the process: entries are never erased, and a std::map
// does not move its elements when others are added. Failed probes are not cached, so asking again
// probes again and reports the failure again.
const Probed& Probe(const std::filesystem::path& file) {
    // A file rewritten under the same name is another version: the key holds what tells them
    // apart.
    // A file that is not there, or that ffprobe cannot read, fails the test that asked, with
    // what is empty in its place, so that the test goes on to say what else is wrong.
    static const Probed nothing;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        ADD_FAILURE() << "no file " << file;
        return nothing;
    }
    using Key = std::tuple<std::string, ino_t, off_t, std::int64_t>;
    static std::map<Key, Probed> cache;
    const Key key{file.string(), st.st_ino, st.st_size,
                  std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    Probed probed;
    try {
        probed.streams = testsupport::ProbeStreams(file);
        const auto video = std::find_if(probed.streams.begin(), probed.streams.end(),
                                        [](const auto& s) { return s.codecType == "video"; });
        if (video == probed.streams.end()) {
            ADD_FAILURE() << "no video stream in " << file;
            return nothing;
        }
        probed.video = *video;
        // Packets of other streams are dropped here, and those kept stay in the order ProbePackets
        // gave them; the comparisons below walk them in that order.
        for (const auto& p : testsupport::ProbePackets(file)) {
            if (p.stream == probed.video.index) probed.videoPackets.push_back(p);
        }
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
        return nothing;
    }
    return cache.emplace(key, std::move(probed)).first->second;
}

// The count comes from the stream's record, not from the number of packets listed, so the two can
// be checked against each other.
std::int64_t FrameCount(const std::filesystem::path& file) {
    return Probe(file).video.nbFrames;
}

std::vector<std::int64_t> KeyFrameNumbers(const std::filesystem::path& file) {
    // An AVI video packet's decoding time stamp is its frame number (B-frames have no pts).
    std::vector<std::int64_t> keys;
    for (const auto& p : Probe(file).videoPackets) {
        if (p.key) keys.push_back(p.dts);
    }
    return keys;
}

// Holds all payloads in memory at once. On a chunk that can't be read the test fails, and the
// chunks before it are returned.
std::vector<VideoChunk> VideoChunks(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<VideoChunk> chunks;
    for (const auto& p : Probe(file).videoPackets) {
        std::string payload(static_cast<std::size_t>(p.size), '\0');
        in.seekg(p.pos);
        in.read(payload.data(), p.size);
        if (!in) {
            ADD_FAILURE() << "cannot read the chunk at " << p.pos << " of " << file;
            break;
        }
        chunks.push_back({std::move(payload), p.key});
    }
    return chunks;
}

namespace {

// The video chunks of a file, read one at a time.
class ChunkCursor {
public:
    explicit ChunkCursor(const std::filesystem::path& file)
        : file_(file), in_(file, std::ios::binary), packets_(Probe(file).videoPackets) {}
    bool AtEnd() const { return next_ == packets_.size(); }
    const testsupport::ProbePacket& Packet() const { return packets_[next_]; }
    // The chunk's bytes; nullopt when they cannot be read.
    std::optional<std::string> Payload() {
        const auto& p = packets_[next_];
        std::string payload(static_cast<std::size_t>(p.size), '\0');
        // A read that failed leaves the stream's fail bit set, and seekg would then do nothing;
        // clearing it lets each chunk be read on its own merits.
        in_.clear();
        in_.seekg(p.pos);
        in_.read(payload.data(), p.size);
        if (!in_) return std::nullopt;
        return payload;
    }
    std::string Unreadable() const {
        return "cannot read the chunk at " + std::to_string(packets_[next_].pos) + " of " +
               file_.string();
    }
    void Advance() { ++next_; }
    std::size_t index() const { return next_; }

private:
    std::filesystem::path file_;
    std::ifstream in_;
    // Refers to the list in Probe's cache, which outlives the cursor, so that long packet lists
    // are not copied.
    const std::vector<testsupport::ProbePacket>& packets_;
    std::size_t next_ = 0;
};

// Why the chunk under `actual` is not the source's chunk under `expected` (its key-frame flag,
// then its bytes); empty when it is. `where` names the one, `sourceChunk` the other.
std::string Difference(ChunkCursor& actual, ChunkCursor& expected, const std::string& where,
                       const std::string& sourceChunk) {
    // The flags come from the probe, so a mismatch here is found without reading either file.
    if (actual.Packet().key != expected.Packet().key) {
        return where + " has another key-frame flag than " + sourceChunk;
    }
    const auto have = actual.Payload(), want = expected.Payload();
    if (!have || !want) return !have ? actual.Unreadable() : expected.Unreadable();
    if (*have != *want) return where + " differs from " + sourceChunk;
    return {};
}

}  // namespace

// One source cursor runs on across all the files, so their order matters: with files of 2 and 3
// chunks, chunk 0 of the second is compared with source chunk 2. Chunks are matched by position,
// not by time stamp, because the numbering starts again in each part. After a match *why has been
// left empty by the last comparison.
bool SameVideoChunks(const std::filesystem::path& source, const std::vector<std::string>& files,
                     std::string* why) {
    ChunkCursor expected(source);
    for (const std::string& f : files) {
        ChunkCursor actual(f);
        for (; !actual.AtEnd(); actual.Advance(), expected.Advance()) {
            const std::string where = f + " chunk " + std::to_string(actual.index());
            if (expected.AtEnd()) {
                *why = where + " is beyond the source's last chunk";
                return false;
            }
            *why = Difference(actual, expected, where,
                              "source chunk " + std::to_string(expected.index()));
            if (!why->empty()) return false;
        }
    }
    if (!expected.AtEnd()) {
        *why = "source chunk " + std::to_string(expected.index()) + " and later are in no file";
        return false;
    }
    return true;
}

// Compares by frame number: with start 300 and length 200, source frames 300 to 499 must appear in
// the part as 0 to 199. The frame count is checked first, then the key frame at the start, then
// each chunk's number, flag and bytes.
bool HoldsSourceFrames(const std::filesystem::path& source, const std::filesystem::path& part,
                       std::int64_t start, std::int64_t length, std::string* why) {
    const std::string name = part.filename().string();
    if (FrameCount(part) != length) {
        *why = name + " counts " + std::to_string(FrameCount(part)) + " frames, not " +
               std::to_string(length);
        return false;
    }
    ChunkCursor expected(source);
    while (!expected.AtEnd() && expected.Packet().dts < start) expected.Advance();
    ChunkCursor actual(part);
    if (actual.AtEnd() || !actual.Packet().key) {
        *why = name + " does not start on a key frame";
        return false;
    }
    for (; !actual.AtEnd(); actual.Advance(), expected.Advance()) {
        const std::string where = name + " frame " + std::to_string(actual.Packet().dts);
        // The upper bound is exclusive: for start 300 and length 200, a source cursor that has
        // reached frame 500 means that the part holds more chunks than its range.
        if (expected.AtEnd() || expected.Packet().dts >= start + length) {
            *why = where + " is beyond source frame " + std::to_string(start + length - 1);
            return false;
        }
        // Numbers are compared and not positions, so where the source's numbering skips a frame,
        // the part's must skip it too.
        if (actual.Packet().dts != expected.Packet().dts - start) {
            *why = where + " should be frame " + std::to_string(expected.Packet().dts - start) +
                   " (source frame " + std::to_string(expected.Packet().dts) + ")";
            return false;
        }
        *why = Difference(actual, expected, where,
                          "source frame " + std::to_string(expected.Packet().dts));
        if (!why->empty()) return false;
    }
    // The part has run out here. If it ended with source frame 498 of the range 300 to 499, the
    // cursor stands on 499, which is below 500 and so missing.
    if (!expected.AtEnd() && expected.Packet().dts < start + length) {
        *why = "source frame " + std::to_string(expected.Packet().dts) + " is missing from " + name;
        return false;
    }
    return true;
}

::testing::AssertionResult HoldTheSourceAudio(const std::filesystem::path& source,
                                              const std::vector<std::string>& files) {
    // A runtime_error from ReadAudioPayload is taken to mean that the file has no audio. The
    // payload itself is not used here.
    bool sourceHasAudio = true;
    try {
        testsupport::ReadAudioPayload(source);
    } catch (const std::runtime_error&) {
        sourceHasAudio = false;
    }
    // For a source without audio the check turns round: the first file whose audio can be read
    // fails it.
    if (!sourceHasAudio) {
        for (const auto& f : files) {
            try {
                testsupport::ReadAudioPayload(f);
                return ::testing::AssertionFailure()
                       << f << " has audio, and the source " << source << " has none";
            } catch (const std::runtime_error&) {
            }
        }
        return ::testing::AssertionSuccess();
    }
    std::vector<std::filesystem::path> parts(files.begin(), files.end());
    std::string why;
    try {
        if (testsupport::PartsHoldSourceAudio(source, parts, &why)) {
            return ::testing::AssertionSuccess();
        }
    } catch (const std::runtime_error& e) {
        // An exception during the comparison becomes the failure's reason, so that the caller gets
        // an assertion result and the test can go on.
        why = e.what();
    }
    return ::testing::AssertionFailure() << "the parts' audio is not the source's: " << why;
}

// Maps each planned file name to its size in bytes. The columns used, 7 and 8 counted from 0, come
// before the last one, so a distance of two words makes 11 words without shifting them. Headings
// and other text are passed over, by their word count or because their first word is not all
// digits. A name listed twice keeps the later size.
std::map<std::string, std::uint64_t> PlannedSizes(const std::string& planText) {
    std::map<std::string, std::uint64_t> sizes;
    for (const std::string& line : Lines(planText)) {
        const std::vector<std::string> words = Words(line);
        // part, first frame, frames, start, duration, audio samples, offset ms, bytes, file, and
        // how far its cut landed from the time asked ("-" or, in two words, "-0.96 s")
        if ((words.size() != 10 && words.size() != 11) ||
            words[0].find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        sizes[words[8]] = std::stoull(words[7]);
    }
    return sizes;
}

namespace {

// Walks the tree depth first and adds to *out, which must start at zero. Once inside a movi list,
// inMovi stays true for every list nested in it. Lists count for nothing themselves; only the
// chunks in them do.
void AddContents(avitest::FileTree& tree, const std::vector<avitest::Node>& nodes, bool inMovi,
                 FileContents* out) {
    for (const avitest::Node& n : nodes) {
        if (n.isList()) {
            AddContents(tree, tree.children(n), inMovi || n.listType == avitest::FourCC("movi"),
                        out);
            continue;
        }
        const std::uint64_t bytes = n.end() - n.start;
        if (n.id == avitest::FourCC("JUNK")) {
            out->junkBytes += bytes;
            out->junkSizes.push_back(bytes);
            // Junk inside movi is counted in junkBytes too, so this is a share of that total and
            // not an addition to it.
            if (inMovi) out->junkInMovi += bytes;
            const avitest::Bytes body = tree.payload(n);
            out->junkNonZero += static_cast<std::uint64_t>(std::count_if(
                body.begin(), body.end(), [](std::byte b) { return b != std::byte{0}; }));
            continue;
        }
        // A stream's chunk: two digits and two letters, but the standard indexes (ix##).
        const std::string id = avitest::FourCCText(n.id);
        // An id such as "00dc" or "01wb" passes and "ix00" does not, since its first character is
        // a letter. The casts matter because isdigit is undefined for a negative char.
        const bool stream = inMovi && std::isdigit(static_cast<unsigned char>(id[0])) &&
                            std::isdigit(static_cast<unsigned char>(id[1]));
        if (stream) out->streamChunkBytes += bytes;
    }
}

}  // namespace

FileContents ContentsOf(const std::filesystem::path& file) {
    FileContents contents;
    avitest::FileTree tree(file);
    contents.size = tree.size();
    AddContents(tree, tree.top(), false, &contents);
    return contents;
}

// The answer rests on the type of the file system alone; no clone is tried. If the type can't be
// read, the test fails and the answer is false.
bool SharesExtents(const std::filesystem::path& folder) {
    constexpr long kXfs = 0x58465342;    // XFS_SUPER_MAGIC
    constexpr long kBtrfs = 0x9123683E;  // BTRFS_SUPER_MAGIC
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) {
        ADD_FAILURE() << "statfs of " << folder << ": " << std::strerror(errno);
        return false;
    }
    return fs.f_type == kXfs || fs.f_type == kBtrfs;
}

}  // namespace clitest
