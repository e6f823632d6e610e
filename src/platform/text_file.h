// Whole files for the desktop window's file operations: read at once, and
// written by replacing the file, so a failed write leaves the old one intact.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace brasvel::platform {

// The bytes of `file`; the error names the system's reason.
Result<std::string> read_whole_file(const std::filesystem::path& file);

// Writes `bytes` to a new file beside `file` and renames it over `file`. A
// symbolic link is followed, so the file it names is replaced. A file that
// existed keeps its permission bits; a new one gets 0666 less the umask.
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace brasvel::platform
