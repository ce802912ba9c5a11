// Cut lists as text files, read for --at @FILE and the window's Import, written for its Export.
// Three forms are read, line by line, and may not be mixed in one file:
//   a plain list:  one time or frame a line, as --at takes them ("1:30", "f900"), a name after it
//                  optional ("1:30 The second act");
//   chapter lines: as video sites take them, "0:00 Intro", "1:02:03 Part two" (the same form: a
//                  time, then the chapter's name, with an optional "-" between them);
//   CSV:           "start,end,name" with or without that header line; the fields may be quoted
//                  ("..." with "" for a quote), end and name may be empty.
// A line that begins with '#' is a comment (a '#' later in a line is part of a name); blank
// lines are skipped; a UTF-8 byte-order mark and CR line ends are taken.
// Each line's time is where a part begins, and its name names that part. A line at the video's
// start (0, f0) begins the first part and is no cut; every later line is a cut. In CSV, an end
// that is not the next line's start is a cut too: the stretch up to the next start (or after
// the last line's end, to the video's end) is a part of its own, without a name, so that
// nothing of the video is left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "split/times.h"

namespace split {

// A cut list: the cuts, in the order given, and a name for each part (names[k] names part k,
// the part that begins at cuts[k - 1] or, for k = 0, at the start; "" or beyond the end: none).
struct CutList {
    std::vector<TimeSpec> cuts;
    std::vector<std::string> names;
};

// Why a cut list can't be read: the line (from 1; 0 for the file as a whole) and why.
struct CutListRefused {
    std::size_t line = 0;
    std::string why;
};

// The cut list in text.
std::variant<CutList, CutListRefused> ReadCutList(std::string_view text);

// The cut list in the file at path ("-": standard input), at most kMaxCutListBytes long.
std::variant<CutList, CutListRefused> ReadCutListFile(const std::string& path);
constexpr std::size_t kMaxCutListBytes = 4 * 1024 * 1024;

// Why name can't name a part's file, nullopt when it can: a name is a file name, never a path,
// so it holds no '/' and is not "." or ".."; nor may it hold a control character.
std::optional<std::string> PartNameProblem(std::string_view name);

enum class CutListForm { Plain, Chapters, Csv };

// The cut list as text in form, read back by ReadCutList as the same list. Times are written as
// h:mm:ss.mmm (chapter lines as m:ss or h:mm:ss, with the fraction only where there is one),
// frames as f<frame> (chapter lines turn them into times by clock, when it is valid). Chapter
// lines always begin with the start ("0:00"), as video sites want; CSV has its header line.
std::string WriteCutList(const CutList& list, CutListForm form, FrameClock clock = {});

}  // namespace split
