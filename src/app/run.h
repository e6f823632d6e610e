// The program's entry: start-up of the store and the POS host.
#pragma once

namespace brasvel::app {

// Runs the program; returns its exit code.
int run(int argc, char** argv);

}  // namespace brasvel::app
