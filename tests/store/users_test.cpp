/*
 * Tests the user store's readers: load_users, read_user_rows over any statement of id, name and
 * role, the export statement read through user_export_row into JSON, and user_to_json. The
 * fixture's ScopedEnv members are built before SetUp opens the store, so the seeded admin and
 * cashier are expected to get the PINs 4321 and 8765 set here. Several tests swap in a table
 * without types so rows can hold values the loaders must skip.
 */
#include "store/users.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/open.h"
#include "store/sql_probe.h"
#include "store/store_test.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::ScopedEnv;
using brasvel::testing::TempDir;
using ::testing::ElementsAre;

// Users without column types or constraints, so that rows can hold any value.
constexpr std::string_view kLaxUsersTable = "DROP TABLE users; CREATE TABLE users (id, name, pin, role);";

class UsersTest : public brasvel::testing::StoreTest {
 protected:
  // A failed load is recorded as a test failure and gives an empty list, so the test goes on to
  // its checks.
  std::vector<User> users() {
    auto loaded = load_users(db());
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : std::vector<User>{};
  }
  // A failed prepare gives a null Json value, which compares unequal to any expected array.
  Json export_rows() {
    auto stmt = Statement::prepare(db(), kSelectUserExportRows);
    EXPECT_TRUE(stmt.ok());
    return stmt.ok() ? testing::json_rows(*stmt, user_export_row) : Json();
  }

  ScopedEnv admin_pin_{"VELMOR_INITIAL_ADMIN_PIN", "4321"};
  ScopedEnv cashier_pin_{"VELMOR_INITIAL_CASHIER_PIN", "8765"};
};

// The seeded u1 and u2 come first, then rows in insertion order, not by id: 'a0' follows 'u9'.
TEST_F(UsersTest, SeededUsersFirstThenInCreationOrder) {
  run_sql("INSERT INTO users (id, name, pin, role) VALUES ('u9', 'Zineb', '1111', 'cashier'), "
          "('a0', 'Amal', '2222', 'admin'), ('u3', 'Omar', '3333', 'waiter')");
  EXPECT_THAT(users(), ElementsAre(User{"u1", "Admin", "admin"}, User{"u2", "Tamsel", "cashier"},
                                   User{"u9", "Zineb", "cashier"}, User{"a0", "Amal", "admin"},
                                   User{"u3", "Omar", "waiter"}));
}

TEST_F(UsersTest, RowsWithAColumnThatIsNotTextAreLeftOut) {
  run_sql(kLaxUsersTable);
  run_sql("INSERT INTO users (id, name, pin, role) VALUES "
          "('u1', 'Admin', '1234', 'admin'), ('u2', NULL, '5678', 'cashier'), (3, 'Three', '3333', 'cashier'), "
          "('u4', 'Four', '4444', x'00'), ('u5', CAST(x'ff' AS TEXT), '5555', 'cashier'), "
          "('u6', 'Six', NULL, 'cashier'), ('u7', 'Seven', 7777, 'admin')");
  // u2 (NULL name), id 3 (an integer), u4 (blob role) and u5 (name cast from a blob) are left out;
  // u6 and u7 stay because load_users does not read the pin, while the export, which does, keeps
  // only u1.
  EXPECT_THAT(users(), ElementsAre(User{"u1", "Admin", "admin"}, User{"u6", "Six", "cashier"},
                                   User{"u7", "Seven", "admin"}));
  EXPECT_EQ(write_json(export_rows()), R"([{"id":"u1","name":"Admin","pin":"1234","role":"admin"}])");
}

// An empty table gives empty results, not an error.
TEST_F(UsersTest, EmptyTableGivesEmptyLists) {
  run_sql("DELETE FROM users");
  EXPECT_TRUE(users().empty());
  EXPECT_EQ(write_json(export_rows()), "[]");
}

TEST_F(UsersTest, MissingTableFailsTheLoader) {
  run_sql("DROP TABLE users");
  auto loaded = load_users(db());
  ASSERT_FALSE(loaded.ok());
  // The error carries SQLite's message as it stands.
  EXPECT_EQ(loaded.error().message, "no such table: users");
}

TEST_F(UsersTest, ReadsAnyStatementOfIdNameRole) {
  run_sql("INSERT INTO users (id, name, pin, role) VALUES ('u3', 'Omar', '3333', 'cashier')");
  // The statement's own filter and order decide the rows: u3 before u2 by id DESC.
  auto stmt = Statement::prepare(db(), "SELECT id, name, role FROM users WHERE role = 'cashier' ORDER BY id DESC");
  ASSERT_TRUE(stmt.ok());
  EXPECT_THAT(read_user_rows(*stmt), ElementsAre(User{"u3", "Omar", "cashier"}, User{"u2", "Tamsel", "cashier"}));
}

TEST_F(UsersTest, FailingStepEndsTheList) {
  // abs() of the smallest 64-bit integer fails at the third row, so both readers end there,
  // keeping rows 1 and 2 and never reaching row 4; the export maps columns by position, so 'admin'
  // lands in pin and 'r' in role.
  const char* sql =
      "WITH t(x) AS (VALUES (1), (2), (3), (4)) "
      "SELECT 'u' || x, 'N', CASE WHEN x = 3 THEN abs(-9223372036854775808) ELSE 'admin' END, 'r' FROM t";
  auto stmt = Statement::prepare(db(), sql);
  ASSERT_TRUE(stmt.ok());
  EXPECT_THAT(read_user_rows(*stmt), ElementsAre(User{"u1", "N", "admin"}, User{"u2", "N", "admin"}));
  auto export_stmt = Statement::prepare(db(), sql);
  ASSERT_TRUE(export_stmt.ok());
  EXPECT_EQ(write_json(testing::json_rows(*export_stmt, user_export_row)),
            R"([{"id":"u1","name":"N","pin":"admin","role":"r"},{"id":"u2","name":"N","pin":"admin","role":"r"}])");
}

TEST_F(UsersTest, JsonFormsWithAndWithoutPin) {
  // The quotes in the name are escaped, and no pin appears, neither here nor for any loaded user.
  const Json published = user_to_json(User{"u1", "Admin \"A\"", "admin"});
  EXPECT_EQ(write_json(published), R"({"id":"u1","name":"Admin \"A\"","role":"admin"})");
  EXPECT_FALSE(published.contains("pin"));
  for (const auto& user : users()) EXPECT_FALSE(user_to_json(user).contains("pin"));

  // Only the export carries the PINs, which come from the environment set by the fixture.
  EXPECT_EQ(write_json(export_rows()), R"([{"id":"u1","name":"Admin","pin":"4321","role":"admin"},)"
                                       R"({"id":"u2","name":"Tamsel","pin":"8765","role":"cashier"}])");
}

}  // namespace
}  // namespace brasvel::store
