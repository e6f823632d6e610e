// Paths kept inside a folder: the check that no symbolic link leads a path
// out of the folder it was joined to.
#pragma once

#include <filesystem>
#include <optional>

namespace brasvel::platform {

// The canonical form of `path` (every symbolic link resolved) when it exists
// and lies inside `root`, which is itself canonical; nothing otherwise.
std::optional<std::filesystem::path> canonical_inside(const std::filesystem::path& path,
                                                      const std::filesystem::path& root);

}  // namespace brasvel::platform
