#include "store/order_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "store/open.h"
#include "store/row_walk.h"
#include "store/sale_instants.h"
#include "store/sql_probe.h"
#include "store/store_test.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::TempDir;
using ::testing::ElementsAre;

class OrderRowsTest : public brasvel::testing::StoreTest {
 protected:

  // Replaces a table by one of the same columns without types or
  // constraints, so that rows can hold any value, as in a damaged store.
  void loosen(const std::string& table, const std::string& columns) {
    run_sql("DROP TABLE " + table + "; CREATE TABLE " + table + " (" + columns + ");");
  }
  void loosen_pending_orders() {
    loosen("pending_orders",
           "id, table_number, items_json, subtotal, tax, total, datetime, status, source, created_by, "
           "client_order_id, updated_at, ready_at, served_at, paid_at, payment_method");
  }

  Statement prepare(const std::string& sql) {
    auto stmt = Statement::prepare(db(), sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    return std::move(stmt).value();
  }

};

// One row of literals in the column order of the pending-order select, with
// column `index` replaced by `literal`.
std::string pending_literals(int index, const std::string& literal) {
  std::vector<std::string> values = {"'o1'", "4",    "'[]'", "12.5", "0",    "12.5", "'2024-05-01T10:00:00+00:00'",
                                     "'new'", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
                                     "NULL",  "NULL"};
  if (index >= 0) values[static_cast<std::size_t>(index)] = literal;
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < values.size(); ++i) sql += (i ? ", " : "") + values[i];
  return sql;
}

TEST_F(OrderRowsTest, PendingOrderColumnsFollowTheReadingRules) {
  struct Case {
    int column;
    std::string literal;
    bool ok;
  };
  const Case cases[] = {
      {1, "-2147483648", true},       {1, "2147483647", true},     {1, "2147483648", false},
      {1, "3.0", false},              {1, "'4'", false},           {1, "NULL", false},
      {1, "x'04'", false},            {0, "NULL", false},          {0, "7", false},
      {0, "x'6f31'", false},          {0, "CAST(x'ff' AS TEXT)", false},
      {2, "NULL", false},             {3, "12", true},             {3, "'12'", false},
      {3, "NULL", false},             {3, "x'0c'", false},         {5, "NULL", false},
      {6, "1714557600", false},       {7, "NULL", false},          {8, "'staff'", true},
      {8, "3", false},                {9, "'u1'", true},           {9, "1", false},
      {12, "2.5", false},             {15, "x'63617368'", false},  {15, "'cash'", true},
  };
  for (const auto& c : cases) {
    auto stmt = prepare(pending_literals(c.column, c.literal));
    ASSERT_EQ(*stmt.step(), Statement::Step::Row);
    auto order = pending_order_from_row(stmt);
    EXPECT_EQ(order.ok(), c.ok) << "column " << c.column << " = " << c.literal;
  }
}

TEST_F(OrderRowsTest, PendingOrderReadsEveryColumn) {
  auto stmt = prepare(
      "SELECT 'o1', -3, '[]', 12, 1.5, 13.5, '2024-05-01T10:00:00+00:00', 'ready', 'staff', 'u1', 'c-1', "
      "'2024-05-01T10:01:00+00:00', '2024-05-01T10:02:00+00:00', '2024-05-01T10:03:00+00:00', "
      "'2024-05-01T10:04:00+00:00', 'card'");
  ASSERT_EQ(*stmt.step(), Statement::Step::Row);
  auto order = pending_order_from_row(stmt);
  ASSERT_TRUE(order.ok()) << order.error().message;
  EXPECT_EQ(order->table_number, -3);
  EXPECT_EQ(order->subtotal, 12.0);
  EXPECT_EQ(order->source, "staff");
  EXPECT_EQ(write_json(pending_order_to_json(*order)),
            R"({"client_order_id":"c-1","created_by":"u1","datetime":"2024-05-01T10:00:00+00:00","id":"o1",)"
            R"("items_json":"[]","paid_at":"2024-05-01T10:04:00+00:00","payment_method":"card",)"
            R"("ready_at":"2024-05-01T10:02:00+00:00","served_at":"2024-05-01T10:03:00+00:00","source":"staff",)"
            R"("status":"ready","subtotal":12.0,"table_number":-3,"tax":1.5,"total":13.5,)"
            R"("updated_at":"2024-05-01T10:01:00+00:00"})");
}

