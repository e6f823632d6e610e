#include "app/run.h"
#include "platform/stop_signals.h"

namespace {

// Run by the dynamic loader before any shared library's constructor, some of
// which start threads: from here on SIGINT and SIGTERM only ask for the stop.
// Started by the launcher (launcher.cpp), the process held them back until
// here, and one that came while the libraries loaded is taken now.
void catch_stop_signals_first(int, char**, char**) { brasvel::platform::catch_stop_signals(); }

[[gnu::used, gnu::section(".preinit_array")]] void (*const catch_first)(int, char**, char**) =
    &catch_stop_signals_first;

}  // namespace

int main(int argc, char** argv) { return brasvel::app::run(argc, argv); }
