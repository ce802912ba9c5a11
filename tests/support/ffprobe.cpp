/*
 * Runs ffprobe as a child process and turns its text output into maps and structs. Every call goes
 * through RunFfprobe. ProbeStreams and ProbePackets then use Records to split the output into one
 * map per line, from which Int and Str pick fields with a fallback for missing ones. ProbeErrors
 * and ProbeStreamEntries read the command result themselves. Nothing is cached, so each call
 * starts a new process.
 */
#include "ffprobe.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

using Fields = std::map<std::string, std::string>;

// ffprobe's compact output: one record per line, "kind|key=value|key=value".
std::vector<Fields> Records(const std::filesystem::path& file,
                            const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"-of", "compact"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = RunFfprobe(argv, file);
    if (r.exitCode != 0)
        throw std::runtime_error("ffprobe failed on " + file.string() + ": " + r.err);
    std::vector<Fields> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        Fields f;
        std::istringstream parts(line);
        std::string part;
        // The kind is dropped, so a caller must ask for a single section (only streams or only
        // packets) or its records could not be told apart.
        std::getline(parts, part, '|');  // the record kind
        while (std::getline(parts, part, '|')) {
            auto eq = part.find('=');
            // Splits at the first '=', so a value may hold more of them: "a=b=c" gives key "a" and
            // value "b=c".
            if (eq != std::string::npos) f[part.substr(0, eq)] = part.substr(eq + 1);
        }
        out.push_back(std::move(f));
    }
    return out;
}

// Returns `none` when the field is absent, empty or "N/A"; other text must start with a number, or
// stoll throws.
std::int64_t Int(const Fields& f, const std::string& key, std::int64_t none) {
    auto it = f.find(key);
    if (it == f.end() || it->second.empty() || it->second == "N/A") return none;
    return std::stoll(it->second);
}

std::string Str(const Fields& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

}  // namespace

CommandResult RunFfprobe(const std::vector<std::string>& args, const std::filesystem::path& file) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    // The caller's options go between the fixed ones and the file, which comes last as the input.
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file.string());
    return RunCommand(argv);
}

std::string ProbeErrors(const std::filesystem::path& file) {
    auto r = RunFfprobe({"-show_packets", "-show_streams"}, file);
    // A failed run gives a non-empty text even if stderr was empty, so callers need only test for
    // empty.
    if (r.exitCode != 0) return "ffprobe failed (" + std::to_string(r.exitCode) + "): " + r.err;
    return r.err;
}

std::map<std::string, std::string> ProbeStreamEntries(const std::filesystem::path& file,
                                                      int index) {
    // nw=1 leaves out the section wrapper lines, so the output is plain key=value lines.
    auto r = RunFfprobe(
        {"-select_streams", std::to_string(index), "-show_streams", "-of", "default=nw=1"}, file);
    // EXPECT_EQ records the failure without stopping, so the caller still gets whatever entries
    // were printed, perhaps none.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> entries;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return entries;
}

std::vector<ProbeStream> ProbeStreams(const std::filesystem::path& file) {
    std::vector<ProbeStream> out;
    for (const Fields& f : Records(
             file, {"-show_entries",
                    "stream=index,codec_type,codec_name,codec_tag_string,codec_tag,width,height,"
                    "sample_rate,channels,bits_per_sample,time_base,duration_ts,nb_frames"})) {
        ProbeStream s;
        s.index = static_cast<int>(Int(f, "index", -1));
        s.codecType = Str(f, "codec_type");
        s.codecName = Str(f, "codec_name");
        s.codecTag = Str(f, "codec_tag_string");
        // Base 0 lets stoul accept the 0x prefix: "0x0055" gives 85. A missing tag counts as 0.
        s.codecTagValue = static_cast<std::uint32_t>(
            std::stoul(Str(f, "codec_tag").empty() ? "0" : Str(f, "codec_tag"), nullptr, 0));
        s.width = static_cast<int>(Int(f, "width", 0));
        s.height = static_cast<int>(Int(f, "height", 0));
        s.sampleRate = static_cast<int>(Int(f, "sample_rate", 0));
        s.channels = static_cast<int>(Int(f, "channels", 0));
        s.bitsPerSample = static_cast<int>(Int(f, "bits_per_sample", 0));
        const std::string tb = Str(f, "time_base");
        // "1/25" gives 1 and 25; without a slash both stay 0.
        if (auto slash = tb.find('/'); slash != std::string::npos) {
            s.timeBaseNum = std::stoi(tb.substr(0, slash));
            s.timeBaseDen = std::stoi(tb.substr(slash + 1));
        }
        s.durationTs = Int(f, "duration_ts", -1);
        s.nbFrames = Int(f, "nb_frames", -1);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<ProbePacket> ProbePackets(const std::filesystem::path& file) {
    std::vector<ProbePacket> out;
    for (const Fields& f :
         Records(file, {"-show_entries", "packet=stream_index,pts,dts,size,pos,flags"})) {
        ProbePacket p;
        p.stream = static_cast<int>(Int(f, "stream_index", -1));
        // -1 can be a real timestamp, so INT64_MIN marks a missing one.
        p.pts = Int(f, "pts", INT64_MIN);
        p.dts = Int(f, "dts", INT64_MIN);
        p.size = Int(f, "size", 0);
        p.pos = Int(f, "pos", -1);
        p.key = Str(f, "flags").find('K') != std::string::npos;
        out.push_back(p);
    }
    return out;
}

std::vector<ProbePacket> ProbePackets(const std::filesystem::path& file, int stream) {
    std::vector<ProbePacket> out;
    // Probes the whole file and filters afterwards, so calling this per stream repeats the full
    // run.
    for (const ProbePacket& p : ProbePackets(file)) {
        if (p.stream == stream) out.push_back(p);
    }
    return out;
}

}  // namespace testsupport
