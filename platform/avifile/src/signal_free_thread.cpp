/*
 * Starts a thread while its creator has every signal blocked, so that the new thread inherits that
 * mask from its first instruction, and then restores the creator's own mask.
 */
#include "signal_free_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace avifile {

std::thread SignalFreeThread(std::function<void()> work) {
    // A new thread starts with its creator's mask.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread thread;
    try {
        thread = std::thread(std::move(work));
    } catch (const std::system_error&) {
    }
    // Reached after a failed start too, with `thread` still not joinable.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace avifile
