/*
 * Tests record_stock_movement against a real store, one movement per committed transaction through
 * the fixture's move helper, reading stock_qty and stock_movements back as text with the SQL probe
 * helpers. The tests expect a movement id to apply only once, the resulting stock to be clamped
 * into 0..2147483647, and only products with track_stock = 1 to change while every movement is
 * still recorded. They also expect a failure to be returned and left to rollback, and check the
 * 64-bit per-product sum and the 32-bit saturation helpers.
 */
#include "store/stock_movements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>

#include "store/open.h"
#include "store/products.h"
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

constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();

class StockMovementsTest : public brasvel::testing::StoreTest {
 protected:
  // The seeded products are replaced by three, each with stock 10: track_stock 1, 0 and 2, so only
  // 'tracked' is expected to change.
  void SetUp() override {
    StoreTest::SetUp();
    run_sql("DELETE FROM products;"
            "INSERT INTO products (id, name, price, category, image, track_stock, stock_qty) VALUES "
            "('tracked', 'T', 1.0, 'C', '', 1, 10), ('untracked', 'U', 1.0, 'C', '', 0, 10), "
            "('two', 'Two', 1.0, 'C', '', 2, 10);");
  }
  // Binds a 64-bit value, so a case can store a stock below zero or beyond the 32-bit range before
  // moving it.
  void set_stock(const std::string& product, std::int64_t stock) {
    ASSERT_TRUE(execute(db(), "UPDATE products SET stock_qty = ?1 WHERE id = ?2", stock, product).ok());
  }
  // Text from query_value, so expected stocks are compared as strings, and a missing product reads
  // as "<no row>".
  std::string stock(const std::string& product) {
    return query_value(db(), "SELECT stock_qty FROM products WHERE id = '" + product + "'");
  }
  // One movement in a committed transaction of its own.
  void move(std::string_view id, std::string_view product, std::int32_t delta, std::string_view reason = "test") {
    // Each call commits on its own, so a later duplicate id meets an already stored movement.
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    auto r = record_stock_movement(db(), id, product, delta, reason);
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_TRUE(tx->commit().ok());
  }
  std::string movement_count() { return query_value(db(), "SELECT COUNT(*) FROM stock_movements"); }

};

// The second and third calls reuse the id with other values and are expected to change nothing;
// the revision is expected to stay as it was, so movements do not count as a change of revision.
TEST_F(StockMovementsTest, AppliesOnceAndRecordsTheMovement) {
  const auto revision = read_revision(db());
  move("order-1:tracked", "tracked", -3, "order");
  EXPECT_EQ(stock("tracked"), "7");
  move("order-1:tracked", "tracked", -3, "order");
  move("order-1:tracked", "tracked", 50, "other reason");
  EXPECT_EQ(stock("tracked"), "7");
  EXPECT_THAT(query_rows(db(), "SELECT id, product_id, delta, reason FROM stock_movements"),
              ElementsAre(Row{"order-1:tracked", "tracked", "-3", "order"}));
  EXPECT_EQ(read_revision(db()), revision);
}

TEST_F(StockMovementsTest, StockStaysWithinZeroAndTheLargest32BitValue) {
  struct Case {
    std::int64_t before;
    std::int32_t delta;
    const char* after;
  };
  // Worked cases: 2 - 5 = -3 gives 0; 2147483600 + 100 = 2147483700 gives 2147483647; 4294967296 -
  // 1 still gives 2147483647; the largest 64-bit stock plus 1 gives 2147483647 rather than
  // wrapping.
  const Case cases[] = {
      {2, -5, "0"},
      {0, 5, "5"},
      {10, 0, "10"},
      {5, kI32Min, "0"},
      {2147483600, 100, "2147483647"},
      {kI32Max, kI32Max, "2147483647"},
      {kI32Max, 1, "2147483647"},
      {kI32Max, -1, "2147483646"},
      {-4, 1, "0"},                           // a negative stock stored elsewhere
      {4294967296, -1, "2147483647"},         // and one beyond the 32-bit range
      {std::numeric_limits<std::int64_t>::max(), 1, "2147483647"},
  };
  // A fresh id per case ("m0", "m1", ...) so no case is skipped as a repeat of the one before.
  int n = 0;
  for (const auto& c : cases) {
    set_stock("tracked", c.before);
    move("m" + std::to_string(n++), "tracked", c.delta);
    EXPECT_EQ(stock("tracked"), c.after) << c.before << " + " << c.delta;
  }
}

// 2147483000 + 1000 clamps to 2147483647, and the second move stays there; load_products is
// expected to read that value back as the largest int32.
TEST_F(StockMovementsTest, ClampedStockStillLoads) {
  set_stock("tracked", 2147483000);
  move("m1", "tracked", 1000);
  move("m2", "tracked", 1000);
  auto products = load_products(db());
  ASSERT_TRUE(products.ok());
  ASSERT_EQ(products->size(), 3u);
  EXPECT_EQ((*products)[0].id, "tracked");
  EXPECT_EQ((*products)[0].stockQty, kI32Max);
}

