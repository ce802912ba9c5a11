// A small builder of RIFF trees for tests: synthetic AVI files with exactly the structure a test
// needs, and mutations of them (sizes that lie, chunks cut short or pointing elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace avitest {

using Bytes = std::vector<std::byte>;

// Little-endian field writer.
class Le {
public:
    Le& u8(std::uint32_t v);
    Le& u16(std::uint32_t v);
    Le& u32(std::uint32_t v);
    Le& u64(std::uint64_t v);
    Le& fourcc(std::string_view f);
    Le& fill(std::size_t n, std::uint8_t v = 0);
    Bytes bytes() const { return b_; }
    operator Bytes() const { return b_; }

private:
    Bytes b_;
};

std::uint32_t FourCC(std::string_view f);

struct Node {
    std::uint32_t id = 0;
    std::uint32_t listType = 0;                 // set for RIFF and LIST
    Bytes payload;                              // chunks only
    std::vector<Node> children;                 // lists only
    std::optional<std::uint32_t> sizeOverride;  // written instead of the real size
    std::string tag;                            // Serialized::offsets names the node by it
    bool isList() const { return listType != 0; }
};

Node Chunk(std::string_view id, Bytes payload, std::string tag = {});
Node List(std::string_view type, std::vector<Node> children, std::string tag = {});
Node Riff(std::string_view type, std::vector<Node> children);

struct Serialized {
    Bytes bytes;
    std::map<std::string, std::uint64_t> offsets;  // tag -> offset of the node's header
};
Serialized Serialize(const std::vector<Node>& top);

// The node at `path`: list types or chunk ids separated by '/', with "#k" for the k-th (from 0)
// of that name among its siblings, e.g. "AVI /hdrl/strl#1/strf". Null when there is none.
Node* Find(std::vector<Node>& top, std::string_view path);

// A synthetic AVI: one MJPEG-tagged video stream (10 frames, key frames 0 and 5, odd sizes) and
// one PCM stereo audio stream (10 chunks of 441 blocks), interleaved, with idx1 and optionally an
// OpenDML super index per stream with one ix## each.
struct SynthOptions {
    int frames = 10;
    bool audio = true;
    bool idx1 = true;
    bool openDml = false;
    bool audioFirst = false;
};
struct Synth {
    std::vector<Node> top;
    SynthOptions options;
    // Fills idx1 and the OpenDML indexes from where the chunks landed, after any mutation. An
    // index chunk that a test has already filled (any byte non-zero) is left as it is.
    Serialized build() const;
    Bytes bytes() const { return build().bytes; }
};
Synth MakeSynth(SynthOptions options = {});

// Writes bytes to a file.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace avitest
