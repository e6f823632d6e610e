/*
 * Tests saving and loading product modifier groups and their options. save_modifier_groups
 * replaces one product's groups inside a transaction opened by the caller. The fixture helpers
 * begin that transaction and commit it only when the save succeeds. load_modifier_groups reads
 * every group ordered by product id and then sort order, skips unreadable or orphaned rows, and
 * returns fewer results when a table is missing. modifier_groups_to_json writes the groups with
 * keys in byte order, and collect_first_column, which gathers a query's text first column, is
 * tested on its own.
 */
#include "store/modifier_groups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "store/open.h"
#include "store/revision.h"
#include "store/sql_probe.h"
#include "store/store_test.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::query_rows;
using brasvel::testing::query_value;
using brasvel::testing::Row;
using brasvel::testing::TempDir;
using ::testing::ElementsAre;

// Both queries list rows in insertion order with every value as text, so tests can compare what a
// save wrote and in what order.
constexpr const char* kGroupRows =
    "SELECT id, product_id, name, type, required, sort_order FROM modifier_groups ORDER BY rowid";
constexpr const char* kOptionRows = "SELECT id, group_id, name, price_delta, sort_order FROM modifier_options "
                                    "ORDER BY rowid";

class ModifierGroupsTest : public brasvel::testing::StoreTest {
 protected:
  // Saves in a committed transaction of its own.
  void save_ok(std::string_view product_id, const std::vector<ModifierGroupInput>& groups) {
    // A failed ASSERT here leaves only this helper, not the calling test, so later steps in the
    // test still run.
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    auto saved = save_modifier_groups(db(), product_id, groups);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    ASSERT_TRUE(tx->commit().ok());
  }
  // Saves in a transaction that is dropped when the save fails.
  DbResult<void> save_or_roll_back(std::string_view product_id, const std::vector<ModifierGroupInput>& groups) {
    auto tx = Transaction::begin(db());
    // EXPECT instead of ASSERT because a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(tx.ok());
    auto saved = save_modifier_groups(db(), product_id, groups);
    if (saved.ok()) {
      EXPECT_TRUE(tx->commit().ok());
    }
    return saved;
  }

};

// Size (A: Small, Large) and Extras (B: Cheese).
std::vector<ModifierGroupInput> size_and_extras() {
  // Field order is id, name, type, required and options; each option is id, name and price delta.
  return {
      {"A", "Size", "single", true, {{"A1", "Small", 0.0}, {"A2", "Large", 2.5}}},
      {"B", "Extras", "multi", false, {{"B1", "Cheese", 1.0}}},
  };
}

TEST_F(ModifierGroupsTest, NoGroupsGivesAnEmptyList) {
  const auto groups = load_modifier_groups(db());
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(write_json(modifier_groups_to_json(groups)), "[]");
}

TEST_F(ModifierGroupsTest, SaveInsertsGroupsThenTheirOptionsWithListPositions) {
  // The revision is read before the save and compared after it, so saving groups must leave it
  // unchanged.
  const auto revision = read_revision(db());
  save_ok("p1", size_and_extras());
  // required is stored as 1 or 0 and sort_order is the group's list position. Option positions
  // restart at 0 in each group.
  EXPECT_THAT(query_rows(db(), kGroupRows),
              ElementsAre(Row{"A", "p1", "Size", "single", "1", "0"}, Row{"B", "p1", "Extras", "multi", "0", "1"}));
  EXPECT_THAT(query_rows(db(), kOptionRows),
              ElementsAre(Row{"A1", "A", "Small", "0.0", "0"}, Row{"A2", "A", "Large", "2.5", "1"},
                          Row{"B1", "B", "Cheese", "1.0", "0"}));
  // Groups first, each followed by its options.
  EXPECT_THAT(query_rows(db(), "SELECT g.id, o.id FROM modifier_options o JOIN modifier_groups g "
                               "ON g.id = o.group_id ORDER BY o.rowid"),
              ElementsAre(Row{"A", "A1"}, Row{"A", "A2"}, Row{"B", "B1"}));
  // Same value as before the save, so the save did not change the revision.
  EXPECT_EQ(read_revision(db()), revision);

  EXPECT_THAT(load_modifier_groups(db()),
              ElementsAre(ModifierGroup{"A", "p1", "Size", "single", true, {{"A1", "Small", 0.0}, {"A2", "Large", 2.5}}},
                          ModifierGroup{"B", "p1", "Extras", "multi", false, {{"B1", "Cheese", 1.0}}}));
}

