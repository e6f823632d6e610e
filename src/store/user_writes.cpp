/*
 * Performs the staff-user writes, each in its own transaction that also bumps the revision and
 * returns it. Updates and deletes go through a shared wrapper that counts administrators before
 * and after the change and refuses a change that leaves none. Inserts skip that check, since
 * adding a row cannot lower the count. Names are trimmed before they are stored.
 */
#include "store/user_writes.h"

#include <string_view>
#include <utility>

#include "common/white_space.h"
#include "store/revision.h"
#include "store/row_walk.h"

namespace brasvel::store {

namespace {

constexpr std::string_view kInsertUser = "INSERT INTO users (id, name, pin, role) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kSelectUserFields = "SELECT name, pin, role FROM users WHERE id = ?1";
constexpr std::string_view kUpdateUser = "UPDATE users SET name = ?2, pin = ?3, role = ?4 WHERE id = ?1";
constexpr std::string_view kDeleteUser = "DELETE FROM users WHERE id = ?1";
constexpr std::string_view kCountAdmins = "SELECT COUNT(*) FROM users WHERE role = 'admin'";

// Wraps the database message as a plain Error for the route results.
Error database_error(DbError error) { return Error{std::move(error.message)}; }

// COUNT(*) always yields one row, read as an integer.
DbResult<std::int64_t> count_admins(sqlite3* db) {
  return query_row<std::int64_t>(db, kCountAdmins, [](const Statement& row) { return column_i64(row, 0); });
}

struct StoredUser {
  std::string name;
  std::string pin;
  std::string role;
};

DbResult<StoredUser> select_user(sqlite3* db, const std::string& id) {
  auto read = [](const Statement& row) -> DbResult<StoredUser> {
    StoredUser user;
    // The || chain stops at the first column that cannot be read as text, and its error is
    // returned.
    DbError error;
    if (!take(column_text(row, 0), user.name, error) || !take(column_text(row, 1), user.pin, error) ||
        !take(column_text(row, 2), user.role, error)) {
      return fail(std::move(error));
    }
    return user;
  };
  return query_row<StoredUser>(db, kSelectUserFields, read, id);
}

// Runs `change` inside a transaction, refuses it when it took the last
// administrator away, bumps the revision and commits. Any failure rolls the
// whole transaction back.
template <class Change>
UserRowResult change_users(sqlite3* db, Change&& change) {
  auto transaction = Transaction::begin(db);
  if (!transaction) return fail(database_error(std::move(transaction).error()));
  // Counting before the change is what lets the check tell a change that removed the last admin
  // from a database that had none to begin with.
  auto admins_before = count_admins(db);
  if (!admins_before) return fail(database_error(std::move(admins_before).error()));
  if (auto changed = change(); !changed) return fail(database_error(std::move(changed).error()));
  auto admins_after = count_admins(db);
  if (!admins_after) return fail(database_error(std::move(admins_after).error()));
  // Only a drop from at least one admin to zero is refused, as in before 1, after 0; a shop that
  // already had no admin can still be changed.
  if (*admins_before >= 1 && *admins_after == 0) return fail(Error{std::string(kLastAdmin), Error::Kind::Refused});
  // The revision is bumped only after the admin check passes, and its new value is what the caller
  // gets back.
  auto revision = bump_revision(db);
  if (!revision) return fail(database_error(std::move(revision).error()));
  if (auto committed = transaction->commit(); !committed) return fail(database_error(std::move(committed).error()));
  return *revision;
}

}  // namespace

DbResult<std::int64_t> insert_user_row(sqlite3* db, const std::string& id,
                                              const std::string& name, const std::string& pin,
                                              const std::string& role) {
  auto transaction = Transaction::begin(db);
  if (!transaction) return fail(std::move(transaction).error());
  // Only the name is trimmed; the PIN and role are stored exactly as given.
  if (auto inserted = execute(db, kInsertUser, id, trim_white_space(name), pin, role); !inserted) {
    return fail(std::move(inserted).error());
  }
  auto revision = bump_revision(db);
  if (!revision) return fail(std::move(revision).error());
  if (auto committed = transaction->commit(); !committed) return fail(std::move(committed).error());
  return *revision;
}

UserRowResult update_user_row(sqlite3* db, const std::string& id, const std::optional<std::string>& name,
                              const std::optional<std::string>& pin, const std::optional<std::string>& role) {
  return change_users(db, [&]() -> DbResult<int> {
    // Reading the stored row fills in each field the caller left as none; an unknown id fails this
    // read with no rows, which fails the update.
    auto stored = select_user(db, id);
    if (!stored) return fail(std::move(stored).error());
    const std::string& new_name = name ? *name : stored->name;
    const std::string& new_pin = pin ? *pin : stored->pin;
    const std::string& new_role = role ? *role : stored->role;
    // The merged name is trimmed as well, so a stored name is written back trimmed even when only
    // the PIN changes.
    return execute(db, kUpdateUser, id, trim_white_space(new_name), new_pin, new_role);
  });
}

UserRowResult delete_user_row(sqlite3* db, const std::string& id) {
  // An unknown id deletes zero rows, which is not an error, so the revision is still bumped.
  return change_users(db, [&] { return execute(db, kDeleteUser, id); });
}

}  // namespace brasvel::store
