// The host's log: one line on standard error per event.
#pragma once

#include <string_view>

namespace brasvel {

// Writes "[brasvel] {text}" and a line break to standard error in one write.
void log_host_line(std::string_view text);

}  // namespace brasvel
