// The words and numbers in which the window shows a planned split: the line under the slider in
// two-segment mode, the table of parts in equal-segments mode, and exact sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/rule_cuts.h"
#include "split/times.h"
#include "ui/cut_parts.h"
#include "ui/source_facts.h"

namespace ui {

// A size in MB (1048576 bytes) with three decimals, rounded: "0.812 MB".
std::string ExactSize(std::uint64_t bytes);
// "834,560 bytes"
std::string ByteCount(std::uint64_t bytes);

struct ShownText {
    std::string text;
    std::string toolTip;
};

// Two segments: where the cut lands (the key frame and its time) and the two parts' exact sizes;
// the tool tip gives each part's frames, audio samples, bytes and when each stream beside the
// video begins against its first frame, the frame asked for, and the source's note on its
// streams' durations (engine::StreamDurationsNote) when there is one. Where the cut lands by
// another rule than the key frame at or before (snap), the line says how far it landed from the
// time asked.
ShownText CutLine(const CutParts& plan, const SourceFacts& facts, std::int32_t target,
                  split::Snap snap = split::Snap::Before);

// The table of parts (every mode but two segments): one row per part number, written or not; the
// tool tips as the cut line's.
struct PartRow {
    std::string part;    // k
    std::string start;   // h:mm:ss.mmm of its first frame
    std::string length;  // its duration
    std::string frames;  // first to last frame
    std::string size;    // exact size, or why it is not written
    std::string file;    // the file name it is written to
    std::string why;     // why it is not written; empty for a part written
    std::string toolTip;
    bool written = false;
};
std::vector<PartRow> PartRows(const CutParts& plan, const SourceFacts& facts);

// Why a rule gives no cuts over a video of videoLength frames on clock, in words, or more parts
// than a plan may have (split::kDefaultMostParts); empty when its cuts can be written.
std::string RuleRefusal(const engine::RuleCuts& cuts, const engine::CutRule& rule,
                        std::int32_t videoLength, split::FrameClock clock);

}  // namespace ui
