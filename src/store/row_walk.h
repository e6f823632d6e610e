// Walking the rows of a query: the list loaders' shared rules. A row that
// cannot be read is left out, a failing step ends the list quietly with the
// rows read so far.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "store/database.h"

namespace brasvel::store {

// Calls `on_row(stmt)` for each row until the rows end or a step fails.
template <class F>
void for_each_row(Statement& stmt, F&& on_row) {
  for (;;) {
    auto step = stmt.step();
    if (!step || *step == Statement::Step::Done) return;
    on_row(stmt);
  }
}

// Like for_each_row, but a failing step is the outcome instead of the end:
// for readers that must not pass a shortened list off as the whole.
template <class F>
DbResult<void> for_each_row_checked(Statement& stmt, F&& on_row) {
  for (;;) {
    auto step = stmt.step();
    if (!step) return fail(std::move(step).error());
    if (*step == Statement::Step::Done) return {};
    on_row(stmt);
  }
}

// The rows that `map` reads (it returns a DbResult<T> or std::optional<T>).
template <class T, class Map>
std::vector<T> collect_rows(Statement& stmt, Map&& map) {
  std::vector<T> rows;
  for_each_row(stmt, [&](const Statement& row) {
    if (auto value = map(row)) rows.push_back(std::move(*value));
  });
  return rows;
}

// Prepares `sql` and collects its rows; fails only when it cannot be prepared.
template <class T, class Map>
DbResult<std::vector<T>> load_rows(sqlite3* db, std::string_view sql, Map&& map) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(std::move(stmt).error());
  return collect_rows<T>(*stmt, std::forward<Map>(map));
}

// load_rows with for_each_row_checked: unreadable rows are still left out,
// but a failing step fails the whole read.
template <class T, class Map>
DbResult<std::vector<T>> load_rows_checked(sqlite3* db, std::string_view sql, Map&& map) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(std::move(stmt).error());
  std::vector<T> rows;
  auto walked = for_each_row_checked(*stmt, [&](const Statement& row) {
    if (auto value = map(row)) rows.push_back(std::move(*value));
  });
  if (!walked) return fail(std::move(walked).error());
  return rows;
}

// Moves a column's value into `out`; on failure keeps the error and gives
// false, so a row mapper can chain its columns with &&.
template <class T>
bool take(DbResult<T> value, T& out, DbError& error) {
  if (!value) {
    error = std::move(value).error();
    return false;
  }
  out = std::move(value).value();
  return true;
}

// A flag stored as a 32-bit integer: any value other than 0 is true.
inline bool take_flag(const Statement& stmt, int index, bool& out, DbError& error) {
  std::int32_t value = 0;
  if (!take(column_i32(stmt, index), value, error)) return false;
  out = value != 0;
  return true;
}

}  // namespace brasvel::store
