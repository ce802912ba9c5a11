// The split mode: one program-wide value, TwoSegments whenever the window opens, changed only by
// the mode radios, read by the split run. The last three take a rule (engine/rule_cuts.h).
#pragma once

namespace ui {

enum SplitMode { TwoSegments = 0, EqualSegments = 1, AtTimes = 2, Every = 3, AtMost = 4 };

extern SplitMode splitMode;

// Whether the mode cuts by a rule worked out over each source (times, a duration, a size).
constexpr bool CutsByRule(SplitMode mode) {
    return mode == AtTimes || mode == Every || mode == AtMost;
}

}  // namespace ui