TEST_F(ModifierGroupsTest, InsertOrderFollowsTheListNotTheIds) {
  // The group z and the option z2 come first in the list, so loading returns them first even
  // though their ids sort later.
  save_ok("p1", {{"z", "Z", "single", false, {{"z2", "Two", 0}, {"z1", "One", 0}}}, {"a", "A", "single", false, {}}});
  const auto groups = load_modifier_groups(db());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].id, "z");
  EXPECT_EQ(groups[1].id, "a");
  EXPECT_THAT(groups[0].options, ElementsAre(ModifierOption{"z2", "Two", 0}, ModifierOption{"z1", "One", 0}));
}

TEST_F(ModifierGroupsTest, SavingTheSameListAgainGivesTheSameRows) {
  // Comparing the full rowid-ordered rows shows a second save of the same list rewrites the same
  // content in the same order.
  save_ok("p1", size_and_extras());
  const auto groups = query_rows(db(), kGroupRows);
  const auto options = query_rows(db(), kOptionRows);
  save_ok("p1", size_and_extras());
  EXPECT_EQ(query_rows(db(), kGroupRows), groups);
  EXPECT_EQ(query_rows(db(), kOptionRows), options);
}

TEST_F(ModifierGroupsTest, SaveReplacesOnlyThatProductsGroups) {
  save_ok("p1", size_and_extras());
  save_ok("p2", {{"C", "Milk", "single", false, {{"C1", "Oat", 0.5}}}});
  // Replaces p1's A and B with only A: B, B1 and A's old options A1 and A2 go, while p2's C and C1
  // stay.
  save_ok("p1", {{"A", "Size", "single", false, {{"A3", "Medium", 1.0}}}});
  EXPECT_THAT(query_rows(db(), "SELECT id, product_id FROM modifier_groups ORDER BY id"),
              ElementsAre(Row{"A", "p1"}, Row{"C", "p2"}));
  EXPECT_THAT(query_rows(db(), "SELECT id, group_id FROM modifier_options ORDER BY id"),
              ElementsAre(Row{"A3", "A"}, Row{"C1", "C"}));
}

TEST_F(ModifierGroupsTest, EmptyListRemovesEverythingOfTheProduct) {
  save_ok("p1", size_and_extras());
  save_ok("p2", {{"C", "Milk", "single", false, {{"C1", "Oat", 0.5}}}});
  save_ok("p1", {});
  EXPECT_THAT(query_rows(db(), "SELECT id FROM modifier_groups"), ElementsAre(Row{"C"}));
  EXPECT_THAT(query_rows(db(), "SELECT id FROM modifier_options"), ElementsAre(Row{"C1"}));
}

TEST_F(ModifierGroupsTest, UniquenessFailureIsReturnedAndRollbackKeepsTheOldGroups) {
  save_ok("p1", size_and_extras());
  save_ok("p2", {{"C", "Milk", "single", false, {{"C1", "Oat", 0.5}}}});
  const auto groups = query_rows(db(), kGroupRows);
  const auto options = query_rows(db(), kOptionRows);
  struct Case {
    const char* label;
    std::vector<ModifierGroupInput> input;
    const char* message;
  };
  // Each case fails on a unique id, and the message is SQLite's constraint text unchanged. Ids are
  // unique across products, because a save of p1 clashes with p2's C and C1. Options in different
  // groups of one list also collide.
  const Case cases[] = {
      {"repeated group id",
       {{"N", "New", "single", false, {}}, {"N", "Again", "single", false, {}}},
       "UNIQUE constraint failed: modifier_groups.id"},
      {"group id of another product", {{"C", "Mine", "single", false, {}}}, "UNIQUE constraint failed: modifier_groups.id"},
      {"option id of another product",
       {{"N", "New", "single", false, {{"C1", "Taken", 0}}}},
       "UNIQUE constraint failed: modifier_options.id"},
      {"repeated option id",
       {{"N", "New", "single", false, {{"X", "One", 0}}}, {"M", "More", "multi", false, {{"X", "Two", 0}}}},
       "UNIQUE constraint failed: modifier_options.id"},
  };
  for (const auto& c : cases) {
    auto saved = save_or_roll_back("p1", c.input);
    ASSERT_FALSE(saved.ok()) << c.label;
    EXPECT_EQ(saved.error().message, c.message) << c.label;
    // After the failed save's transaction is dropped, p1's rows and p2's rows match what they were
    // before.
    EXPECT_EQ(query_rows(db(), kGroupRows), groups) << c.label;
    EXPECT_EQ(query_rows(db(), kOptionRows), options) << c.label;
  }
}

