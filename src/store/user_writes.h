// The database steps of the staff-user routes: each runs one transaction
// with the revision bump on the connection it is given and returns the new
// revision.
// Names are stored trimmed of white space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "store/database.h"

namespace brasvel::store {

// Why a user change was not made.
struct UserRowError {
  enum class Kind {
    Database,   // `db` holds the database's error
    LastAdmin,  // the change would leave the shop without an administrator
  };
  Kind kind = Kind::Database;
  DbError db;
};

using UserRowResult = Result<std::int64_t, UserRowError>;

// Inserts the user (the name trimmed) and bumps the revision. An id that
// exists already fails with the unique-constraint error.
DbResult<std::int64_t> insert_user_row(sqlite3* db, const std::string& id,
                                              const std::string& name, const std::string& pin,
                                              const std::string& role);

// Replaces the given fields of user `id`, keeping the stored value of each
// field that is none, trims the resulting name and bumps the revision. An
// unknown id fails with DbError::no_rows(). A change that takes away the
// role "admin" from the last user holding it fails with LastAdmin.
UserRowResult update_user_row(sqlite3* db, const std::string& id, const std::optional<std::string>& name,
                              const std::optional<std::string>& pin, const std::optional<std::string>& role);

// Deletes user `id` (an unknown id deletes nothing and still succeeds) and
// bumps the revision. Deleting the last user whose role is "admin" fails
// with LastAdmin.
UserRowResult delete_user_row(sqlite3* db, const std::string& id);

}  // namespace brasvel::store
