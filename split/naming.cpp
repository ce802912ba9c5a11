/*
 * Builds the path of each part's file, either in the fixed form of source name and number or from
 * a user's template, and finds paths that would collide. A template is parsed once into pieces,
 * and TemplateFileName then fills them in for each part; every full path is that name behind
 * OutputPrefix's result. PartsWithOneName looks for collisions among the parts of one source by
 * name alone, while PathClashes compares the finished paths of several sources and looks at the
 * disk.
 */
#include "split/naming.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "res/translation.h"

namespace split {

// Takes what follows the last '/': "/v/clip.avi" gives "clip.avi", a path without '/' comes back
// whole, and one that ends in '/' gives "".
std::string FileNamePart(const std::string& path) {
    const std::string::size_type separator = path.rfind('/');
    if (separator == std::string::npos) return path;
    return path.substr(separator + 1);
}

namespace {

// The source path cut at its last dot. The dot is searched in the whole path, so a dot in a
// folder name cuts there when the file name has none: /v/my.videos/clip gives my_0.avi.
std::string CutAtLastDot(const std::string& sourcePath) {
    std::string stem = sourcePath;
    if (const std::string::size_type dot = stem.rfind('.'); dot != std::string::npos) {
        stem.erase(dot);
    }
    return stem;
}

bool EndsWithAvi(std::string_view text) {
    // Shorter text must leave here, as size() - 4 would wrap around and substr would throw.
    if (text.size() < 4) return false;
    std::string end(text.substr(text.size() - 4));
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".avi";
}

}  // namespace

// The folder is joined as plain text, so the separator has to come from OutputPrefix. For
// /v/clip.mp4, folder /out/ and k = 2 the path is /out/clip_2.avi.
std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k) {
    return OutputPrefix(outputFolder) +
           FileNamePart(CutAtLastDot(sourcePath) + "_" + std::to_string(k) + ".avi");
}

// Reads the template from left to right and stops at the first mistake. "{name}_{k:03}" becomes a
// Name piece, the text "_" and a Number piece of width 3. why may be null and is left alone on
// success.
std::optional<NameTemplate> ParseNameTemplate(std::string_view text, std::string* why) {
    const auto fail = [&](std::string reason) -> std::optional<NameTemplate> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (text.empty()) return fail(res::Translate("an empty name template"));
    if (text.find('/') != std::string_view::npos) {
        return fail(res::Format(
            res::Translate("'%s' holds a '/': --name gives the file name, --output-dir the folder"),
            {text}));
    }
    NameTemplate pattern;
    // This looks at the template's own text, not at the finished name: "{name}.AVI" gets no second
    // extension, but "{title}" gets one even where the title ends in ".avi".
    pattern.addExtension = !EndsWithAvi(text);
    // Text arrives a character at a time, so it is added to the last piece while that is text, and
    // a new piece starts only after a field.
    const auto addText = [&](std::string_view piece) {
        if (pattern.pieces.empty() ||
            pattern.pieces.back().kind != NameTemplate::Piece::Kind::Text) {
            pattern.pieces.push_back({NameTemplate::Piece::Kind::Text, "", 0});
        }
        pattern.pieces.back().text += piece;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Doubled braces must be tested before single ones, or "{{" would open a field. "{{{k}}}"
        // gives a literal "{", the number and a literal "}".
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            addText(text.substr(i, 1));
            i += 2;
            continue;
        }
        if (c == '}') {
            return fail(res::Format(res::Translate("a '}' without its '{' in '%s' (the fields are "
                                                   "{name}, {k}, {k:03} and {title})"),
                                    {text}));
        }
        if (c != '{') {
            addText(text.substr(i, 1));
            ++i;
            continue;
        }
        const std::size_t close = text.find('}', i);
        if (close == std::string_view::npos) {
            return fail(res::Format(res::Translate("a '{' without its '}' in '%s' (the fields are "
                                                   "{name}, {k}, {k:03} and {title})"),
                                    {text}));
        }
        const std::string_view field = text.substr(i + 1, close - i - 1);
        const std::string shown = "{" + std::string(field) + "}";
        if (field == "name") {
            pattern.pieces.push_back({NameTemplate::Piece::Kind::Name, "", 0});
        } else if (field == "title") {
            pattern.pieces.push_back({NameTemplate::Piece::Kind::Title, "", 0});
        } else if (field == "k") {
            pattern.pieces.push_back({NameTemplate::Piece::Kind::Number, "", 0});
        } else if (field.substr(0, 3) == "k:0" && field.size() >= 4 && field.size() <= 5 &&
                   std::isdigit(static_cast<unsigned char>(field[3])) &&
                   (field.size() == 4 || std::isdigit(static_cast<unsigned char>(field[4])))) {
            // At most two digits get this far, so stoi can't fail: "k:03" gives 3 and "k:012"
            // gives 12. "k:00" and "k:021" are refused by the range below, while "k:3", without
            // the 0, is an unknown field.
            const int width = std::stoi(std::string(field.substr(3)));
            if (width < 1 || width > 20) {
                return fail(res::Format(res::Translate("'%s' pads to 1 to 20 digits"), {shown}));
            }
            pattern.pieces.push_back({NameTemplate::Piece::Kind::Number, "", width});
        } else {
            return fail(res::Format(res::Translate("unknown field '%s' in '%s' (the fields are "
                                                   "{name}, {k}, {k:03} and {title})"),
                                    {shown, text}));
        }
        i = close + 1;
    }
    return pattern;
}

bool UsesTitle(const NameTemplate& pattern) {
    for (const NameTemplate::Piece& piece : pattern.pieces) {
        if (piece.kind == NameTemplate::Piece::Kind::Title) return true;
    }
    return false;
}

