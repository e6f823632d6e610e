// The database file and its opening: where `brasvel.db` lives, and the
// opening that creates, migrates, repairs and seeds it.
#pragma once

#include <filesystem>
#include <optional>

#include "store/database.h"

namespace brasvel::store {

// The database file inside `folder` (created with its parents, mode 0700,
// failure ignored); without a folder, inside `com.brasvel.pos` in the local
// application-data folder, or in the current folder when none is known.
std::filesystem::path pos_database_path(std::optional<std::filesystem::path> folder);

// Opens the database at `path` (creating the file with mode 0600), sets the
// connection pragmas, runs the creation script and the tolerant migrations
// and repairs, and seeds empty tables. Fails with SQLite's error, the
// connection closed, when the file cannot be opened, the pragmas fail or the
// creation script fails; every later step's failure is ignored.
DbResult<Connection> open_pos_database(const std::filesystem::path& path);

}  // namespace brasvel::store
