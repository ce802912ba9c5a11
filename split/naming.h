// How output files are named: the source path cut at its last dot, "_<k>.avi" behind it, reduced
// to its file-name part and put behind the output-folder text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace split {

// The part of path after its last '/' (the whole path when it has none). On Linux a '\' is a
// character of a name like any other: "a\b.avi" is one file's name.
std::string FileNamePart(const std::string& path);

// The output path of segment k (counting from 0) of sourcePath in outputFolder. The folder text
// is a prefix; when it names an existing directory and lacks a trailing separator, "/" is
// inserted so that the files land inside it.
std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k);

// The text the output names are put behind: outputFolder, with "/" added when it names an
// existing directory and lacks one. A run takes it once at its start, so that a folder moved or
// removed meanwhile fails the later parts instead of turning into a prefix that scatters them
// beside it.
std::string OutputPrefix(const std::string& outputFolder);

// A template for the output names (--name): {name} is the source's stem (the naming rule's, so
// that "{name}_{k}" names the files as the rule does), {k} the part number, {k:0N} the number
// zero-padded to N digits (1 to 20), {title} the part's name from a cut list (for a part without
// one, the name the naming rule gives it, without ".avi": "clip_3"), {{ and }} a brace; any
// other text stays as it is. ".avi" is added to each name unless the template ends in it.
struct NameTemplate {
    struct Piece {
        enum class Kind { Text, Name, Number, Title } kind;
        std::string text;  // Text: the text
        int width = 0;     // Number: the digits it is padded to with zeros, 0 for none
    };
    std::vector<Piece> pieces;
    bool addExtension = true;
};

// The template in text; nullopt, with why, for an unknown or unclosed field, a lone brace, a
// '/' (a name, not a path: the folder is the output folder's) or an empty text.
std::optional<NameTemplate> ParseNameTemplate(std::string_view text, std::string* why);

// Whether the template names parts by their titles ({title}).
bool UsesTitle(const NameTemplate& pattern);

// The file name of part k of sourcePath by the template ("clip_007.avi"); title is the part's
// name from a cut list, "" for none.
std::string TemplateFileName(const NameTemplate& pattern, const std::string& sourcePath, int k,
                             const std::string& title = {});

// The output path of part k: TemplateFileName behind the output-folder text, as OutputPath puts
// the rule's name there.
std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k,
                       const NameTemplate& pattern, const std::string& title = {});

// The name titles give part k: titles[k], "" when there is none.
const std::string& PartTitle(const std::vector<std::string>& titles, int k);

// The output path of part k by pattern when there is one, else by the naming rule: what a run
// that may be given a template names its parts.
std::string OutputPath(const std::string& sourcePath, const std::string& outputFolder, int k,
                       const std::optional<NameTemplate>& pattern, const std::string& title = {});

// The first two of the part numbers given (in that order) that the template gives one name, the
// earlier first; nullopt when every part gets a name of its own. titles: the parts' names from a
// cut list, by part number.
std::optional<std::pair<int, int>> PartsWithOneName(const NameTemplate& pattern,
                                                    const std::string& sourcePath,
                                                    const std::vector<int>& parts,
                                                    const std::vector<std::string>& titles = {});

// Where the parts of several sources split in one run would meet: two sources that would write
// one file, or a part that would replace another source of the run (one file on the disk, by
// its device and inode). Each pair of sources is named once, the earlier source first for a
// file both write.
struct PathClash {
    enum class Kind { SameFile, ReplacesSource };
    Kind kind;
    std::size_t first =
        0;  // SameFile: the source that plans path first; ReplacesSource: its writer
    std::size_t second = 0;  // SameFile: the other one; ReplacesSource: the source it replaces
    std::string path;
};

// The clashes of sources[i] planning the paths plannedPaths[i], in the order met.
std::vector<PathClash> PathClashes(const std::vector<std::string>& sources,
                                   const std::vector<std::vector<std::string>>& plannedPaths);

}  // namespace split
