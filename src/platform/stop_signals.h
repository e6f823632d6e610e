// SIGINT and SIGTERM as the request to stop the program. Once they are
// caught, neither ever takes its default action, in whichever thread it
// lands: each one marks the request and wakes whoever waits for it, so a
// signal during the start, or a second one during the stop, ends nothing.
#pragma once

namespace brasvel::platform {

// Catches SIGINT and SIGTERM for the whole process and unblocks them in the
// calling thread. Uses system calls only, so it may run before any
// library's constructor; called again, it puts the handler back should
// something have replaced it.
void catch_stop_signals() noexcept;

// Whether a stop signal has arrived.
bool stop_requested() noexcept;

// A descriptor that becomes readable, and stays so, once a stop signal has
// arrived (for an event loop to watch); -1 when none could be made (then
// only stop_requested() tells).
int stop_request_fd() noexcept;

// Returns once a stop signal has arrived (at once when one already did).
void wait_for_stop_request();

}  // namespace brasvel::platform