TEST_F(ModifierGroupsTest, FailingIdQueryFailsTheSave) {
  save_ok("p1", size_and_extras());
  // Ids collected from an interrupted query would miss groups whose options
  // then stay behind, so the interruption must fail the save.
  struct Interrupt {
    bool armed = true;
  } interrupt;
  DbResult<void> saved;
  {
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    // Interrupts the next statement's first step: the id query's.
    sqlite3_progress_handler(
        db(), 1,
        [](void* arg) -> int {
          auto* state = static_cast<Interrupt*>(arg);
          const bool fire = state->armed;
          state->armed = false;
          return fire ? 1 : 0;
        },
        &interrupt);
    saved = save_modifier_groups(db(), "p1", {{"A", "Size", "single", false, {{"A9", "Other", 0}}}});
    // The handler is removed before the transaction goes out of scope, so the rollback is not
    // interrupted.
    sqlite3_progress_handler(db(), 0, nullptr, nullptr);
  }  // rolled back
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "interrupted");
  // The original A1, A2 and B1 remain and A9 was not kept.
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM modifier_options"), "3");
  EXPECT_EQ(query_value(db(), "SELECT group_concat(id) FROM modifier_options WHERE group_id = 'A'"), "A1,A2");
}

TEST_F(ModifierGroupsTest, FlagsAndTypesAsStored) {
  // The type is stored exactly as given, including empty and mixed case.
  save_ok("p1", {{"g1", "Any", "", false, {}}, {"g2", "Odd", "Some Type", true, {}}});
  EXPECT_THAT(query_rows(db(), "SELECT type, required FROM modifier_groups ORDER BY sort_order"),
              ElementsAre(Row{"", "0"}, Row{"Some Type", "1"}));
  // After loading, both 5 and -1 read as required, so any nonzero integer counts as true.
  run_sql("UPDATE modifier_groups SET required = 5 WHERE id = 'g1'; "
          "UPDATE modifier_groups SET required = -1 WHERE id = 'g2'");
  const auto groups = load_modifier_groups(db());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0].required);
  EXPECT_EQ(groups[0].type, "");
  EXPECT_TRUE(groups[1].required);
  EXPECT_EQ(groups[1].type, "Some Type");
}

TEST_F(ModifierGroupsTest, LoadOrdersByProductIdThenSortOrder) {
  run_sql("INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES "
          "('g3', 'pb', 'G3', 'single', 0, 0), ('g2', 'pa', 'G2', 'single', 0, 1), "
          "('g1', 'pa', 'G1', 'single', 0, 0), ('g4', 'pB', 'G4', 'single', 0, 0);"
          "INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order) VALUES "
          "('o2', 'g1', 'O2', 2, 1), ('o1', 'g1', 'O1', 1, 0), ('o3', 'g3', 'O3', -0.5, 0);");
  const auto groups = load_modifier_groups(db());
  std::vector<std::string> ids;
  for (const auto& g : groups) ids.push_back(g.id);
  // Groups sort by product id, then by sort_order within a product (g1 before g2), regardless of
  // insertion order.
  EXPECT_THAT(ids, ElementsAre("g4", "g1", "g2", "g3"));  // "pB" < "pa" < "pb" in byte order
  // Options follow their sort_order, and the negative price delta of o3 is kept.
  EXPECT_THAT(groups[1].options, ElementsAre(ModifierOption{"o1", "O1", 1.0}, ModifierOption{"o2", "O2", 2.0}));
  EXPECT_THAT(groups[3].options, ElementsAre(ModifierOption{"o3", "O3", -0.5}));
}

TEST_F(ModifierGroupsTest, OrphansAndUnreadableRows) {
  run_sql("INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES "
          "('gone', 'no-such-product', 'Kept', 'single', 0, 0), "
          "('bad', 'p1', 'Bad', 'single', 'x', 0), "
          "('big', 'p1', 'Big', 'single', 2147483648, 1), "
          "('nameless', 'p1', x'41', 'single', 0, 2);"
          "INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order) VALUES "
          "('o1', 'gone', 'Ok', 1, 0), ('o2', 'gone', 'Text price', 'abc', 1), ('o3', 'nowhere', 'Orphan', 1, 0), "
          "('o4', 'bad', 'Of a skipped group', 1, 0), ('o5', 'gone', x'00', 1, 2);");
  // A group with no matching product is still loaded. Three groups are dropped: text required,
  // required beyond 32 bits, and a blob name. Options are dropped for a text price, a blob name, a
  // missing group or a skipped group ('bad').
  EXPECT_THAT(load_modifier_groups(db()),
              ElementsAre(ModifierGroup{"gone", "no-such-product", "Kept", "single", false, {{"o1", "Ok", 1.0}}}));
}

