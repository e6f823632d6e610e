// A copy of what a lock-out book holds for one key, read under its lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "server/lockout_book.h"

namespace brasvel::testing {

inline std::optional<server::LockoutEntry> lockout_entry(server::LockoutBook& book, const std::string& key) {
  std::lock_guard lock(book.mutex);
  const auto found = book.entries.find(key);
  if (found == book.entries.end()) return std::nullopt;
  return found->second;
}

}  // namespace brasvel::testing
