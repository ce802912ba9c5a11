#include "fixtures.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "process.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

std::string Trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

// What makes fixture `name`: make-fixture's shared lines before its `case`, and the fixture's
// own branch of it. The whole script when the branch cannot be told apart.
std::string RecipeOf(const std::string& name) {
    std::ifstream in(TESSARO_FIXTURE_SCRIPT);
    const std::string script(std::istreambuf_iterator<char>(in), {});
    if (script.empty()) throw std::runtime_error("cannot read " TESSARO_FIXTURE_SCRIPT);
    std::istringstream lines(script);
    std::string shared, branch;
    bool inCase = false, inBranch = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string text = Trimmed(line);
        if (!inCase) {
            if (text.starts_with("case ")) {
                inCase = true;
            } else {
                shared += line + "\n";
            }
            continue;
        }
        if (!inBranch && text.starts_with(name + ")")) inBranch = true;
        if (inBranch) {
            branch += line + "\n";
            if (text.find(";;") != std::string::npos) break;
        }
    }
    return branch.empty() ? script : shared + branch;
}

std::string Key(const std::string& text) {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

}  // namespace

std::filesystem::path FixturePath(const std::string& name) {
    // Each fixture in a folder named after its recipe, so that a changed recipe makes a new file
    // instead of reusing one made by the old recipe; the folders of old recipes are removed.
    const std::string folderName = name + "-" + Key(RecipeOf(name));
    const fs::path base = TESSARO_FIXTURE_DIR;
    const fs::path dir = base / folderName;
    const fs::path path = dir / (name + ".avi");
    if (fs::exists(path)) return path;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(base, error)) {
        const std::string other = entry.path().filename().string();
        if (other != folderName && other.starts_with(name + "-") &&
            other.size() == folderName.size()) {
            fs::remove_all(entry.path(), error);
        }
    }
    CommandResult r = RunCommand({TESSARO_FIXTURE_SCRIPT, name, dir.string()});
    if (r.exitCode != 0) throw std::runtime_error("cannot make fixture " + name + ": " + r.err);
    return path;
}

const std::vector<std::string>& StandardFixtures() {
    static const std::vector<std::string> names = {
        "mpeg4_mp3",   "mpeg4_bframes_mp3", "mjpeg_pcm16", "h264_aac", "msmpeg4v2_pcmu8",
        "ffv1_pcm48k", "video_only",        "audio_first", "all_key",  "long_gop",
        "ntsc_pcm16",
    };
    return names;
}

}  // namespace testsupport
