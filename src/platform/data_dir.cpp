/*
 * Finds the per-user data folder and creates owner-only folders and files inside it, leaving ones
 * that already exist unchanged.
 */
#include "platform/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace brasvel::platform {

namespace fs = std::filesystem;

std::optional<fs::path> local_app_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return fs::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

bool create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  const fs::path parent = dir.parent_path();
  // Parents are made first. A parent's failure is not checked, because the child's mkdir then
  // fails and the final check returns false. The root's parent is itself, which ends the
  // recursion.
  if (!parent.empty() && parent != dir) create_private_dirs(parent);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return fs::is_directory(dir, ec);
}

void create_private_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace brasvel::platform
