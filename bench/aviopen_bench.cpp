// aviopen-bench: how long opening an AVI file takes, and how much of it is the check of every
// chunk header against the index that names it.
//
// usage: aviopen-bench SOURCE.avi [RUNS] [--cold]
//
// Prints the median time of RUNS opens (default 21) and, separately, of the check alone, per
// open and per 10 000 chunks: over all chunks in file order (as idx1 lists them) and stream by
// stream (as OpenDML indexes list them); and of opens with the check made meanwhile, as a split
// opens its source: the time until the file can be used, and until the check's verdict. With
// --cold the
// file's pages are dropped from the page cache before each run (POSIX_FADV_DONTNEED; it takes
// no privileges, and drops only pages that are clean).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "avi_parser.h"
#include "byte_source.h"
#include "header_check.h"
#include "riff_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void DropFromPageCache(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: aviopen-bench SOURCE.avi [RUNS] [--cold]\n", stderr);
        return 2;
    }
    const char* path = argv[1];
    int runs = 21;
    bool cold = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0) {
            cold = true;
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }

    std::vector<double> openMs;
    std::vector<double> fileOrderMs;
    std::vector<double> streamOrderMs;
    std::size_t chunks = 0;
    const char* index = "";
    for (int run = 0; run < runs; ++run) {
        if (cold) DropFromPageCache(path);
        const auto t0 = Clock::now();
        auto source = avifile::PosixFileSource::Open(path);
        if (!source) {
            std::fprintf(stderr, "aviopen-bench: %s\n", source.error().what.c_str());
            return 1;
        }
        std::shared_ptr<const avifile::ByteSource> bytes = *source;
        auto parsed = avifile::ParseAvi(bytes);
        const auto t1 = Clock::now();
        if (!parsed) {
            std::fprintf(stderr, "aviopen-bench: %s\n", parsed.error().what.c_str());
            return 1;
        }
        openMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        index = avifile::IndexKindName(parsed->facts.index);

        // The check alone, over every chunk in file order (as idx1 lists them) and over each
        // stream's chunks on their own (as the OpenDML indexes list them).
        std::vector<std::vector<avifile::IndexedChunk>> perStream;
        std::vector<avifile::IndexedChunk> inFileOrder;
        for (const auto& s : parsed->streams) {
            perStream.emplace_back();
            for (const avifile::ChunkRef& c : s->chunks) {
                perStream.back().push_back({c.offset - 8, s->chunkId, c.size});
            }
            inFileOrder.insert(inFileOrder.end(), perStream.back().begin(), perStream.back().end());
        }
        std::sort(inFileOrder.begin(), inFileOrder.end(),
                  [](const auto& a, const auto& b) { return a.header < b.header; });
        chunks = inFileOrder.size();
        const std::uint64_t end = bytes->size();
        std::vector<std::size_t> restated;
        if (cold) DropFromPageCache(path);
        const auto t2 = Clock::now();
        if (auto r = avifile::FirstEntryThatFails(*bytes, inFileOrder, end, &restated); !r) return 1;
        const auto t3 = Clock::now();
        if (cold) DropFromPageCache(path);
        for (const auto& list : perStream) {
            if (auto r = avifile::FirstEntryThatFails(*bytes, list, end, &restated); !r) return 1;
        }
        const auto t4 = Clock::now();
        fileOrderMs.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
        streamOrderMs.push_back(std::chrono::duration<double, std::milli>(t4 - t3).count());
    }
    // Opened as a split opens its source: usable once the index is read, the check going on.
    std::vector<double> usableMs;
    std::vector<double> verdictMs;
    for (int run = 0; run < runs; ++run) {
        if (cold) DropFromPageCache(path);
        const auto t0 = Clock::now();
        auto source = avifile::PosixFileSource::Open(path);
        if (!source) return 1;
        auto parsed = avifile::ParseAvi(*source, avifile::HeaderChecking::Meanwhile);
        const auto t1 = Clock::now();
        if (!parsed) return 1;
        const auto& check = parsed->streams.empty() ? nullptr : parsed->streams[0]->headerCheck;
        if (check && !check->holds()) {
            std::fprintf(stderr, "aviopen-bench: the index does not hold as indexed\n");
            return 1;
        }
        const auto t2 = Clock::now();
        usableMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        verdictMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    const auto per10k = [&](double ms) {
        return chunks ? ms * 10000.0 / static_cast<double>(chunks) : 0.0;
    };
    const double fileOrder = Median(fileOrderMs);
    const double streamOrder = Median(streamOrderMs);
    std::printf("%s: %zu chunks, index %s, %s\n", path, chunks, index,
                cold ? "dropped from the page cache before each run" : "from the page cache");
    std::printf("open: %.2f ms (median of %d)\n", Median(openMs), runs);
    std::printf("open with the check meanwhile: usable after %.2f ms, its verdict after %.2f ms\n",
                Median(usableMs), Median(verdictMs));
    std::printf("chunk header check in file order: %.2f ms, %.2f ms per 10 000 chunks\n", fileOrder,
                per10k(fileOrder));
    std::printf("chunk header check stream by stream: %.2f ms, %.2f ms per 10 000 chunks\n",
                streamOrder, per10k(streamOrder));
    return 0;
}
