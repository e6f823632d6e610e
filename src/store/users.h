// Staff user rows: the published `User` (never the PIN) with its loader and
// JSON form, and the backup rows that do carry the PIN.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "store/database.h"

namespace brasvel::store {

struct User {
  std::string id;
  std::string name;
  std::string role;

  bool operator==(const User&) const = default;
};

inline constexpr std::string_view kSelectUsers = "SELECT id, name, role FROM users ORDER BY rowid";
inline constexpr std::string_view kSelectUserExportRows = "SELECT id, name, pin, role FROM users ORDER BY rowid";

// The user whose id and PIN are exactly these texts; DbError::no_rows() when
// there is none, or the database's error. Writes nothing.
DbResult<User> check_user_pin(sqlite3* db, std::string_view user_id, std::string_view pin);

// Whether a user has this id (exactly).
DbResult<bool> user_exists(sqlite3* db, std::string_view user_id);

// Every user in insertion order; fails only when the query cannot be prepared.
DbResult<std::vector<User>> load_users(sqlite3* db);

// Users from the remaining rows of a statement whose columns 0 to 2 are id,
// name and role. A row with a column that is not text is left out; a failing
// step ends the list.
std::vector<User> read_user_rows(Statement& stmt);

// {"id", "name", "role"}.
Json user_to_json(const User& user);

// One backup row from the current row of a kSelectUserExportRows statement;
// nothing when a column is not text.
std::optional<Json> user_export_row(const Statement& row);

// Gives every administrator `pin`. Runs in the caller's transaction.
DbResult<void> set_admin_pins(sqlite3* db, std::string_view pin);

// Removes the users other than administrators whose PIN is one of `pins`
// (the built-in PINs). Runs in the caller's transaction.
DbResult<void> delete_non_admins_with_pins(sqlite3* db, const std::vector<std::string>& pins);

}  // namespace brasvel::store
