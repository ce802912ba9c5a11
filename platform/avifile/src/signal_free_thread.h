// A thread of the library's own that takes no signal: signals stay with the caller's threads,
// which wait for input and look at what a signal asked for.
#pragma once

#include <functional>
#include <thread>

namespace avifile {

// Runs `work` on a new thread with every signal blocked; a thread that is not joinable when none
// is to be had (the caller then does the work itself).
std::thread SignalFreeThread(std::function<void()> work);

}  // namespace avifile
