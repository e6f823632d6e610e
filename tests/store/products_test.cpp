/*
 * Tests the product catalogue loader, its seeding, its JSON writer and the single-product lookup
 * used for order lines. load_products lists the table by selection count, highest first, then in
 * insertion order. It leaves out rows whose columns break the expected types or 32-bit ranges, and
 * a failing step just ends the list. load_products_or_seed fills an empty list from a six-product
 * catalogue. query_order_product reads one product through a caller's prepared statement, resets
 * the statement for reuse, and reports a broken column as an error rather than skipping it.
 */
#include "store/products.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "store/open.h"
#include "store/revision.h"
#include "store/sql_probe.h"
#include "store/store_test.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Products without column types or constraints, so that rows can hold any
// value in any column.
constexpr std::string_view kLaxProductsTable =
    "DROP TABLE products; CREATE TABLE products (id, name, price, category, image, track_stock DEFAULT 0, "
    "stock_qty DEFAULT 0, low_stock_at DEFAULT 0, selection_count DEFAULT 0);";

// fail_when_armed(x): x, or an error while `armed` is set.
bool armed = false;
void fail_when_armed(sqlite3_context* ctx, int, sqlite3_value** args) {
  if (armed) {
    sqlite3_result_error(ctx, "armed failure", -1);
  } else {
    sqlite3_result_value(ctx, args[0]);
  }
}

class ProductsTest : public brasvel::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The base fixture's database comes with products; removing them lets each test start from an
    // empty table.
    run_sql("DELETE FROM products");
  }
  // Inserts a row whose columns are SQL expressions (`values` lists all nine).
  void insert_row(const std::string& values) {
    run_sql("INSERT INTO products (id, name, price, category, image, track_stock, stock_qty, low_stock_at, "
            "selection_count) VALUES (" + values + ")");
  }
  // Omits selection_count for the table in which that column is generated and cannot be inserted.
  void insert_row_without_count(const std::string& values) {
    run_sql("INSERT INTO products (id, name, price, category, image, track_stock, stock_qty, low_stock_at) "
            "VALUES (" + values + ")");
  }
  // A failed load records a test failure and yields no ids.
  std::vector<std::string> loaded_ids() {
    auto products = load_products(db());
    EXPECT_TRUE(products.ok());
    std::vector<std::string> ids;
    if (products.ok()) {
      for (const auto& p : *products) ids.push_back(p.id);
    }
    return ids;
  }

};

TEST_F(ProductsTest, EmptyTableGivesAnEmptyList) {
  auto products = load_products(db());
  ASSERT_TRUE(products.ok());
  EXPECT_TRUE(products->empty());
  EXPECT_EQ(write_json(products_to_json(*products)), "[]");
}

TEST_F(ProductsTest, ReadsEveryField) {
  insert_row("'p9', 'Msemen', 7.5, 'Bakery', 'data:image/png;base64,AA==', 1, 12, 3, 4");
  auto products = load_products(db());
  ASSERT_TRUE(products.ok());
  EXPECT_THAT(*products, ElementsAre(Product{"p9", "Msemen", 7.5, "Bakery", "data:image/png;base64,AA==", true, 12,
                                             3, 4}));
}

TEST_F(ProductsTest, MostSelectedFirstThenInsertionOrder) {
  // Rows a and c tie at 4 and keep their insertion order; id '0' is last because its count is
  // lowest, not because of its id.
  insert_row("'a', 'A', 1.0, 'C', '', 0, 0, 0, 4");
  insert_row("'b', 'B', 1.0, 'C', '', 0, 0, 0, 5");
  insert_row("'c', 'C', 1.0, 'C', '', 0, 0, 0, 4");
  insert_row("'0', 'D', 1.0, 'C', '', 0, 0, 0, 0");
  EXPECT_THAT(loaded_ids(), ElementsAre("b", "a", "c", "0"));
}

