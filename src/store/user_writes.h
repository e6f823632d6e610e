// The database steps of the staff-user routes: each runs one transaction
// with the revision bump on the connection it is given and returns the new
// revision.
// Names are stored trimmed of white space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "store/database.h"

namespace brasvel::store {

// The new revision, or why the change was not made: refused (kLastAdmin)
// when it would leave the shop without an administrator, else the
// database's text.
using UserRowResult = Result<std::int64_t>;

inline constexpr std::string_view kLastAdmin = "Cannot remove the last admin";

// Inserts the user (the name trimmed) and bumps the revision. An id that
// exists already fails with the unique-constraint error.
DbResult<std::int64_t> insert_user_row(sqlite3* db, const std::string& id,
                                              const std::string& name, const std::string& pin,
                                              const std::string& role);

// Replaces the given fields of user `id`, keeping the stored value of each
// field that is none, trims the resulting name and bumps the revision. An
// unknown id fails with the no-row text. A change that takes away the role
// "admin" from the last user holding it is refused.
UserRowResult update_user_row(sqlite3* db, const std::string& id, const std::optional<std::string>& name,
                              const std::optional<std::string>& pin, const std::optional<std::string>& role);

// Deletes user `id` (an unknown id deletes nothing and still succeeds) and
// bumps the revision. Deleting the last user whose role is "admin" is
// refused.
UserRowResult delete_user_row(sqlite3* db, const std::string& id);

}  // namespace brasvel::store
