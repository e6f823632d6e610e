/*
 * Resolves a path with std::filesystem::canonical and accepts it only when root's components are a
 * prefix of the result's.
 */
#include "platform/folder_paths.h"

namespace brasvel::platform {

namespace fs = std::filesystem;

namespace {

// Whole components are compared, so /srv/data2 is not inside /srv/data.
bool is_inside(const fs::path& candidate, const fs::path& root) {
  auto c = candidate.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *c != *r) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> canonical_inside(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  auto canonical = fs::canonical(path, ec);
  if (ec || !is_inside(canonical, root)) return std::nullopt;
  return canonical;
}

}  // namespace brasvel::platform