// Neither the folder nor the disk plays a part here, so the same arguments give the same name,
// which lets PartsWithOneName compare names before any file exists.
std::string TemplateFileName(const NameTemplate& pattern, const std::string& sourcePath, int k,
                             const std::string& title) {
    std::string name;
    for (const NameTemplate::Piece& piece : pattern.pieces) {
        switch (piece.kind) {
            case NameTemplate::Piece::Kind::Text:
                name += piece.text;
                break;
            case NameTemplate::Piece::Kind::Name:
                name += FileNamePart(CutAtLastDot(sourcePath));
                break;
            case NameTemplate::Piece::Kind::Title:
                // A part without a title takes the fixed form's name, number included, so that
                // untitled parts don't all get one name.
                name += title.empty()
                            ? FileNamePart(CutAtLastDot(sourcePath) + "_" + std::to_string(k))
                            : title;
                break;
            case NameTemplate::Piece::Kind::Number: {
                const std::string digits = std::to_string(k);
                // Padding only adds zeros and never cuts digits: at width 3, 7 gives 007 and 1234
                // stays 1234. Width 0, from a plain {k}, adds none.
                if (static_cast<int>(digits.size()) < piece.width) {
                    name.append(static_cast<std::size_t>(piece.width) - digits.size(), '0');
                }
                name += digits;
                break;
            }
        }
    }
    if (pattern.addExtension) name += ".avi";
    return name;
}

std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k,
                       const NameTemplate& pattern, const std::string& title) {
    return OutputPrefix(outputFolder) + TemplateFileName(pattern, sourcePath, k, title);
}

// A part past the end of titles has no title and gets "". The result is a reference, so the empty
// string is static to outlive the call, and a found title lasts only as long as titles does.
const std::string& PartTitle(const std::vector<std::string>& titles, int k) {
    static const std::string none;
    return k >= 0 && static_cast<std::size_t>(k) < titles.size() ? titles[k] : none;
}

// Returns the first repeat, as the part that took the name earlier and the one that met it again.
// The template "{name}" gives parts 0 and 1 the same name, so the answer is 0 and 1. Names that
// differ only in case count as different.
std::optional<std::pair<int, int>> PartsWithOneName(const NameTemplate& pattern,
                                                    const std::string& sourcePath,
                                                    const std::vector<int>& parts,
                                                    const std::vector<std::string>& titles) {
    std::map<std::string, int> seen;
    for (int k : parts) {
        const auto [at, added] =
            seen.emplace(TemplateFileName(pattern, sourcePath, k, PartTitle(titles, k)), k);
        if (!added) return std::pair{at->second, k};
    }
    return std::nullopt;
}

std::string OutputPrefix(const std::string& outputFolder) {
    // A folder typed without its trailing separator would otherwise put the files beside the
    // folder ("/outclip_0.avi"); any other text stays a plain prefix.
    std::error_code error;
    // The answer depends on the disk at the time of the call: "/out" becomes "/out/" only once
    // that folder exists. With the error code, a failed lookup doesn't throw and the text stays a
    // prefix; empty text stays empty, which makes the path relative.
    if (!outputFolder.empty() && outputFolder.back() != '/' &&
        std::filesystem::is_directory(outputFolder, error)) {
        return outputFolder + "/";
    }
    return outputFolder;
}

// Chooses between the two forms above: a template when there is one, else the fixed name, which
// ignores title.
std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k,
                       const std::optional<NameTemplate>& pattern, const std::string& title) {
    return pattern ? OutputPath(sourcePath, outputFolder, k, *pattern, title)
                   : OutputPath(sourcePath, outputFolder, k);
}

// plannedPaths[i] holds the paths of sources[i]. Two planned paths are compared as text, since
// their files need not exist yet; a planned path and a source are compared as files on disk.
std::vector<PathClash> PathClashes(const std::vector<std::string>& sources,
                                   const std::vector<std::vector<std::string>>& plannedPaths) {
    std::vector<PathClash> clashes;
    std::map<std::string, std::size_t> writer;  // each planned path, and the source that plans it
    // said[i][j] lets each ordered pair of sources be reported once, however many paths clash.
    // Both kinds share it, so a pair already said to replace a source isn't reported again for a
    // shared path.
    std::vector<std::vector<bool>> said(sources.size(), std::vector<bool>(sources.size(), false));
    struct stat partStat {};
    struct stat sourceStat {};
    for (std::size_t i = 0; i < sources.size() && i < plannedPaths.size(); ++i) {
        for (const std::string& path : plannedPaths[i]) {
            const auto [at, isNew] = writer.emplace(path, i);
            // A path repeated within one source is passed over here. Otherwise at->second is the
            // earlier source, as emplace keeps the first entry.
            if (!isNew && at->second != i && !said[at->second][i]) {
                said[at->second][i] = true;
                clashes.push_back({PathClash::Kind::SameFile, at->second, i, path});
            }
            // A path that names no existing file can't replace a source.
            if (::stat(path.c_str(), &partStat) != 0) continue;
            for (std::size_t j = 0; j < sources.size(); ++j) {
                // Equal device and inode numbers mean one file, even when it is reached by another
                // spelling, a symbolic link or a hard link. The order matters: stat has to fill
                // sourceStat before its fields are read.
                if (j == i || said[i][j] || ::stat(sources[j].c_str(), &sourceStat) != 0 ||
                    sourceStat.st_dev != partStat.st_dev || sourceStat.st_ino != partStat.st_ino)
                    continue;
                said[i][j] = true;
                clashes.push_back({PathClash::Kind::ReplacesSource, i, j, path});
            }
        }
    }
    return clashes;
}

}  // namespace split