TEST_F(ProductsTest, UnreadableSelectionCountReadsAsZeroInPlace) {
  // Sorting uses the stored value, where text ranks above every number and 2.5 falls between 3 and
  // 1. The reader then turns any non-integer count into 0 without moving the row.
  insert_row("'a', 'A', 1.0, 'C', '', 0, 0, 0, 3");
  insert_row("'b', 'B', 1.0, 'C', '', 0, 0, 0, 'many'");  // text sorts above every number
  insert_row("'c', 'C', 1.0, 'C', '', 0, 0, 0, 2.5");
  insert_row("'d', 'D', 1.0, 'C', '', 0, 0, 0, 1");
  auto products = load_products(db());
  ASSERT_TRUE(products.ok());
  std::vector<std::pair<std::string, std::int64_t>> seen;
  for (const auto& p : *products) seen.emplace_back(p.id, p.selectionCount);
  using Seen = std::pair<std::string, std::int64_t>;
  EXPECT_THAT(seen, ElementsAre(Seen{"b", 0}, Seen{"a", 3}, Seen{"c", 0}, Seen{"d", 1}));
}

TEST_F(ProductsTest, SelectionCountsPastThirtyTwoBitsReadWhole) {
  insert_row("'a', 'A', 1.0, 'C', '', 0, 0, 0, 2147483647");
  insert_row("'b', 'B', 1.0, 'C', '', 0, 0, 0, 2147483648");
  insert_row("'c', 'C', 1.0, 'C', '', 0, 0, 0, 9223372036854775807");
  auto products = load_products(db());
  ASSERT_TRUE(products.ok());
  std::vector<std::pair<std::string, std::int64_t>> seen;
  for (const auto& p : *products) seen.emplace_back(p.id, p.selectionCount);
  using Seen = std::pair<std::string, std::int64_t>;
  // Counts are read as 64-bit, so the largest int64 sorts first and 2147483648 is written to JSON
  // as a whole integer.
  EXPECT_THAT(seen, ElementsAre(Seen{"c", 9223372036854775807}, Seen{"b", 2147483648}, Seen{"a", 2147483647}));
  EXPECT_THAT(write_json(products_to_json(*products)), HasSubstr(R"("selectionCount":2147483648,)"));
}

