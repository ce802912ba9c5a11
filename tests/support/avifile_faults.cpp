/*
 * Keeps a first-in, first-out queue of failures per operation, under one mutex that both the
 * injecting and the taking side lock.
 */
#include "avifile_faults.h"

#include <deque>
#include <map>
#include <mutex>

namespace avifile::testing {

namespace {

struct Pending {
    HRESULT result;
    int count;  // calls left to fail
    int skip;   // calls left to run normally first
};

std::mutex faultMutex;
std::map<Operation, std::deque<Pending>> faults;

}  // namespace

void InjectFault(Operation op, HRESULT result, int count, int skip) {
    if (count <= 0) return;
    std::lock_guard lock(faultMutex);
    faults[op].push_back(Pending{result, count, skip < 0 ? 0 : skip});
}

void ClearInjectedFaults() {
    std::lock_guard lock(faultMutex);
    faults.clear();
}

std::optional<HRESULT> TakeInjectedFault(Operation op) {
    std::lock_guard lock(faultMutex);
    auto it = faults.find(op);
    if (it == faults.end() || it->second.empty()) return std::nullopt;
    Pending& p = it->second.front();
    // Only the front entry counts down: skip 1, count 2 gives one normal call, then two failures,
    // before the next entry's skip starts.
    if (p.skip > 0) {
        --p.skip;
        return std::nullopt;
    }
    // Copied first, since pop_front destroys the entry p refers to.
    const HRESULT r = p.result;
    if (--p.count == 0) it->second.pop_front();
    return r;
}

}  // namespace avifile::testing
