// The local application-data folder on Linux, and private folders and files
// inside it (PINs and tokens live in the database).
#pragma once

#include <filesystem>
#include <optional>

namespace brasvel::platform {

// $XDG_DATA_HOME when it is set and absolute, else $HOME/.local/share when
// HOME is set and absolute; nothing otherwise (callers fall back to ".").
std::optional<std::filesystem::path> local_app_data_dir();

// Creates `dir` and its missing parents with mode 0700. Existing folders are
// left as they are. Returns false when the folder does not exist afterwards.
bool create_private_dirs(const std::filesystem::path& dir);

// Creates `file` empty with mode 0600 when it does not exist; an existing file
// is left alone. Failures are ignored (the caller's open reports them).
void create_private_file(const std::filesystem::path& file);

}  // namespace brasvel::platform
