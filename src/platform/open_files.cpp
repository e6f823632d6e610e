#include "platform/open_files.h"

#include <sys/resource.h>

namespace brasvel::platform {

std::optional<std::uint64_t> raise_open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // An unlimited hard limit cannot be the soft one: the soft one stays.
    (void)setrlimit(RLIMIT_NOFILE, &raised);
  }
  return open_file_limit();
}

std::optional<std::uint64_t> open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace brasvel::platform