TEST_F(ProductsTest, RowsBreakingARuleAreLeftOut) {
  run_sql(kLaxProductsTable);
  // Each case replaces one column of an otherwise good row.
  struct Case {
    int column;
    const char* value;
    bool listed;
  };
  // Column indexes follow the insert order: 0 id, 1 name, 2 price, 3 category, 4 image, 5
  // track_stock, 6 stock_qty, 7 low_stock_at, 8 selection_count. The lax table applies no
  // affinity, so 1.0 stays a real and '12' stays text. The rules: id and category must be text,
  // and name must be valid UTF-8 text. Price must be an integer or a real. Image and low_stock_at
  // cannot be NULL. track_stock and stock_qty must be 32-bit integers. selection_count may hold
  // anything.
  const Case cases[] = {
      {0, "NULL", false},        {0, "7", false},           {1, "x'41'", false},
      {1, "CAST(x'c3' AS TEXT)", false},                    {2, "'12'", false},
      {2, "NULL", false},        {2, "12", true},           {3, "NULL", false},
      {3, "1.5", false},         {4, "NULL", false},        {5, "1.0", false},
      {5, "2147483648", false},  {5, "-7", true},           {6, "2147483648", false},
      {6, "-2147483649", false}, {6, "-2147483648", true},  {6, "'5'", false},
      {7, "NULL", false},        {7, "2147483647", true},   {8, "NULL", true},
      {8, "2.5", true},          {8, "x'00'", true},        {8, "-2147483649", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> columns = {"'mid'", "'Mid'", "9.0", "'Cat'", "''", "0", "0", "0", "1"};
    columns[static_cast<std::size_t>(c.column)] = c.value;
    std::string values;
    for (const auto& column : columns) values += (values.empty() ? "" : ", ") + column;
    // The good rows on either side show that a bad row is skipped without ending the list or
    // losing its neighbours.
    run_sql("DELETE FROM products");
    insert_row("'first', 'F', 1.0, 'C', '', 0, 0, 0, 1");
    insert_row(values);
    insert_row("'last', 'L', 1.0, 'C', '', 0, 0, 0, 1");
    const auto ids = loaded_ids();
    SCOPED_TRACE(std::to_string(c.column) + " = " + c.value);
    if (c.listed) {
      EXPECT_EQ(ids.size(), 3u);
    } else {
      EXPECT_THAT(ids, ElementsAre("first", "last"));
    }
  }
}

TEST_F(ProductsTest, StockBeyondThirtyTwoBitsOrNullCategoryLeavesOnlyThatRowOut) {
  run_sql(kLaxProductsTable);
  // Row a goes for a stock_qty one past the 32-bit maximum and row c for its NULL category, while
  // b, at exactly 2147483647, and d stay.
  insert_row("'a', 'A', 1.0, 'C', '', 1, 2147483648, 0, 0");
  insert_row("'b', 'B', 1.0, 'C', '', 1, 2147483647, 0, 0");
  insert_row("'c', 'C', 1.0, NULL, '', 0, 0, 0, 0");
  insert_row("'d', 'D', 1.0, 'C', '', 0, 0, 0, 0");
  EXPECT_THAT(loaded_ids(), ElementsAre("b", "d"));
}

TEST_F(ProductsTest, AnyNonZeroTrackStockIsTrue) {
  // All counts are 0, so the list keeps insertion order and the flags line up with a, b and c; 2
  // and -1 both read as true.
  insert_row("'a', 'A', 1.0, 'C', '', 2, 0, 0, 0");
  insert_row("'b', 'B', 1.0, 'C', '', -1, 0, 0, 0");
  insert_row("'c', 'C', 1.0, 'C', '', 0, 0, 0, 0");
  auto products = load_products(db());
  ASSERT_TRUE(products.ok());
  ASSERT_EQ(products->size(), 3u);
  EXPECT_TRUE((*products)[0].trackStock);
  EXPECT_TRUE((*products)[1].trackStock);
  EXPECT_FALSE((*products)[2].trackStock);
}

TEST_F(ProductsTest, IntegerPriceReadsAndWritesAsDouble) {
  run_sql(kLaxProductsTable);
  // In the lax table 12 stays an integer, yet the loader gives 12.0 and the JSON writes it with a
  // decimal point, with camelCase keys sorted by byte.
  insert_row("'p3', 'Cafe au Lait', 12, 'Drinks', '/product-images/espresso.webp', 1, 10, 3, 7");
  auto products = load_products(db());
  ASSERT_TRUE(products.ok());
  ASSERT_EQ(products->size(), 1u);
  EXPECT_EQ((*products)[0].price, 12.0);
  EXPECT_EQ(write_json(products_to_json(*products)),
            R"([{"category":"Drinks","id":"p3","image":"/product-images/espresso.webp","lowStockAt":3,)"
            R"("name":"Cafe au Lait","price":12.0,"selectionCount":7,"stockQty":10,"trackStock":true}])");
}

TEST(ProductsJson, WritesNineKeysPerProductInListOrder) {
  // No database is involved; the writer keeps the vector's order rather than sorting by id,
  // escapes quotes, keeps é as it is, and writes both NaN and infinity as null.
  const std::vector<Product> products = {
      {"b", "Thé \"vert\"", 0.1, "Drinks", "", false, -3, 0, 2147483647},
      {"a", "Nan", std::nan(""), "X", "i", true, 0, -1, 0},
      {"c", "Inf", std::numeric_limits<double>::infinity(), "X", "i", false, 0, 0, 0},
  };
  EXPECT_EQ(write_json(products_to_json(products)),
            R"([{"category":"Drinks","id":"b","image":"","lowStockAt":0,"name":"Thé \"vert\"","price":0.1,)"
            R"("selectionCount":2147483647,"stockQty":-3,"trackStock":false},)"
            R"({"category":"X","id":"a","image":"i","lowStockAt":-1,"name":"Nan","price":null,"selectionCount":0,)"
            R"("stockQty":0,"trackStock":true},)"
            R"({"category":"X","id":"c","image":"i","lowStockAt":0,"name":"Inf","price":null,"selectionCount":0,)"
            R"("stockQty":0,"trackStock":false}])");
}

