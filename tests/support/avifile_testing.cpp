/*
 * Holds process-wide state that tests set and the library's seams read. Object counts are atomics,
 * while the version override and the two header-check switches each have a mutex. Holding verdicts
 * makes HeaderCheckVerdictReady block until the release wakes it.
 */
#include "avifile_testing.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace avifile::testing {

namespace {

std::atomic<int> liveFiles{0};
std::atomic<int> liveStreams{0};

std::mutex versionMutex;
std::optional<std::uint32_t> versionOverride;

std::mutex verdictMutex;
std::condition_variable verdictReleased;
bool verdictsHeld = false;
bool checksOnTheirThread = false;

}  // namespace

void CountObject(Object kind, int change) {
    (kind == Object::File ? liveFiles : liveStreams) += change;
}

int LiveFileCount() {
    return liveFiles.load();
}

int LiveStreamCount() {
    return liveStreams.load();
}

std::optional<std::uint32_t> VersionOverride() {
    std::lock_guard lock(versionMutex);
    return versionOverride;
}

void SetVersionOverride(std::optional<std::uint32_t> version) {
    std::lock_guard lock(versionMutex);
    versionOverride = version;
}

bool HeaderChecksOnTheirThread() {
    std::lock_guard lock(verdictMutex);
    // Holding implies the separate thread: a check waiting on the test's own thread would block
    // the very caller that has to release it.
    return verdictsHeld || checksOnTheirThread;
}

void CheckHeadersOnTheirThread(bool onTheirThread) {
    std::lock_guard lock(verdictMutex);
    checksOnTheirThread = onTheirThread;
}

void HeaderCheckVerdictReady() {
    std::unique_lock lock(verdictMutex);
    // Returns at once when nothing is held, and the predicate sends spurious wakeups back to
    // sleep.
    verdictReleased.wait(lock, [] { return !verdictsHeld; });
}

void HoldHeaderCheckVerdicts() {
    std::lock_guard lock(verdictMutex);
    verdictsHeld = true;
}

void ReleaseHeaderCheckVerdicts() {
    {
        std::lock_guard lock(verdictMutex);
        verdictsHeld = false;
    }
    // Several checks may be waiting, so all are woken.
    verdictReleased.notify_all();
}

}  // namespace avifile::testing
