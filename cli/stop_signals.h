// SIGTERM, SIGHUP and SIGINT during a tessaro-split run: the end of the user's session, or the
// user stopping the command. The handler only notes the signal; the run delivers it as the
// engine's logon-end notice at its next step, aborts a save in progress through the progress
// sink, and ends the process by the same signal once everything is released.
#pragma once

namespace tessaro::cli {

class StopSignals {
public:
    StopSignals();   // installs the handlers
    ~StopSignals();  // restores the previous ones

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal received, 0 while none.
    static int Received();
    // Restores the default action of the received signal and raises it again, so that the
    // parent sees how the process ended. Returns only when no signal was received.
    static void ReRaise();
};

}  // namespace tessaro::cli