TEST_F(ProductsTest, FailingStepEndsTheListQuietly) {
  // A generated column whose function fails once armed makes the step fail.
  ASSERT_EQ(sqlite3_create_function(db(), "fail_when_armed", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fail_when_armed, nullptr,
                                    nullptr),
            SQLITE_OK);
  run_sql("DROP TABLE products; CREATE TABLE products (id, name, price, category, image, track_stock, stock_qty, "
          "low_stock_at, selection_count AS (fail_when_armed(0)));");
  insert_row_without_count("'a', 'A', 1.0, 'C', '', 0, 0, 0");
  armed = true;
  auto products = load_products(db());
  armed = false;
  ASSERT_TRUE(products.ok()) << products.error().message;
  // The failed step yields success with an empty list rather than an error; the second load, once
  // disarmed, finds the row, so only the step was at fault.
  EXPECT_TRUE(products->empty());
  EXPECT_EQ(loaded_ids().size(), 1u);
}

TEST_F(ProductsTest, MissingTableFailsWithTheDatabaseError) {
  run_sql("DROP TABLE products");
  // Without the table, the statement cannot be prepared and SQLite's message comes back unchanged;
  // the seeding variant returns the same error instead of seeding.
  auto products = load_products(db());
  ASSERT_FALSE(products.ok());
  EXPECT_EQ(products.error().message, "no such table: products");
  auto seeded = load_products_or_seed(db());
  ASSERT_FALSE(seeded.ok());
  EXPECT_EQ(seeded.error().message, "no such table: products");
}

TEST_F(ProductsTest, EmptyCatalogueIsReseededWithoutARevisionBump) {
  // The fixture emptied the table, so the load seeds the six catalogue products, and the revision
  // read beforehand is unchanged afterwards.
  const auto revision = read_revision(db());
  auto products = load_products_or_seed(db());
  ASSERT_TRUE(products.ok());
  std::vector<std::string> ids;
  for (const auto& p : *products) ids.push_back(p.id);
  EXPECT_THAT(ids, ElementsAre("p1", "p2", "p3", "p4", "p5", "p6"));
  EXPECT_EQ((*products)[1], (Product{"p2", "Coca-Cola", 8.0, "Drinks", "/product-images/coke.webp", false, 0, 0, 0}));
  EXPECT_EQ(read_revision(db()), revision);
}

TEST_F(ProductsTest, NonEmptyCatalogueIsNotSeeded) {
  insert_row("'own', 'Harira', 9.0, 'Soups', '', 0, 0, 0, 0");
  auto products = load_products_or_seed(db());
  ASSERT_TRUE(products.ok());
  ASSERT_EQ(products->size(), 1u);
  EXPECT_EQ((*products)[0].id, "own");
}

TEST_F(ProductsTest, SeedingFollowsTheListNotTheRowCount) {
  run_sql(kLaxProductsTable);
  // The only row has a NULL category and is left out, so the empty list triggers seeding although
  // the table holds a row; the count then becomes 1 + 6 = 7.
  insert_row("'own', 'Harira', 9.0, NULL, '', 0, 0, 0, 0");
  auto products = load_products_or_seed(db());
  ASSERT_TRUE(products.ok());
  EXPECT_EQ(products->size(), 6u);
  EXPECT_EQ(brasvel::testing::query_value(db(), "SELECT COUNT(*) FROM products"), "7");
}

