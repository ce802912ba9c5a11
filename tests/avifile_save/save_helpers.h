// Building the arguments of a save as the engine does: stream objects and, for each, the engine's
// own options record (copy, no compressor; audio with its own format).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "avifile/vfw.h"
#include "byte_sink.h"
#include "engine/save_options.h"
#include "objects.h"

namespace savetest {

class SaveArgs {
public:
    // Takes over one reference of each stream.
    explicit SaveArgs(std::vector<PAVISTREAM> streams) : streams_(std::move(streams)) {
        formats_.reserve(streams_.size());  // lpFormat points into it
        // The program's own options; the format is held here, so that a test may point lpFormat
        // elsewhere.
        for (PAVISTREAM stream : streams_) {
            AVICOMPRESSOPTIONS o = engine::SaveOptionsFor(stream);
            if (o.lpFormat != nullptr) {
                const auto* bytes = static_cast<const std::uint8_t*>(o.lpFormat);
                formats_.emplace_back(bytes, bytes + o.cbFormat);
                std::free(o.lpFormat);
                o.lpFormat = formats_.back().data();
            }
            options_.push_back(o);
        }
        for (auto& o : options_) pointers_.push_back(&o);
    }
    explicit SaveArgs(const std::vector<std::shared_ptr<avifile::StreamContent>>& contents)
        : SaveArgs(Streams(contents)) {}
    ~SaveArgs() {
        for (PAVISTREAM s : streams_) AVIStreamRelease(s);
    }
    SaveArgs(const SaveArgs&) = delete;
    SaveArgs& operator=(const SaveArgs&) = delete;

    int count() const { return static_cast<int>(streams_.size()); }
    PAVISTREAM* streams() { return streams_.data(); }
    AVICOMPRESSOPTIONS** options() { return pointers_.data(); }
    AVICOMPRESSOPTIONS& option(std::size_t i) { return options_[i]; }

private:
    static std::vector<PAVISTREAM> Streams(
        const std::vector<std::shared_ptr<avifile::StreamContent>>& contents) {
        std::vector<PAVISTREAM> streams;
        for (const auto& c : contents) streams.push_back(avifile::NewStream(c));
        return streams;
    }

    std::vector<PAVISTREAM> streams_;
    std::vector<std::vector<std::uint8_t>> formats_;
    std::vector<AVICOMPRESSOPTIONS> options_;
    std::vector<AVICOMPRESSOPTIONS*> pointers_;
};

// Writes `layout` into a new file at `path` through the writer's own file sink.
inline avifile::Status WriteLayout(const avifile::SegmentLayout& layout,
                                   const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << path << ": " << std::strerror(errno);
        return avifile::Error{avifile::ErrorCategory::Io, 0, "cannot create " + path.string()};
    }
    avifile::IoSide side{};
    avifile::Status s = [&] {
        avifile::PosixFileSink sink(fd);
        return avifile::WriteAvi(layout, sink, nullptr, &side);
    }();
    ::close(fd);
    return s;
}

}  // namespace savetest
