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
  for (std::size_t i = 0; i < N; ++i) {
    auto text = column_text(row, static_cast<int>(i));
    if (!text) return std::nullopt;
    texts[i] = std::move(text).value();
  }
  return texts;
}

}  // namespace

DbResult<std::vector<User>> load_users(sqlite3* db) {
  auto stmt = Statement::prepare(db, kSelectUsers);
  if (!stmt) return fail(std::move(stmt).error());
  return read_user_rows(*stmt);
}

std::vector<User> read_user_rows(Statement& stmt) {
  std::vector<User> users;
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

Json read_user_export_rows(Statement& stmt) {
  Json rows = Json::array();
  for_each_row(stmt, [&](const Statement&) {
    auto t = read_texts<4>(stmt);
    if (!t) return;
    Json row = Json::object();
    row["id"] = std::move((*t)[0]);
    row["name"] = std::move((*t)[1]);
    row["pin"] = std::move((*t)[2]);
    row["role"] = std::move((*t)[3]);
    rows.push_back(std::move(row));
  });
  return rows;
}

}  // namespace brasvel::store
