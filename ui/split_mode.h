// The split mode: one program-wide value, TwoSegments whenever the window opens, changed only by
// the two mode radios, read by the split run.
#pragma once

namespace ui {

enum SplitMode { TwoSegments = 0, EqualSegments = 1 };

extern SplitMode splitMode;

}  // namespace ui
