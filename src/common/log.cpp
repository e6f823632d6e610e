/*
 * Builds the prefix, the text and the line break in one buffer for a single write.
 */
#include "common/log.h"

#include <cstdio>
#include <string>

namespace brasvel {

void log_host_line(std::string_view text) {
  std::string line = "[brasvel] ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace brasvel
