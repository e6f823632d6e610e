// The desktop application: GTK's application with the one POS window, the
// setup hook that starts the host and keeps the computer awake while the
// window is open, and the end of the program when the window closes or on
// SIGINT or SIGTERM.
#pragma once

#include <signal.h>

#include "app/desktop_context.h"

namespace brasvel::app {

// Opens the display for GTK; false when there is none (GTK stays unused).
bool open_display();

// Runs the application until its window is closed or `stop_signals` (blocked
// in this thread) arrive; the program's exit code: 0, or 101 when GTK's
// application could not run.
int run_desktop_app(const AppContext& context, const sigset_t& stop_signals);

}  // namespace brasvel::app