// A product with track_stock 0, one with 2 and one that does not exist keep their stock, yet all
// three movements are stored in the order made.
TEST_F(StockMovementsTest, OnlyTrackStockOneChanges) {
  move("m1", "untracked", -3);
  move("m2", "two", -3);
  move("m3", "missing", -3);
  EXPECT_EQ(stock("untracked"), "10");
  EXPECT_EQ(stock("two"), "10");
  EXPECT_THAT(query_rows(db(), "SELECT id, product_id, delta FROM stock_movements ORDER BY rowid"),
              ElementsAre(Row{"m1", "untracked", "-3"}, Row{"m2", "two", "-3"}, Row{"m3", "missing", "-3"}));
}

// 10 - 2 - 2 + 1 = 7, with one row per distinct id.
TEST_F(StockMovementsTest, DistinctIdsEachApply) {
  move("a", "tracked", -2);
  move("b", "tracked", -2);
  move("c", "tracked", 1);
  EXPECT_EQ(stock("tracked"), "7");
  EXPECT_EQ(movement_count(), "3");
}

// The fixed-width "YYYY-MM-DD HH:MM:SS" form makes string order match time order, so the two
// datetime('now') reads bracket created_at.
TEST_F(StockMovementsTest, CreatedAtIsSqlitesUtcDateTime) {
  const auto before = query_value(db(), "SELECT datetime('now')");
  move("m1", "tracked", 1);
  const auto after = query_value(db(), "SELECT datetime('now')");
  const auto created = query_value(db(), "SELECT created_at FROM stock_movements WHERE id = 'm1'");
  EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << created;
  EXPECT_LE(before, created);
  EXPECT_LE(created, after);
}

TEST_F(StockMovementsTest, FailureIsReturnedAndRollbackKeepsNothing) {
  struct Case {
    const char* drop;
    const char* message;
  };
  // Dropping either table inside the transaction makes the call fail with SQLite's own message;
  // leaving the block without commit is expected to roll back, bringing the table back with stock
  // 10 and no movements.
  for (const auto& c : {Case{"DROP TABLE products", "no such table: products"},
                        Case{"DROP TABLE stock_movements", "no such table: stock_movements"}}) {
    {
      auto tx = Transaction::begin(db());
      ASSERT_TRUE(tx.ok());
      run_sql(c.drop);
      auto r = record_stock_movement(db(), "m1", "tracked", -1, "order");
      ASSERT_FALSE(r.ok()) << c.drop;
      EXPECT_EQ(r.error().message, c.message);
    }  // rolled back
    EXPECT_EQ(stock("tracked"), "10");
    EXPECT_EQ(movement_count(), "0");
  }
}

// Expected sums: "a" is 2147483647 + 2147483647 + 10 = 4294967304, "b" is 3 - 4 = -1, an empty id
// is kept as its own key, and an item without a product is skipped; the keys come out in order, ""
// first.
TEST(QuantitySums, SumPerProductInSixtyFourBits) {
  std::vector<OrderItem> items = {
      {"Big", kI32Max, 1.0, {}, "a"},
      {"No product", 5, 1.0, {}, std::nullopt},
      {"Small", 3, 1.0, {}, "b"},
      {"Big again", kI32Max, 1.0, {}, "a"},
      {"More", 10, 1.0, {}, "a"},
      {"Return", -4, 1.0, {}, "b"},
      {"Empty id", 1, 1.0, {}, ""},
  };
  const auto sums = sum_quantities_by_product(items);
  EXPECT_THAT(sums, ElementsAre(std::pair<const std::string, std::int64_t>{"", 1},
                                std::pair<const std::string, std::int64_t>{"a", 4294967304},
                                std::pair<const std::string, std::int64_t>{"b", -1}));
  EXPECT_TRUE(sum_quantities_by_product({}).empty());
}

// Clamps in both directions: one past either 32-bit bound, and the 64-bit extremes, give that
// bound.
TEST(QuantitySums, SaturateTo32Bits) {
  struct Case {
    std::int64_t value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {-7, -7},
      {kI32Max, kI32Max},
      {std::int64_t{kI32Max} + 1, kI32Max},
      {4294967304, kI32Max},
      {kI32Min, kI32Min},
      {std::int64_t{kI32Min} - 1, kI32Min},
      {std::numeric_limits<std::int64_t>::max(), kI32Max},
      {std::numeric_limits<std::int64_t>::min(), kI32Min},
  };
  for (const auto& c : cases) EXPECT_EQ(saturate_to_i32(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace brasvel::store
