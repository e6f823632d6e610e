// The desktop application: GTK's application with the one POS window, the
// setup hook that starts the host and keeps the computer awake while the
// window is open, and the end of the program when the window closes or on
// SIGINT or SIGTERM.
#pragma once

#include "app/desktop_context.h"

namespace brasvel::app {

// Opens the display for GTK; false when there is none (GTK stays unused).
bool open_display();

// Runs the application until its window is closed or a stop signal arrives
// (platform/stop_signals.h); the program's exit code: 0, or 101 when GTK's
// application could not run.
int run_desktop_app(const AppContext& context);

}  // namespace brasvel::app
