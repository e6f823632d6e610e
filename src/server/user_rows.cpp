/*
 * Writes rows of the users table, each change in its own transaction that also bumps the store's
 * revision and returns the new revision once committed. Inserts go straight through, while updates
 * and deletes pass through change_users. That function counts administrators before and after the
 * change inside the same transaction, and refuses with LastAdmin a change that takes the count
 * from one or more down to zero. Names are stored trimmed of white space; PINs and roles are
 * stored as given. Inserts return the store's error as it is, while updates and deletes wrap it in
 * a Database-kind UserRowError.
 */
#include "server/user_rows.h"

#include <string_view>
#include <utility>

#include "common/white_space.h"
#include "store/revision.h"

namespace brasvel::server {

namespace {

constexpr std::string_view kInsertUser = "INSERT INTO users (id, name, pin, role) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kSelectUserFields = "SELECT name, pin, role FROM users WHERE id = ?1";
constexpr std::string_view kUpdateUser = "UPDATE users SET name = ?2, pin = ?3, role = ?4 WHERE id = ?1";
constexpr std::string_view kDeleteUser = "DELETE FROM users WHERE id = ?1";
// Counted by change_users around each update or delete; only a role of exactly 'admin' is counted.
constexpr std::string_view kCountAdmins = "SELECT COUNT(*) FROM users WHERE role = 'admin'";

UserRowError database_error(store::DbError error) { return UserRowError{UserRowError::Kind::Database, std::move(error)}; }

// Reads the single row that COUNT(*) yields; any failure to prepare or step is returned as it is.
store::DbResult<std::int64_t> count_admins(sqlite3* db) {
  auto stmt = store::Statement::prepare(db, kCountAdmins);
  if (!stmt) return fail(std::move(stmt).error());
  if (auto row = stmt->step_row(); !row) return fail(std::move(row).error());
  return store::column_i64(*stmt, 0);
}

struct StoredUser {
  std::string name;
  std::string pin;
  std::string role;
};

// Reads the stored name, PIN and role of `id`, so that an update can keep the fields its patch
// leaves out.
store::DbResult<StoredUser> select_user(sqlite3* db, const std::string& id) {
  auto stmt = store::Statement::prepare(db, kSelectUserFields);
  if (!stmt) return fail(std::move(stmt).error());
  if (auto bound = stmt->bind_all(id); !bound) return fail(std::move(bound).error());
  if (auto row = stmt->step_row(); !row) return fail(std::move(row).error());
  StoredUser user;
  // Each pair gives a column index and the field it fills, so all three columns share one
  // read-and-check path.
  for (auto [index, field] : {std::pair{0, &user.name}, std::pair{1, &user.pin}, std::pair{2, &user.role}}) {
    auto text = store::column_text(*stmt, index);
    if (!text) return fail(std::move(text).error());
    *field = std::move(text).value();
  }
  return user;
}

// Runs `change` inside a transaction, refuses it when it took the last
// administrator away, bumps the revision and commits. Any failure rolls the
// whole transaction back.
template <class Change>
UserRowResult change_users(sqlite3* db, Change&& change) {
  auto transaction = store::Transaction::begin(db);
  if (!transaction) return fail(database_error(std::move(transaction).error()));
  auto admins_before = count_admins(db);
  if (!admins_before) return fail(database_error(std::move(admins_before).error()));
  if (auto changed = change(); !changed) return fail(database_error(std::move(changed).error()));
  auto admins_after = count_admins(db);
  if (!admins_after) return fail(database_error(std::move(admins_after).error()));
  // Example: the only administrator is patched to cashier, so before is 1 and after is 0, and the
  // change is refused. With no administrator before, the change is let through, since before is 0.
  if (*admins_before >= 1 && *admins_after == 0) return fail(UserRowError{UserRowError::Kind::LastAdmin, {}});
  auto revision = store::bump_revision(db);
  if (!revision) return fail(database_error(std::move(revision).error()));
  if (auto committed = transaction->commit(); !committed) return fail(database_error(std::move(committed).error()));
  return *revision;
}

}  // namespace

store::DbResult<std::int64_t> insert_user_row(sqlite3* db, const std::string& id,
                                              const std::string& name, const std::string& pin,
                                              const std::string& role) {
  auto transaction = store::Transaction::begin(db);
  if (!transaction) return fail(std::move(transaction).error());
  // An insert cannot take an administrator away, so it skips the count check; the name is trimmed
  // here as in updates.
  if (auto inserted = store::execute(db, kInsertUser, id, trim_white_space(name), pin, role); !inserted) {
    return fail(std::move(inserted).error());
  }
  auto revision = store::bump_revision(db);
  if (!revision) return fail(std::move(revision).error());
  if (auto committed = transaction->commit(); !committed) return fail(std::move(committed).error());
  return *revision;
}

UserRowResult update_user_row(sqlite3* db, const std::string& id, const std::optional<std::string>& name,
                              const std::optional<std::string>& pin, const std::optional<std::string>& role) {
  // Failing to read the row or to write it counts as the change failing, and change_users turns
  // either into a Database error.
  return change_users(db, [&]() -> store::DbResult<int> {
    auto stored = select_user(db, id);
    if (!stored) return fail(std::move(stored).error());
    // A field absent from the patch keeps its stored value; the stored name is trimmed again when
    // it is written back.
    const std::string& new_name = name ? *name : stored->name;
    const std::string& new_pin = pin ? *pin : stored->pin;
    const std::string& new_role = role ? *role : stored->role;
    return store::execute(db, kUpdateUser, id, trim_white_space(new_name), new_pin, new_role);
  });
}

UserRowResult delete_user_row(sqlite3* db, const std::string& id) {
  return change_users(db, [&] { return store::execute(db, kDeleteUser, id); });
}

}  // namespace brasvel::server
