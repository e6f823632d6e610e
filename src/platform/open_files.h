// The process's limit of open files (descriptors).
#pragma once

#include <cstdint>
#include <optional>

namespace brasvel::platform {

// Raises the soft limit to the hard one; returns the soft limit in force
// afterwards (nothing when it cannot be read).
std::optional<std::uint64_t> raise_open_file_limit();

// The soft limit in force; nothing when it cannot be read or is unlimited.
std::optional<std::uint64_t> open_file_limit();

}  // namespace brasvel::platform