TEST_F(OrderRowsTest, PendingOrderWithoutOptionalsIsWrittenWithNulls) {
  loosen_pending_orders();
  run_sql(R"(INSERT INTO pending_orders VALUES ('o1', 4, '[{"name":"Tea","qty":2,"price":6.0}]', 12, 0, 12, )"
       R"('2024-05-01T10:00:00+00:00', 'new', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);)");
  auto stmt = prepare(std::string(PENDING_ORDER_SELECT) + " WHERE id = ?1");
  ASSERT_TRUE(stmt.bind_all("o1").ok());
  ASSERT_EQ(*stmt.step(), Statement::Step::Row);
  auto order = pending_order_from_row(stmt);
  ASSERT_TRUE(order.ok()) << order.error().message;
  EXPECT_EQ(order->source, "table");
  EXPECT_FALSE(order->created_by || order->client_order_id || order->updated_at || order->ready_at ||
               order->served_at || order->paid_at || order->payment_method);
  EXPECT_EQ(write_json(pending_order_to_json(*order)),
            R"({"client_order_id":null,"created_by":null,"datetime":"2024-05-01T10:00:00+00:00","id":"o1",)"
            R"("items_json":"[{\"name\":\"Tea\",\"qty\":2,\"price\":6.0}]","paid_at":null,"payment_method":null,)"
            R"("ready_at":null,"served_at":null,"source":"table","status":"new","subtotal":12.0,"table_number":4,)"
            R"("tax":0.0,"total":12.0,"updated_at":null})");
}

TEST_F(OrderRowsTest, NonFiniteAmountsAreWrittenNull) {
  PendingOrder order;
  order.total = std::numeric_limits<double>::infinity();
  order.tax = std::nan("");
  const Json written = Json::parse(write_json(pending_orders_to_json({order})));
  EXPECT_TRUE(written[0]["total"].is_null());
  EXPECT_TRUE(written[0]["tax"].is_null());
  EXPECT_EQ(written[0]["subtotal"], 0.0);
}

TEST_F(OrderRowsTest, CollectPendingOrdersLeavesOutUnreadableRows) {
  loosen_pending_orders();
  run_sql(R"(
    INSERT INTO pending_orders VALUES ('a', 1, '[]', 5, 0, 5, '2024-05-01T10:00:00+00:00', 'new', 'table', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    INSERT INTO pending_orders VALUES ('bad-table', 'twelve', '[]', 5, 0, 5, '2024-05-01T10:01:00+00:00', 'new', 'table', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    INSERT INTO pending_orders VALUES ('b', 2, '[]', 5, 0, 5, '2024-05-01T10:02:00+00:00', 'ready', 'staff', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    INSERT INTO pending_orders VALUES ('bad-total', 3, '[]', 5, 0, NULL, '2024-05-01T10:03:00+00:00', 'new', 'table', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    INSERT INTO pending_orders VALUES ('c', 3, '[]', 5, 0, 5, '2024-05-01T10:04:00+00:00', 'new', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  )");
  auto stmt = prepare(std::string(PENDING_ORDER_SELECT) + " ORDER BY datetime ASC");
  std::vector<std::string> ids;
  for (const auto& order : collect_rows<PendingOrder>(stmt, pending_order_from_row)) ids.push_back(order.id);
  EXPECT_THAT(ids, ElementsAre("a", "b", "c"));
}

TEST_F(OrderRowsTest, PendingSelectNamesTheSixteenColumns) {
  EXPECT_EQ(PENDING_ORDER_SELECT,
            "SELECT id, table_number, items_json, subtotal, tax, total, datetime, status, source, created_by, "
            "client_order_id, updated_at, ready_at, served_at, paid_at, payment_method FROM pending_orders");
  // The real table after opening holds every column it names.
  auto stmt = prepare(std::string(PENDING_ORDER_SELECT) + " WHERE id = ?1");
  EXPECT_EQ(sqlite3_column_count(stmt.get()), 16);
}

TEST_F(OrderRowsTest, CompletedOrderColumnsFollowTheReadingRules) {
  struct Case {
    std::string row;
    bool ok;
    std::optional<std::int32_t> table_number;
  };
  const Case cases[] = {
      {"'s1', 'd', NULL, NULL, '[]', 1, 0, 1, 'cash', NULL", true, std::nullopt},
      {"'s1', 'd', 'u1', 7, '[]', 1, 0, 1, 'cash', 'p'", true, 7},
      {"'s1', 'd', NULL, 7.0, '[]', 1, 0, 1, 'cash', NULL", false, std::nullopt},
      {"'s1', 'd', NULL, 'x', '[]', 1, 0, 1, 'cash', NULL", false, std::nullopt},
      {"'s1', 'd', NULL, 4294967296, '[]', 1, 0, 1, 'cash', NULL", false, std::nullopt},
      {"'s1', 'd', 3, NULL, '[]', 1, 0, 1, 'cash', NULL", false, std::nullopt},
      {"'s1', 'd', NULL, NULL, '[]', 1, 0, NULL, 'cash', NULL", false, std::nullopt},
      {"'s1', 'd', NULL, NULL, '[]', 1, 0, 1, NULL, NULL", false, std::nullopt},
      {"'s1', 'd', NULL, NULL, '[]', 1, 0, 1, 'cash', 5", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto stmt = prepare("SELECT " + c.row);
    ASSERT_EQ(*stmt.step(), Statement::Step::Row);
    auto order = completed_order_from_row(stmt);
    ASSERT_EQ(order.ok(), c.ok) << c.row;
    if (c.ok) {
      EXPECT_EQ(order->table_number, c.table_number) << c.row;
    }
  }
}

TEST_F(OrderRowsTest, CompletedOrdersAreWrittenWithTenKeys) {
  run_sql(R"(INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, paid_at)
          VALUES ('s1', '2024-05-01T10:00:00+00:00', NULL, NULL, '[{"name":"Tea \"hot\"","qty":1,"price":12.0}]', 12, 0, 12, 'cash', NULL);)");
  auto history = load_order_history(db());
  ASSERT_TRUE(history.ok()) << history.error().message;
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ(write_json(completed_orders_to_json(*history)),
            R"([{"datetime":"2024-05-01T10:00:00+00:00","id":"s1",)"
            R"("items_json":"[{\"name\":\"Tea \\\"hot\\\"\",\"qty\":1,\"price\":12.0}]","paid_at":null,)"
            R"("payment_method":"cash","subtotal":12.0,"table_number":null,"tax":0.0,"total":12.0,"user_id":null}])");
  EXPECT_EQ(write_json(completed_orders_to_json({})), "[]");
  EXPECT_EQ(write_json(pending_orders_to_json({})), "[]");
}

TEST_F(OrderRowsTest, HistoryLeavesOutUnreadableRows) {
  loosen("orders", "id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, paid_at");
  run_sql(R"(
    INSERT INTO orders VALUES ('s1', '2024-05-01T10:00:00+00:00', NULL, 1, '[]', 5, 0, 5, 'cash', NULL);
    INSERT INTO orders VALUES ('s2', '2024-05-01T10:01:00+00:00', NULL, 'two', '[]', 5, 0, 5, 'cash', NULL);
    INSERT INTO orders VALUES ('s3', '2024-05-01T10:02:00+00:00', NULL, NULL, '[]', 5, 0, 5, 'cash', NULL);
    INSERT INTO orders VALUES ('s4', '2024-05-01T10:03:00+00:00', NULL, 4, '[]', 5, 0, NULL, 'cash', NULL);
    INSERT INTO orders VALUES ('s5', '2024-05-01T10:04:00+00:00', NULL, 5, '[]', 5, 0, 5, 'cash', NULL);
  )");
  auto history = load_order_history(db());
  ASSERT_TRUE(history.ok());
  std::vector<std::string> ids;
  for (const auto& order : *history) ids.push_back(order.id);
  EXPECT_THAT(ids, ElementsAre("s5", "s3", "s1"));
}

// Sale i is ordered by key(i): even sales through paid_at (their datetime is
// later than every key), odd sales through datetime (no paid_at).
TEST_F(OrderRowsTest, HistoryHoldsTheFiveHundredLatestAndTheFullHistoryAll) {
  constexpr int kSales = 501;
  auto key = [](int i) {
    char text[40];
    std::snprintf(text, sizeof text, "2024-01-01T%02d:%02d:00+00:00", i / 60, i % 60);
    return std::string(text);
  };
  run_sql("BEGIN");
  for (int n = 0; n < kSales; ++n) {
    const int i = (n * 7) % kSales;  // rowid order differs from key order
    const bool paid = i % 2 == 0;
    const std::string datetime = paid ? "2025-06-01T00:00:00+00:00" : key(i);
    const std::optional<std::string> paid_at = paid ? std::optional<std::string>(key(i)) : std::nullopt;
    ASSERT_TRUE(execute(db(),
                        "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method, paid_at) "
                        "VALUES (?1, ?2, '[]', 1, 0, 1, 'cash', ?3)",
                        "s" + std::to_string(i), datetime, paid_at)
                    .ok());
  }
  run_sql("COMMIT");

  auto ids_of = [](const std::vector<CompletedOrder>& orders) {
    std::vector<std::string> ids;
    for (const auto& order : orders) ids.push_back(order.id);
    return ids;
  };
  std::vector<std::string> expected;
  for (int i = kSales - 1; i >= 0; --i) expected.push_back("s" + std::to_string(i));

  auto history = load_order_history(db());
  ASSERT_TRUE(history.ok());
  EXPECT_EQ(ids_of(*history), std::vector<std::string>(expected.begin(), expected.end() - 1));

  std::vector<CompletedOrder> full;
  ASSERT_TRUE(walk_full_order_history(db(), [&](const CompletedOrder& order) { full.push_back(order); }).ok());
  EXPECT_EQ(ids_of(full), expected);
}

// A search reads its period's sales and the sales whose instants are not
// stored (the caller decides on those), in store order, never the rest; its
// pages follow one another.
TEST_F(OrderRowsTest, ASearchReadsItsPeriodAndTheSalesWithoutInstants) {
  // Sale i created at hour i of 2026 (UTC); the even ones paid half an hour
  // later. Then three sales stored without instants, as another program
  // would: in a period, long after it, and one whose time cannot be read.
  run_sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
          "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method, paid_at) "
          "SELECT 's' || i, strftime('%Y-%m-%dT%H:%M:%S+00:00', 1767225600 + i * 3600, 'unixepoch'), '[]', 1, 0, 1, "
          "'cash', CASE WHEN i % 2 = 0 THEN strftime('%Y-%m-%dT%H:%M:%SZ', 1767225600 + i * 3600 + 1800, "
          "'unixepoch') END FROM n;");
  ASSERT_TRUE(fill_sale_instants(db()).ok());
  run_sql("INSERT INTO orders (id, datetime, items_json, subtotal, total) VALUES "
          "('u-in', '2026-01-05T14:15:00+00:00', '[]', 1, 1), ('u-out', '2026-01-21T20:00:00+00:00', '[]', 1, 1), "
          "('u-bad', 'soon', '[]', 1, 1);");
  constexpr std::int64_t kHour = 3'600'000;
  constexpr std::int64_t kYear = 1'767'225'600'000;
  auto sales = [](int newest, int oldest) {
    std::vector<std::string> ids;
    for (int i = newest; i >= oldest; --i) ids.push_back("s" + std::to_string(i));
    return ids;
  };
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  using By = SaleSearch::By;
  struct Case {
    const char* name;
    SaleSearch search;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"created", {By::Created, kYear + 100 * kHour, kYear + 124 * kHour, {}},
       join(join({"u-bad", "u-out"}, sales(123, 110)), join({"u-in"}, sales(109, 100)))},
      {"created, open start", {By::Created, std::nullopt, kYear + 2 * kHour, {}},
       join({"u-bad", "u-out", "u-in"}, sales(1, 0))},
      {"order time", {By::OrderTime, kYear + 100 * kHour, kYear + 101 * kHour, {}}, {"u-bad", "u-out", "u-in", "s100"}},
      {"datetime prefix", {By::DatetimePrefix, std::nullopt, std::nullopt, "2026-01-05"},
       join(sales(119, 110), join({"u-in"}, sales(109, 96)))},
  };
  for (const auto& c : cases) {
    std::vector<std::string> walked;
    ASSERT_TRUE(walk_order_history(db(), c.search, [&](CompletedOrder&& order) { walked.push_back(order.id); }).ok());
    EXPECT_EQ(walked, c.ids) << c.name;

    std::vector<std::string> paged;
    std::optional<HistoryKey> after;
    for (int page = 0; page < 100; ++page) {
      auto read = load_history_page(db(), c.search, after, 5, [](const CompletedOrder&) { return true; });
      ASSERT_TRUE(read.ok()) << c.name;
      for (const auto& order : read->orders) paged.push_back(order.id);
      if (!read->next) break;
      after = read->next;
    }
    EXPECT_EQ(paged, c.ids) << c.name;
  }
}

// The SQLite steps a call makes on `db`, counted in blocks of 16: the work it
// does, whatever the machine's speed.
template <class F>
std::int64_t vm_steps(sqlite3* db, F&& call) {
  std::int64_t blocks = 0;
  sqlite3_progress_handler(
      db, 16,
      [](void* count) {
        ++*static_cast<std::int64_t*>(count);
        return 0;
      },
      &blocks);
  call();
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  return blocks;
}

// The pages of a window holding most sales and of one holding a few follow
// one another, by small limits, exactly as one walk of the window; and the
// pages of the wide window together cost about one walk, never a sort of the
// rest of the window for each page.
TEST_F(OrderRowsTest, PagesOfWideAndNarrowWindowsFollowOneAnotherAsOneWalk) {
  // Sale i created at hour i of 2026 (UTC); the even ones paid half an hour
  // later, and groups of five at the same paid time. One in 97 stored
  // without instants.
  run_sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
          "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method, paid_at) "
          "SELECT 's' || i, strftime('%Y-%m-%dT%H:%M:%S+00:00', 1767225600 + i * 3600, 'unixepoch'), '[]', 1, 0, 1, "
          "'cash', CASE WHEN i % 2 = 0 THEN strftime('%Y-%m-%dT%H:%M:%SZ', 1767225600 + (i / 10) * 36000 + 1800, "
          "'unixepoch') END FROM n;");
  ASSERT_TRUE(fill_sale_instants(db()).ok());
  run_sql("UPDATE orders SET created_ms = NULL, order_time_ms = NULL WHERE rowid % 97 = 0");
  constexpr std::int64_t kHour = 3'600'000;
  constexpr std::int64_t kYear = 1'767'225'600'000;
  // Every fifth sale is left out by the caller.
  const auto keep = [](const CompletedOrder& order) { return order.id.back() != '5'; };
  using By = SaleSearch::By;
  struct Case {
    const char* name;
    SaleSearch search;
    bool wide;
  };
  const Case cases[] = {
      {"wide, created", {By::Created, kYear + 100 * kHour, kYear + 1100 * kHour, {}}, true},
      {"wide, order time, open end", {By::OrderTime, kYear + 300 * kHour, std::nullopt, {}}, true},
      {"wide, datetime prefix", {By::DatetimePrefix, std::nullopt, std::nullopt, "2026-0"}, true},
      {"narrow, created", {By::Created, kYear + 1000 * kHour, kYear + 1012 * kHour, {}}, false},
      {"narrow, order time", {By::OrderTime, kYear + 1000 * kHour, kYear + 1010 * kHour, {}}, false},
      {"narrow, datetime prefix", {By::DatetimePrefix, std::nullopt, std::nullopt, "2026-02-03"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> walked;
    const std::int64_t walk_steps = vm_steps(db(), [&] {
      ASSERT_TRUE(walk_order_history(db(), c.search, [&](CompletedOrder&& order) {
                    if (keep(order)) walked.push_back(order.id);
                  }).ok());
    });
    ASSERT_GT(walked.size(), c.wide ? 600u : 5u) << c.name;
    for (const std::size_t limit : {1, 4, 50}) {
      std::vector<std::string> paged;
      std::optional<HistoryKey> after;
      const std::int64_t paging_steps = vm_steps(db(), [&] {
        for (std::size_t page = 0; page <= walked.size(); ++page) {
          auto read = load_history_page(db(), c.search, after, limit, keep);
          ASSERT_TRUE(read.ok()) << c.name;
          ASSERT_LE(read->orders.size(), limit);
          for (const auto& order : read->orders) paged.push_back(order.id);
          if (!read->next) break;
          EXPECT_EQ(read->orders.size(), limit) << c.name;
          after = read->next;
        }
      });
      EXPECT_EQ(paged, walked) << c.name << ", by " << limit;
      // By 50 a page's own fixed cost is small beside its sales: all pages
      // cost about one and a half walks, where sorting the rest of the window
      // for each page costs about eleven.
      if (c.wide && limit == 50) EXPECT_LT(paging_steps, 3 * walk_steps) << c.name;
    }
  }
}

// The ids of the pages of `search` by `limit`, one after another from the
// first, each but the last full.
std::vector<std::string> ids_of_pages(sqlite3* db, const SaleSearch& search, std::size_t limit,
                                      const std::function<bool(const CompletedOrder&)>& keep) {
  std::vector<std::string> ids;
  std::optional<HistoryKey> after;
  for (int page = 0; page < 10'000; ++page) {
    auto read = load_history_page(db, search, after, limit, keep);
    if (!read.ok()) {
      ADD_FAILURE() << read.error().message;
      break;
    }
    for (const auto& order : read->orders) ids.push_back(order.id);
    if (!read->next) break;
    EXPECT_EQ(read->orders.size(), limit);
    after = read->next;
  }
  return ids;
}

// Sales s0 ... s<count - 1>, sale i created at hour i of 2026 (UTC); the even
// ones paid half an hour into the first hour of their ten, so five share each
// paid time.
void store_hourly_sales(sqlite3* db, int count) {
  const auto stored = execute(
      db,
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
      "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method, paid_at) "
      "SELECT 's' || i, strftime('%Y-%m-%dT%H:%M:%S+00:00', 1767225600 + i * 3600, 'unixepoch'), '[]', 1, 0, 1, "
      "'cash', CASE WHEN i % 2 = 0 THEN strftime('%Y-%m-%dT%H:%M:%SZ', 1767225600 + (i / 10) * 36000 + 1800, "
      "'unixepoch') END FROM n",
      count);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  ASSERT_TRUE(fill_sale_instants(db).ok());
}

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kYear2026 = 1'767'225'600'000;

struct WindowCase {
  const char* name;
  SaleSearch search;
};

// Each case's pages by 1, 7 and 50 hold exactly the sales of one walk of its
// window that `keep` takes, in its order.
void expect_pages_follow_one_walk(sqlite3* db, std::initializer_list<WindowCase> cases,
                                  const std::function<bool(const CompletedOrder&)>& keep) {
  for (const auto& c : cases) {
    std::vector<std::string> walked;
    ASSERT_TRUE(walk_order_history(db, c.search, [&](CompletedOrder&& order) {
                  if (keep(order)) walked.push_back(order.id);
                }).ok());
    for (const std::size_t limit : {1, 7, 50}) {
      EXPECT_EQ(ids_of_pages(db, c.search, limit, keep), walked) << c.name << ", by " << limit;
    }
  }
}

// The first page of a wide window far below the top of store order starts
// at the window's latest sale, not at the top; its pages still follow one
// another exactly as one walk of the window: with sales of the window paid
// long after it, sales whose instants another program's edit cleared, and
// ties on the latest place itself.
TEST_F(OrderRowsTest, PagesOfAFarBackWideWindowFollowOneAnotherAsOneWalk) {
  store_hourly_sales(db(), 6000);
  // s40 and s42, of January, paid in May at the very time s3000 ... s3008
  // were, as the program stores a late payment (its instants with it).
  run_sql("UPDATE orders SET paid_at = (SELECT paid_at FROM orders WHERE id = 's3000'), "
          "order_time_ms = (SELECT order_time_ms FROM orders WHERE id = 's3000') WHERE id IN ('s40', 's42')");
  // Another program rewrites two times: the trigger clears their instants,
  // so every period's search reads them. s3001 lies in May, above s40, s101
  // in January.
  run_sql("UPDATE orders SET datetime = '2026-05-07 01:00:00' WHERE id = 's3001';"
          "UPDATE orders SET datetime = '2026-01-05 05:00:00' WHERE id = 's101';");
  ASSERT_EQ(brasvel::testing::query_value(
                db(), "SELECT COUNT(*) FROM orders WHERE created_ms IS NULL AND order_time_ms IS NULL"),
            "2");
  const auto keep = [](const CompletedOrder& order) { return order.id.back() != '5'; };
  using By = SaleSearch::By;
  expect_pages_follow_one_walk(
      db(),
      {
        {"created, January", {By::Created, kYear2026, kYear2026 + 744 * kHour, {}}},
        {"order time, January", {By::OrderTime, kYear2026, kYear2026 + 744 * kHour, {}}},
        {"datetime prefix, January", {By::DatetimePrefix, std::nullopt, std::nullopt, "2026-01"}},
        {"created, before the first sale (those without instants)",
         {By::Created, kYear2026 - 900 * kHour, kYear2026 - 100 * kHour, {}}},
        {"datetime prefix, before the first sale", {By::DatetimePrefix, std::nullopt, std::nullopt, "2025"}},
      },
      keep);
}

// The pages of a wide window far from the oldest sale follow one another
// exactly as one walk of the window, also where a walk gives up and reads the
// rest of the window through its index: past the window's last sale in store
// order, and in a long run of other sales within it. With a sale of the
// window paid before it (below it in store order), a sale whose instants an
// edit cleared and whose text is old, and ties.
TEST_F(OrderRowsTest, PagesOfAWideWindowFarFromTheOldestSaleFollowOneAnotherAsOneWalk) {
  store_hourly_sales(db(), 6000);  // to September
  // s5500, of August, paid in January, as the program stores a payment.
  run_sql("UPDATE orders SET paid_at = '2026-01-03T00:30:00Z', order_time_ms = 1767400200000 WHERE id = 's5500'");
  // Another program rewrites the time of s5601, of August and never paid:
  // the trigger clears its instants, so every period's search reads it, in
  // February.
  run_sql("UPDATE orders SET datetime = '2026-02-10 09:00:00' WHERE id = 's5601'");
  // 1100 sales of February and March paid at one time of May, as a late
  // settling would: within May in store order, of May's order times only.
  run_sql("UPDATE orders SET paid_at = '2026-05-16T12:30:00Z', order_time_ms = 1778934600000 "
          "WHERE rowid BETWEEN 745 AND 1844");
  ASSERT_EQ(brasvel::testing::query_value(
                db(), "SELECT COUNT(*) FROM orders WHERE created_ms IS NULL AND order_time_ms IS NULL"),
            "1");
  const auto keep = [](const CompletedOrder& order) { return order.id.back() != '5'; };
  constexpr std::int64_t kAugust = kYear2026 + 5088 * kHour;
  constexpr std::int64_t kMay = kYear2026 + 2880 * kHour;
  using By = SaleSearch::By;
  expect_pages_follow_one_walk(
      db(),
      {
        {"created, August", {By::Created, kAugust, kAugust + 744 * kHour, {}}},
        {"order time, August", {By::OrderTime, kAugust, kAugust + 744 * kHour, {}}},
        {"datetime prefix, August", {By::DatetimePrefix, std::nullopt, std::nullopt, "2026-08"}},
        {"created, May", {By::Created, kMay, kMay + 744 * kHour, {}}},
        {"order time, May", {By::OrderTime, kMay, kMay + 744 * kHour, {}}},
        {"datetime prefix, May", {By::DatetimePrefix, std::nullopt, std::nullopt, "2026-05"}},
      },
      keep);
}

// A page costs about the same wherever its window lies. The first page of
// the oldest month of a shop's history against that of its latest full month
// (about 2.6 times its steps here; some twenty from the top, which would step
// through every later sale first); the last page of the latest month against
// that of the oldest, whose walk ends with the oldest sale anyway (about 3.7
// times; some twenty-five walking on to the oldest sale).
TEST_F(OrderRowsTest, APageCostsAboutTheSameWhereverItsWindowLies) {
  store_hourly_sales(db(), 20'000);  // to April 2028
  const auto keep = [](const CompletedOrder&) { return true; };
  constexpr std::int64_t kMarch2028 = 1'835'481'600'000;
  using By = SaleSearch::By;
  struct Case {
    const char* name;
    SaleSearch oldest, latest;
  };
  const Case cases[] = {
      {"created",
       {By::Created, kYear2026, kYear2026 + 744 * kHour, {}},
       {By::Created, kMarch2028, kMarch2028 + 744 * kHour, {}}},
      {"order time",
       {By::OrderTime, kYear2026, kYear2026 + 744 * kHour, {}},
       {By::OrderTime, kMarch2028, kMarch2028 + 744 * kHour, {}}},
      {"datetime prefix",
       {By::DatetimePrefix, std::nullopt, std::nullopt, "2026-01"},
       {By::DatetimePrefix, std::nullopt, std::nullopt, "2028-03"}},
  };
  constexpr std::size_t kLimit = 20;
  for (const auto& c : cases) {
    struct Steps {
      std::int64_t first = 0, last = 0;
    } steps[2];
    for (const int latest : {0, 1}) {
      const SaleSearch& search = latest ? c.latest : c.oldest;
      std::vector<std::string> walked;
      ASSERT_TRUE(
          walk_order_history(db(), search, [&](CompletedOrder&& order) { walked.push_back(order.id); }).ok());
      std::vector<std::string> paged;
      std::optional<HistoryKey> after;
      for (std::size_t page = 0; page <= walked.size(); ++page) {
        std::optional<HistoryPage> read;
        const std::int64_t cost = vm_steps(db(), [&] {
          auto loaded = load_history_page(db(), search, after, kLimit, keep);
          ASSERT_TRUE(loaded.ok()) << c.name;
          read = std::move(loaded).value();
        });
        ASSERT_TRUE(read) << c.name;
        if (page == 0) steps[latest].first = cost;
        steps[latest].last = cost;
        for (const auto& order : read->orders) paged.push_back(order.id);
        if (!read->next) break;
        after = read->next;
      }
      EXPECT_EQ(paged, walked) << c.name;
    }
    EXPECT_LT(steps[0].first, 4 * steps[1].first) << c.name;
    EXPECT_LT(steps[1].last, 4 * steps[0].last) << c.name;
  }
}

// The ids SaleSlices hands over, `sales` a slice, until done; `between` runs
// before each slice after the first (with the number of slices read).
std::vector<std::string> ids_of_slices(sqlite3* db, const SaleSearch& search, std::size_t sales,
                                       const std::function<void(int)>& between = {}) {
  std::vector<std::string> ids;
  SaleSlices slices(search);
  for (int slice = 0; slice < 100'000; ++slice) {
    if (slice > 0 && between) between(slice);
    auto done = slices.next(db, sales, [&](CompletedOrder&& order) { ids.push_back(order.id); });
    if (!done.ok()) {
      ADD_FAILURE() << done.error().message;
      break;
    }
    if (*done) break;
  }
  return ids;
}

// With nothing stored meanwhile, the slices of a search hand over exactly
// one walk of it, in its order, whatever their size: every sale, a wide
// window, a narrow one, and one without a sale; with sales whose instants
// were cleared, one that cannot be read, and runs of rows longer than a
// slice whose time is a number, a blob or text that is not UTF-8 (no sales,
// and no place in store order to go on from).
TEST_F(OrderRowsTest, SlicesOfASearchHandOverOneWalkOfIt) {
  store_hourly_sales(db(), 1500);
  run_sql("UPDATE orders SET created_ms = NULL, order_time_ms = NULL WHERE rowid % 97 = 0;"
          "UPDATE orders SET total = 'x' WHERE id = 's700';"
          "UPDATE orders SET datetime = 1700000000, paid_at = NULL WHERE rowid BETWEEN 10 AND 30;"
          "UPDATE orders SET paid_at = X'00ff' WHERE rowid BETWEEN 40 AND 60;"
          "UPDATE orders SET paid_at = CAST(X'c3' AS TEXT) WHERE rowid BETWEEN 70 AND 90;");
  using By = SaleSearch::By;
  const WindowCase cases[] = {
      {"every sale", {}},
      {"wide, created", {By::Created, kYear2026 + 100 * kHour, kYear2026 + 1400 * kHour, {}}},
      {"wide, order time, open end", {By::OrderTime, kYear2026 + 300 * kHour, std::nullopt, {}}},
      {"narrow, created", {By::Created, kYear2026 + 1000 * kHour, kYear2026 + 1012 * kHour, {}}},
      {"empty, created", {By::Created, kYear2026 + 9000 * kHour, kYear2026 + 9100 * kHour, {}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> walked;
    ASSERT_TRUE(walk_order_history(db(), c.search, [&](CompletedOrder&& order) { walked.push_back(order.id); }).ok());
    for (const std::size_t sales : {1, 7, 50, 5000}) {
      EXPECT_EQ(ids_of_slices(db(), c.search, sales), walked) << c.name << ", by " << sales;
    }
  }
}

// A slice costs a slice wherever it lies: the first of every sale about as
// much as a later one, and the first of a wide window (which also counts the
// window's sales through its index) a small part of reading the window,
// never a read of every sale and a sort (as a read of the table's rowid
// range would be).
TEST_F(OrderRowsTest, EachSliceCostsASlice) {
  store_hourly_sales(db(), 20'000);
  using By = SaleSearch::By;
  const WindowCase cases[] = {
      {"every sale", {}},
      {"wide, created", {By::Created, kYear2026 + 1000 * kHour, kYear2026 + 19'000 * kHour, {}}},
  };
  for (const auto& c : cases) {
    const std::int64_t whole = vm_steps(db(), [&] {
      ASSERT_TRUE(walk_order_history(db(), c.search, [](CompletedOrder&&) {}).ok());
    });
    SaleSlices slices(c.search);
    std::vector<std::int64_t> steps;
    for (int i = 0; i < 5; ++i) {
      steps.push_back(vm_steps(db(), [&] {
        auto done = slices.next(db(), 200, [](CompletedOrder&&) {});
        ASSERT_TRUE(done.ok());
        EXPECT_FALSE(*done);
      }));
    }
    if (c.search.by == By::All) EXPECT_LT(steps.front(), 4 * steps.back()) << c.name;
    EXPECT_LT(4 * steps.front(), whole) << c.name;
    EXPECT_LT(20 * steps.back(), whole) << c.name;
  }
}

// Sales stored during a walk in slices are handed over once each, after the
// sales stored before it, as long as they were stored before its last part
// began; none is handed over twice and no sale of before is missed: a new
// sale, a sale of long ago paid now, a sale paid at the very time of the
// place the walk has reached (a tie), and one stored with times far back.
TEST_F(OrderRowsTest, SalesStoredDuringAWalkInSlicesAreHandedOverOnce) {
  store_hourly_sales(db(), 600);
  using By = SaleSearch::By;
  const WindowCase cases[] = {
      {"every sale", {}},
      {"wide, created", {By::Created, kYear2026, kYear2026 + 700 * kHour, {}}},
  };
  int round = 0;
  for (const auto& c : cases) {
    ++round;
    std::vector<std::string> expected;
    ASSERT_TRUE(walk_order_history(db(), c.search, [&](CompletedOrder&& order) { expected.push_back(order.id); }).ok());
    std::vector<std::string> stored;
    const auto store = [&](const std::string& id, const std::string& datetime, const std::string& paid_at) {
      const std::string name = id + "-" + std::to_string(round);
      ASSERT_TRUE(execute(db(),
                          "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method, paid_at) "
                          "VALUES (?1, ?2, '[]', 1, 0, 1, 'cash', ?3)",
                          name, datetime, paid_at)
                      .ok());
      stored.push_back(name);
    };
    const auto ids = ids_of_slices(db(), c.search, 40, [&](int slice) {
      if (slice != 3) return;
      // The place reached: the paid time of the last sale handed over so far.
      const auto reached = brasvel::testing::query_value(
          db(), "SELECT COALESCE(paid_at, datetime) FROM orders ORDER BY COALESCE(paid_at, datetime) DESC, rowid "
                "LIMIT 1 OFFSET 119");
      store("new", "2026-12-16T10:00:00+00:00", "2026-12-16T10:00:00+00:00");
      store("late-paid", "2026-01-02T10:00:00+00:00", "2026-12-16T10:05:00.000Z");
      store("tie", "2026-01-10T00:00:00+00:00", reached);
      store("far-back", "2026-01-01T00:10:00+00:00", "2026-01-01T00:20:00Z");
      ASSERT_TRUE(fill_sale_instants(db()).ok());
    });
    // Those of before in their order, then the ones stored meanwhile by rowid.
    std::vector<std::string> want = expected;
    want.insert(want.end(), stored.begin(), stored.end());
    EXPECT_EQ(ids, want) << c.name;
  }
}

// Sales stored once the last part of a walk has begun are not handed over;
// those stored before it are, however many slices that part takes.
TEST_F(OrderRowsTest, AWalkInSlicesEndsAtTheSalesStoredWhenItsLastPartBegan) {
  store_hourly_sales(db(), 30);
  int stored = 0;
  const auto ids = ids_of_slices(db(), SaleSearch{}, 4, [&](int slice) {
    // The first eight slices read the 30 sales of before (the eighth finds
    // their end and begins the last part); a sale is stored before each
    // slice from the sixth on.
    if (slice < 5 || stored >= 20) return;
    ++stored;
    ASSERT_TRUE(execute(db(),
                        "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method) "
                        "VALUES (?1, '2026-12-16T10:00:00+00:00', '[]', 1, 0, 1, 'cash')",
                        "n" + std::to_string(stored))
                    .ok());
  });
  ASSERT_GE(ids.size(), 30u);
  // Those stored before the eighth slice, in order; none stored later.
  EXPECT_EQ(std::vector<std::string>(ids.begin() + 30, ids.end()), (std::vector<std::string>{"n1", "n2", "n3"}));
}

TEST_F(OrderRowsTest, HistoryFailsOnlyWhenItsQueryCannotBePrepared) {
  run_sql("DROP TABLE orders");
  auto history = load_order_history(db());
  ASSERT_FALSE(history.ok());
  EXPECT_THAT(history.error().message, ::testing::HasSubstr("no such table: orders"));
  EXPECT_FALSE(walk_full_order_history(db(), [](const CompletedOrder&) {}).ok());
}

TEST_F(OrderRowsTest, ReadsTheStoredLinesOfOneOrder) {
  loosen_pending_orders();
  run_sql(R"(
    INSERT INTO pending_orders (id, items_json) VALUES ('o1', '[{"name":"Tea","qty":1,"price":6.0}]');
    INSERT INTO pending_orders (id, items_json) VALUES ('o2', 17);
    INSERT INTO pending_orders (id, items_json) VALUES ('o3', NULL);
  )");
  auto lines = read_pending_items_json(db(), "o1");
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(*lines, R"([{"name":"Tea","qty":1,"price":6.0}])");

  auto missing = read_pending_items_json(db(), "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_no_rows());
  for (const char* id : {"o2", "o3"}) {
    auto unreadable = read_pending_items_json(db(), id);
    ASSERT_FALSE(unreadable.ok()) << id;
    EXPECT_EQ(unreadable.error().kind, DbError::Kind::ColumnType) << id;
  }
  run_sql("DROP TABLE pending_orders");
  EXPECT_FALSE(read_pending_items_json(db(), "o1").ok());
}

TEST_F(OrderRowsTest, CollectsTotalsReadableAsDoubles) {
  run_sql(R"(
    CREATE TABLE totals (total);
    INSERT INTO totals VALUES (10), (NULL), (2.5), ('7'), (x'07'), (-1);
  )");
  auto stmt = prepare("SELECT total FROM totals ORDER BY rowid");
  EXPECT_THAT(collect_order_totals(stmt), ElementsAre(10.0, 2.5, -1.0));
}

}  // namespace
}  // namespace brasvel::store
