// A test fixture over a real store: a database opened (created, migrated and
// seeded) in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/json_write.h"
#include "store/database.h"
#include "store/open.h"
#include "store/row_walk.h"
#include "support/temp_dir.h"

namespace brasvel::testing {

// The rows `map` reads from the rest of `stmt` as a JSON array in row order:
// unreadable rows are left out, a failing step ends the array.
template <class Map>
Json json_rows(store::Statement& stmt, Map&& map) {
  Json rows = Json::array();
  for (auto& row : store::collect_rows<Json>(stmt, std::forward<Map>(map))) rows.push_back(std::move(row));
  return rows;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { open_store("pos.db"); }

  // Opens (or creates) a store file in the folder, replacing the connection.
  void open_store(const std::string& name) {
    auto opened = store::open_pos_database(dir_ / name);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    conn_ = std::move(opened).value();
  }
  sqlite3* db() { return conn_.get(); }
  void run_sql(std::string_view sql) {
    auto r = store::run_batch(db(), sql);
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << sql;
  }

  TempDir dir_;
  store::Connection conn_;
};

}  // namespace brasvel::testing