TEST_F(ModifierGroupsTest, MissingTablesGiveFewerGroupsOrOptions) {
  save_ok("p1", size_and_extras());
  run_sql("DROP TABLE modifier_options");
  // Without the options table, the groups load with empty option lists. Without the groups table,
  // the result is simply empty, since the load has no error result.
  const auto groups = load_modifier_groups(db());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0].options.empty());
  run_sql("DROP TABLE modifier_groups");
  EXPECT_TRUE(load_modifier_groups(db()).empty());
}

TEST_F(ModifierGroupsTest, SaveReportsAMissingTable) {
  run_sql("DROP TABLE modifier_options");
  // The error is SQLite's missing-table message, passed through unchanged.
  auto saved = save_or_roll_back("p1", size_and_extras());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "no such table: modifier_options");
}

TEST(ModifierGroupsJson, KeysInByteOrder) {
  const std::vector<ModifierGroup> groups = {
      {"A", "p1", "Size", "single", true, {{"A1", "Small", 0.0}, {"A2", "Large", 2.5}}},
      {"B", "p2", "Sauce \"maison\"", "multi", false, {{"B1", "Bad", std::nan("")}}},
      {"C", "p3", "Empty", "", false, {}},
  };
  // Keys are snake_case in byte order, and a NaN price delta is written as null.
  EXPECT_EQ(write_json(modifier_groups_to_json(groups)),
            R"([{"id":"A","name":"Size","options":[{"id":"A1","name":"Small","price_delta":0.0},)"
            R"({"id":"A2","name":"Large","price_delta":2.5}],"product_id":"p1","required":true,"type":"single"},)"
            R"({"id":"B","name":"Sauce \"maison\"","options":[{"id":"B1","name":"Bad","price_delta":null}],)"
            R"("product_id":"p2","required":false,"type":"multi"},)"
            R"({"id":"C","name":"Empty","options":[],"product_id":"p3","required":false,"type":""}])");
}

TEST_F(ModifierGroupsTest, CollectFirstColumnKeepsTextsInRowOrder) {
  auto stmt = Statement::prepare(db(), "SELECT column1 FROM (VALUES ('a'), (NULL), (7), (x'00'), ('b'), (1.5), ('c'))");
  ASSERT_TRUE(stmt.ok());
  // Only text values are collected. NULL, integer, blob and real rows are skipped without ending
  // the scan.
  EXPECT_THAT(collect_first_column(*stmt), ElementsAre("a", "b", "c"));
}

TEST_F(ModifierGroupsTest, CollectFirstColumnEndsAtAFailingStep) {
  // abs of the smallest 64-bit integer raises an integer overflow error on the third row.
  auto stmt = Statement::prepare(db(), "WITH t(x) AS (VALUES (1), (2), (3), (4)) "
                                       "SELECT CASE WHEN x = 3 THEN abs(-9223372036854775808) ELSE 'id' || x END "
                                       "FROM t");
  ASSERT_TRUE(stmt.ok());
  // The texts read before the failing step are returned, and the result carries no sign of the
  // failure.
  EXPECT_THAT(collect_first_column(*stmt), ElementsAre("id1", "id2"));
}

TEST_F(ModifierGroupsTest, CollectFirstColumnOnABoundQuery) {
  save_ok("p1", size_and_extras());
  save_ok("p2", {{"C", "Milk", "single", false, {}}});
  auto stmt = Statement::prepare(db(), "SELECT id FROM modifier_groups WHERE product_id = ?1");
  ASSERT_TRUE(stmt.ok());
  // Binds ?1 to p1 before collecting, so p2's group C is excluded.
  ASSERT_TRUE(stmt->bind_all(std::string_view("p1")).ok());
  EXPECT_THAT(collect_first_column(*stmt), ElementsAre("A", "B"));
}

}  // namespace
}  // namespace brasvel::store