// --- order-line lookup -----------------------------------------------------

class OrderProductTest : public ProductsTest {
 protected:
  Statement prepare(std::string_view sql) {
    auto stmt = Statement::prepare(db(), sql);
    EXPECT_TRUE(stmt.ok());
    return std::move(stmt).value();
  }
};

TEST_F(OrderProductTest, ReturnsTheStoredValuesAndResetsTheStatement) {
  insert_row("'p1', 'Tajine', 60, 'Snacks', '', 2, 4, 1, 0");
  insert_row("'p2', 'Coca-Cola', 8.5, 'Drinks', '', 0, 0, 0, 0");
  auto stmt = prepare(kOrderProductLookup);
  // The lookup binds the id, reads name, price, track_stock, stock_qty and category, and leaves
  // the statement reset, as sqlite3_stmt_busy returning 0 shows, so the same statement serves p2
  // next. track_stock comes back as the stored 2 and the integer price as 60.0.
  auto first = query_order_product(stmt, "p1");
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(*first, (OrderLineProduct{"Tajine", 60.0, 2, 4, "Snacks"}));
  EXPECT_EQ(sqlite3_stmt_busy(stmt.get()), 0);
  auto second = query_order_product(stmt, "p2");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, (OrderLineProduct{"Coca-Cola", 8.5, 0, 0, "Drinks"}));
}

TEST_F(OrderProductTest, UnknownIdIsTheNoRowFailure) {
  auto stmt = prepare(kOrderProductLookup);
  auto missing = query_order_product(stmt, "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_no_rows());
}

TEST_F(OrderProductTest, WrongParameterCountIsADatabaseError) {
  insert_row("'p1', 'Tajine', 60, 'Snacks', '', 0, 0, 0, 0");
  // One statement takes no parameter and the other takes two; the lookup binds exactly one, so
  // both fail as ParameterCount errors, not as a missing row.
  for (std::string_view sql : {"SELECT name, price, track_stock, stock_qty, category FROM products WHERE id = 'p1'",
                               "SELECT name, price, track_stock, stock_qty, category FROM products WHERE id = ?1 "
                               "AND name = ?2"}) {
    auto stmt = prepare(sql);
    auto result = query_order_product(stmt, "p1");
    ASSERT_FALSE(result.ok()) << sql;
    EXPECT_FALSE(result.error().is_no_rows());
    EXPECT_EQ(result.error().kind, DbError::Kind::ParameterCount);
  }
}

TEST_F(OrderProductTest, ColumnBreakingItsRuleIsADatabaseError) {
  run_sql(kLaxProductsTable);
  // load_products would skip these rows; here each is an error instead: stock past 32 bits is
  // OutOfRange, and a NULL category or a text price is ColumnType. The one statement serves all
  // three lookups in turn.
  insert_row("'big', 'Big', 1.0, 'C', '', 1, 2147483648, 0, 0");
  insert_row("'nocat', 'No category', 1.0, NULL, '', 1, 1, 0, 0");
  insert_row("'textprice', 'T', '1.0', 'C', '', 1, 1, 0, 0");
  auto stmt = prepare(kOrderProductLookup);
  struct Case {
    const char* id;
    DbError::Kind kind;
  };
  for (const auto& c : {Case{"big", DbError::Kind::OutOfRange}, Case{"nocat", DbError::Kind::ColumnType},
                        Case{"textprice", DbError::Kind::ColumnType}}) {
    auto result = query_order_product(stmt, c.id);
    ASSERT_FALSE(result.ok()) << c.id;
    EXPECT_EQ(result.error().kind, c.kind) << c.id;
  }
}

}  // namespace
}  // namespace brasvel::store
