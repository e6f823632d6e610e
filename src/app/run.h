// The program's entry: the POS window with the host, or the host alone when
// there is no display or VELMOR_HEADLESS is 1.
#pragma once

namespace brasvel::app {

// Runs the program; the process ends inside it (0 after the window closed or
// on SIGINT or SIGTERM, 101 when the desktop application cannot start).
int run(int argc, char** argv);

}  // namespace brasvel::app
