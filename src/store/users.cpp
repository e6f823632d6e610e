/*
 * Reads and writes staff user rows: the PIN check, the existence test, the PIN-free user list and
 * its JSON form, the backup rows that carry the PIN, and bulk PIN resets and removals. The list
 * and backup readers share read_texts, so a row with any non-text column is skipped instead of
 * failing the whole result.
 */
#include "store/users.h"

#include "store/row_walk.h"

#include <array>
#include <optional>
#include <utility>

namespace brasvel::store {

namespace {

// Columns 0 to N-1 of the current row as texts; nothing when one is not text.
template <std::size_t N>
std::optional<std::array<std::string, N>> read_texts(const Statement& row) {
  std::array<std::string, N> texts;
  // Stops at the first non-text column, so a partly filled array is never returned.
  for (std::size_t i = 0; i < N; ++i) {
    auto text = column_text(row, static_cast<int>(i));
    if (!text) return std::nullopt;
    texts[i] = std::move(text).value();
  }
  return texts;
}

}  // namespace

DbResult<User> check_user_pin(sqlite3* db, std::string_view user_id, std::string_view pin) {
  auto read = [](const Statement& row) -> DbResult<User> {
    User user;
    DbError error;
    if (!take(column_text(row, 0), user.id, error) || !take(column_text(row, 1), user.name, error) ||
        !take(column_text(row, 2), user.role, error)) {
      return fail(std::move(error));
    }
    return user;
  };
  // Id and PIN must both match in the query, so a wrong PIN looks the same as an unknown user: a
  // no-rows error.
  return query_row<User>(db, "SELECT id, name, role FROM users WHERE id = ?1 AND pin = ?2", read, user_id, pin);
}

DbResult<bool> user_exists(sqlite3* db, std::string_view user_id) {
  auto found = query_row<bool>(db, "SELECT 1 FROM users WHERE id = ?1", [](const Statement&) -> DbResult<bool> { return true; },
                               user_id);
  // No rows is the normal answer for an absent id and becomes false; every other error is passed
  // through.
  if (!found && found.error().is_no_rows()) return false;
  return found;
}

DbResult<std::vector<User>> load_users(sqlite3* db) {
  auto stmt = Statement::prepare(db, kSelectUsers);
  if (!stmt) return fail(std::move(stmt).error());
  // Only preparing can fail here; unreadable rows are left out by read_user_rows.
  return read_user_rows(*stmt);
}

std::vector<User> read_user_rows(Statement& stmt) {
  std::vector<User> users;
  // The lambda reads through the captured `stmt`, the same statement it is handed.
  for_each_row(stmt, [&](const Statement&) {
    if (auto t = read_texts<3>(stmt)) users.push_back(User{std::move((*t)[0]), std::move((*t)[1]), std::move((*t)[2])});
  });
  return users;
}

Json user_to_json(const User& user) {
  Json out = Json::object();
  out["id"] = user.id;
  out["name"] = user.name;
  out["role"] = user.role;
  return out;
}

std::optional<Json> user_export_row(const Statement& row) {
  auto t = read_texts<4>(row);
  if (!t) return std::nullopt;
  Json out = Json::object();
  out["id"] = std::move((*t)[0]);
  out["name"] = std::move((*t)[1]);
  out["pin"] = std::move((*t)[2]);
  out["role"] = std::move((*t)[3]);
  return out;
}

DbResult<void> set_admin_pins(sqlite3* db, std::string_view pin) {
  auto done = execute(db, "UPDATE users SET pin = ?1 WHERE role = 'admin'", pin);
  if (!done) return fail(std::move(done).error());
  return {};
}

DbResult<void> delete_non_admins_with_pins(sqlite3* db, const std::vector<std::string>& pins) {
  auto stmt = Statement::prepare(db, "DELETE FROM users WHERE role <> 'admin' AND pin IN (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!stmt) return fail(std::move(stmt).error());
  // The SQL has six placeholders, so `pins` must hold exactly six texts; any other count fails
  // before anything is bound.
  if (static_cast<std::size_t>(stmt->parameter_count()) != pins.size()) {
    return fail(parameter_count_error(static_cast<int>(pins.size()), stmt->parameter_count()));
  }
  for (std::size_t i = 0; i < pins.size(); ++i) {
    if (auto bound = stmt->bind_text(static_cast<int>(i) + 1, pins[i]); !bound) return fail(std::move(bound).error());
  }
  // Steps until Done; a DELETE returns no rows, so this normally takes one step, and a failing
  // step returns its error.
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step).error());
    if (*step == Statement::Step::Done) return {};
  }
}

}  // namespace brasvel::store
