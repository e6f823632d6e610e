// A period's figures and a period's sales through a running host, checked
// against the same sums and lists worked out in SQL over the same rows.
#include "orders/order_history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orders/order_host.h"
#include "store/read_connections.h"
#include "store/sale_instants.h"

namespace brasvel::orders {
namespace {

using testing::bearer;
using testing::OrderHostTest;

// Milliseconds in a day; every bound below is kToday moved by whole days.
constexpr std::int64_t kDay = 86'400'000;
// Local midnight of 2026-03-14 in a shop at UTC+1 (2026-03-13T23:00:00Z).
constexpr std::int64_t kToday = 1'773'442'800'000;

// A sale's created instant in Unix ms, as SQLite reads the stored text; NULL
// when it cannot be read.
constexpr const char* kCreatedMillis =
    "(CAST(strftime('%s', datetime) AS INTEGER) * 1000 + CAST(substr(strftime('%f', datetime), 4) AS INTEGER))";
// Reads o_time the same way: whole seconds times 1000, plus the three digits after the point of
// %f. For example, 12:00:05.250 gives %f "05.250", and substr from the 4th character gives 250.
constexpr const char* kPaidMillis =
    "(CAST(strftime('%s', o_time) AS INTEGER) * 1000 + CAST(substr(strftime('%f', o_time), 4) AS INTEGER))";

// The readable sales with their place in store order (`pos`), created
// instant (`t`) and paid instant (`pt`).
std::string sales_cte() {
  // Rows whose total is not a number are left out, as the host leaves them out. pos orders by the
  // stored text of paid_at, falling back to datetime only when paid_at is NULL, newest text first
  // and the earlier rowid on ties. o_time also falls back for an empty paid_at, so pt of such a
  // sale is its created instant.
  return std::string("WITH s AS (SELECT *, rowid AS r, ") + kCreatedMillis +
         " AS t, ROW_NUMBER() OVER (ORDER BY COALESCE(paid_at, datetime) DESC, rowid ASC) AS pos, "
         "CASE WHEN paid_at IS NOT NULL AND paid_at <> '' THEN paid_at ELSE datetime END AS o_time "
         "FROM orders WHERE typeof(total) IN ('real', 'integer')), "
         "o AS (SELECT *, " +
         kPaidMillis + " AS pt FROM s) ";
}

// Builds a half-open [from, to) filter on one column. For example, from 5 and to 9 on t give "1
// AND t >= 5 AND t < 9 AND t IS NOT NULL". With neither bound it is just "1", which also keeps
// rows whose instant is NULL.
std::string window_sql(const std::string& column, std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  std::string where = "1";
  if (from) where += " AND " + column + " >= " + std::to_string(*from);
  if (to) where += " AND " + column + " < " + std::to_string(*to);
  if (from || to) where += " AND " + column + " IS NOT NULL";
  return where;
}

// Fixture for checking what the host returns against the same answers worked out in SQL over the
// host's own rows.
class OrderHistoryTest : public OrderHostTest {
 protected:
  testing::HttpReply get(const std::string& target) { return host.get(target, {bearer(staff)}); }

  Json get_json(const std::string& target) {
    const auto reply = get(target);
    EXPECT_EQ(reply.status, 200) << target << " " << reply.body;
    // A failed reply is recorded as a test failure and yields null Json, so callers see no orders
    // rather than a parse exception.
    return reply.status == 200 ? Json::parse(reply.body) : Json();
  }

  // Every page of a history query, `limit` sales a page; the ids in order.
  std::vector<std::string> all_pages(const std::string& query, int limit, int* pages = nullptr) {
    std::vector<std::string> ids;
    std::string cursor;
    // The cap of 999 pages stops a cursor that never ends; if the last page is never reached,
    // *pages keeps the caller's value and the page-count check fails.
    for (int page = 1; page < 1000; ++page) {
      std::string target = "/api/orders/history?limit=" + std::to_string(limit) + query;
      // The first page carries no cursor; each later page uses the next value of the reply before
      // it.
      if (!cursor.empty()) target += "&cursor=" + cursor;
      const Json reply = get_json(target);
      // A refused page ends the walk, so the id list comes back short and the comparison shows
      // where.
      if (reply.is_null()) break;
      for (const auto& order : reply["orders"]) ids.push_back(order["id"]);
      if (reply["next"].is_null()) {
        if (pages) *pages = page;
        break;
      }
      cursor = reply["next"];
    }
    return ids;
  }

  std::vector<std::string> sql_ids(const std::string& where) {
    std::vector<std::string> ids;
    // Ids in pos order, which is the order the host's pages are expected to follow.
    for (const auto& row : rows(sales_cte() + "SELECT id FROM o WHERE " + where + " ORDER BY pos")) {
      ids.push_back(row[0]);
    }
    return ids;
  }

  // The figures of the sales `where` selects, worked out in SQL: count and
  // sum of each tally.
  Json sql_figures(const std::string& where) {
    // TOTAL gives 0.0 over no rows where SUM gives NULL. The SUM of a comparison counts matches
    // but is NULL when nothing matches, which the tally maps back to 0. A negative table number
    // falls in neither counter nor table, and bank_transfer falls in neither card nor cash.
    const auto row = rows(sales_cte() +
                          "SELECT COUNT(*), TOTAL(total), TOTAL(tax), "
                          "SUM(payment_method = 'card'), TOTAL(CASE WHEN payment_method = 'card' THEN total END), "
                          "SUM(payment_method = 'cash'), TOTAL(CASE WHEN payment_method = 'cash' THEN total END), "
                          "SUM(table_number IS NULL OR table_number = 0), "
                          "TOTAL(CASE WHEN table_number IS NULL OR table_number = 0 THEN total END), "
                          "SUM(table_number > 0), TOTAL(CASE WHEN table_number > 0 THEN total END) "
                          "FROM o WHERE " +
                          where)
                         .at(0);
    const auto tally = [&](int at) {
      // The count sits at column at and its total at the column after it.
      return Json{{"count", std::stoll(row[at] == "NULL" ? "0" : row[at])}, {"total", std::stod(row[at + 1])}};
    };
    return Json{{"orders", std::stoll(row[0])}, {"revenue", std::stod(row[1])}, {"tax", std::stod(row[2])},
                {"card", tally(3)}, {"cash", tally(5)}, {"counter", tally(7)}, {"table", tally(9)}};
  }

  // The five best sellers of the sales `where` selects, in SQL: quantities
  // by name, ties in the order first met (store order, lines in order).
  Json sql_best_sellers(const std::string& where) {
    const std::string sql =
        sales_cte() +
        ", l AS (SELECT o.pos, j.key AS k, COALESCE(json_extract(j.value, '$.name'), '') AS name, "
        "CASE WHEN json_type(j.value, '$.qty') IN ('integer', 'real') THEN json_extract(j.value, '$.qty') ELSE 0 "
        "END AS qty FROM o, json_each(CASE WHEN json_valid(o.items_json) THEN CASE WHEN json_type(o.items_json) = "
        "'array' THEN o.items_json ELSE '[]' END ELSE '[]' END) AS j WHERE j.type = 'object' AND " +
        where +
        ") SELECT name, TOTAL(qty), MIN(pos * 1000 + k) AS first FROM l GROUP BY name "
        "ORDER BY TOTAL(qty) DESC, first ASC LIMIT 5";
    Json out = Json::array();
    for (const auto& row : rows(sql)) out.push_back(Json{{"name", row[0]}, {"qty", std::stod(row[1])}});
    return out;
  }

  // About 3000 sales over the 60 days up to today: created times in four
  // notations, paid the same moment, later (also the next day), never (NULL)
  // or with an empty paid_at; counter, table and negative table numbers;
  // cash, card and bank transfer; lines that are not JSON or not a list.
  // Then a sale whose datetime cannot be read and one that cannot be read
  // at all (its total is text).
  void open_a_year_of_shop() {
    // s starts at the last second of today, in the seconds of kToday, and steps back 1728 s per
    // sale, less up to 599 s of jitter; 3000 steps of 1728 s span 5,184,000 s, which is 60 days.
    // The +01:00 text adds 3600 s and the -05:30 text subtracts 19800 s, so all four notations
    // name the same instant, except that the fourth drops the seconds. A paid_at written in +01:00
    // from s + 39600 is 10 hours after creation.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000), "
        "g AS (SELECT i, 1773442800 + 86399 - i * 1728 - (i * 37 % 600) AS s, printf('%03d', i * 7 % 1000) AS ms "
        "  FROM n), "
        "h AS (SELECT *, CASE i % 4 "
        "    WHEN 0 THEN strftime('%Y-%m-%dT%H:%M:%S', s, 'unixepoch') || '.' || ms || 'Z' "
        "    WHEN 1 THEN strftime('%Y-%m-%dT%H:%M:%S', s, 'unixepoch') || '+00:00' "
        "    WHEN 2 THEN strftime('%Y-%m-%dT%H:%M:%S', s + 3600, 'unixepoch') || '.' || ms || '+01:00' "
        "    ELSE strftime('%Y-%m-%d %H:%M', s - 19800, 'unixepoch') || '-05:30' END AS created, "
        "  (i % 17) * 3.5 + (i % 3) * 0.1 + 0.05 AS amount FROM g) "
        "INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, "
        "  payment_method, paid_at) "
        "SELECT 'g' || i, created, 'u' || (i % 3), "
        "  CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN 0 WHEN 2 THEN -1 ELSE i % 12 + 1 END, "
        "  CASE WHEN i % 50 = 0 THEN 'not json' "
        "       WHEN i % 97 = 0 THEN '{\"name\":\"Atay\",\"qty\":5}' "
        "       WHEN i % 61 = 0 THEN '[1,\"x\",{\"name\":\"Atay\",\"qty\":\"2\"},{\"qty\":2}]' "
        "       ELSE json_array(json_object('name', "
        "         (SELECT value FROM json_each('[\"Atay\",\"Briouat\",\"Chebakia\",\"Dates\",\"Harira\",\"Msemen\","
        "           \"Sfenj\",\"Zaalouk\"]') WHERE key = i % 8), 'qty', i % 3 + 1, 'price', 10)) END, "
        "  amount * 0.9, amount * 0.1, amount, "
        "  CASE WHEN i % 10 = 9 THEN 'bank_transfer' WHEN i % 2 = 0 THEN 'cash' ELSE 'card' END, "
        "  CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN created "
        "    WHEN 2 THEN strftime('%Y-%m-%dT%H:%M:%SZ', s + 1200, 'unixepoch') "
        "    WHEN 3 THEN strftime('%Y-%m-%dT%H:%M:%S', s + 39600, 'unixepoch') || '+01:00' "
        "    ELSE '' END "
        "FROM h;"
        // More lines on two sales in three.
        "UPDATE orders SET items_json = json_insert(items_json, '$[#]', json_object('name', "
        "  (SELECT value FROM json_each('[\"Atay\",\"Briouat\",\"Chebakia\",\"Dates\",\"Harira\",\"Msemen\","
        "  \"Sfenj\",\"Zaalouk\"]') WHERE key = (CAST(substr(orders.id, 2) AS INTEGER) * 3 + 1) % 8), "
        "  'qty', CAST(substr(id, 2) AS INTEGER) % 2 + 1, 'price', 4)) "
        "WHERE id LIKE 'g%' AND json_valid(items_json) AND json_type(items_json) = 'array' "
        "  AND CAST(substr(id, 2) AS INTEGER) % 3 <> 0;"
        "INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, "
        "  paid_at) VALUES "
        "('x-unread', 'yesterday evening', NULL, 2, '[{\"name\":\"Sfenj\",\"qty\":40}]', 7, 0.25, 7.25, 'cash', "
        "  NULL),"
        "('x-bad', '2026-03-14T10:00:00Z', NULL, 2, '[{\"name\":\"Sfenj\",\"qty\":90}]', 1, 0, 'lots', 'cash', "
        "  NULL);");
    // Three thousand generated sales plus the two odd rows.
    ASSERT_EQ(value("SELECT COUNT(*) FROM orders"), "3002");
    // The instants the host stores with each sale, but for one sale in 29,
    // as if stored by another program: the host finds those all the same.
    fill_sale_instants();
    // This clears both instants on generated ids that are multiples of 29, so the host must still
    // read those sales from their text.
    sql("UPDATE orders SET created_ms = NULL, order_time_ms = NULL WHERE id LIKE 'g%' "
        "AND CAST(substr(id, 2) AS INTEGER) % 29 = 0");
    // Only 103 generated ids are multiples of 29, so exactly one more row comes out of the fill
    // with neither instant.
    ASSERT_EQ(value("SELECT COUNT(*) FROM orders WHERE created_ms IS NULL AND order_time_ms IS NULL"), "104");
  }

  // The figures and sales of the sales of BoundsAreLocalMidnightsAndHalfOpen.
  void expect_half_open_bounds(const std::string& b0, const std::string& b1, const std::string& b2);

  // Runs the store's own fill of created_ms and order_time_ms while holding the host's database
  // lock.
  void fill_sale_instants() {
    auto lock = host.state().db.lock();
    ASSERT_TRUE(store::fill_sale_instants(lock.db()).ok());
  }
};

// Counts must match exactly; totals are sums of doubles taken in whatever order each side uses, so
// they are compared within 1e-6.
void expect_tally(const Json& got, const Json& want, const std::string& what) {
  EXPECT_EQ(got["count"], want["count"]) << what;
  EXPECT_NEAR(got["total"].get<double>(), want["total"].get<double>(), 1e-6) << what;
}

void expect_figures(const Json& got, const Json& want, const std::string& what) {
  EXPECT_EQ(got["orders"], want["orders"]) << what;
  EXPECT_NEAR(got["revenue"].get<double>(), want["revenue"].get<double>(), 1e-6) << what;
  EXPECT_NEAR(got["tax"].get<double>(), want["tax"].get<double>(), 1e-6) << what;
  for (const char* key : {"card", "cash", "counter", "table"}) expect_tally(got[key], want[key], what + " " + key);
}

TEST_F(OrderHistoryTest, PeriodFiguresMatchTheSalesOfThePeriod) {
  open_a_year_of_shop();
  struct Period {
    std::string name;
    std::optional<std::int64_t> from, to;
  };
  // Only today has both ends; the other periods run on without an upper bound, and "all" has no
  // bounds at all.
  const Period periods[] = {
      {"today", kToday, kToday + kDay},
      {"7 days", kToday - 6 * kDay, std::nullopt},
      {"30 days", kToday - 29 * kDay, std::nullopt},
      {"all", std::nullopt, std::nullopt},
  };
  // The chart's 61 local midnights, the oldest first, tomorrow's last.
  std::string days;
  // k runs from 59 to -1, so 61 bounds are built and the last one is tomorrow's midnight.
  for (int k = 59; k >= -1; --k) days += (days.empty() ? "" : ",") + std::to_string(kToday - k * kDay);
  std::vector<Json> day_tallies;
  for (int k = 59; k >= 0; --k) {
    // Day k covers [kToday - k*kDay, kToday - (k-1)*kDay) on the created instant; k = 0 is today.
    const Json day = sql_figures(window_sql("t", kToday - k * kDay, kToday - (k - 1) * kDay));
    day_tallies.push_back(Json{{"count", day["orders"]}, {"total", day["revenue"]}});
  }

  for (const auto& period : periods) {
    std::string target = "/api/orders/summary?days=" + days;
    if (period.from) target += "&from=" + std::to_string(*period.from);
    if (period.to) target += "&to=" + std::to_string(*period.to);
    const Json got = get_json(target);
    const std::string where = window_sql("t", period.from, period.to);
    expect_figures(got, sql_figures(where), period.name);
    EXPECT_EQ(got["best_sellers"], sql_best_sellers(where)) << period.name;
    // Each period must hold sales, so matching sums are not just two zeros.
    EXPECT_GT(got["orders"].get<int>(), 0) << period.name;

    // Day buckets are over every sale, whatever the period.
    ASSERT_EQ(got["days"].size(), 60u) << period.name;
    for (std::size_t day = 0; day < 60; ++day) {
      expect_tally(got["days"][day], day_tallies[day], period.name + " day " + std::to_string(day));
    }
  }
  // The sale whose datetime cannot be read counts in "all" only, the
  // unreadable row nowhere.
  EXPECT_EQ(get_json("/api/orders/summary")["orders"], 3001);
}

TEST_F(OrderHistoryTest, HistoryPagesHoldTheSalesOfTheQueryInStoreOrder) {
  open_a_year_of_shop();
  struct Query {
    std::string query;
    std::string where;
    int limit;
  };
  // day matches the first ten characters of the stored text, which is the date as written rather
  // than an instant. The limits of 13, 20 and 50 force several pages.
  const Query queries[] = {
      {"&day=2026-03-10", "substr(datetime, 1, 10) = '2026-03-10'", 13},
      {"&time=paid&from=" + std::to_string(kToday - kDay) + "&to=" + std::to_string(kToday + kDay),
       window_sql("pt", kToday - kDay, kToday + kDay), 20},
      {"&time=created&from=" + std::to_string(kToday - 3 * kDay) + "&to=" + std::to_string(kToday - kDay),
       window_sql("t", kToday - 3 * kDay, kToday - kDay), 50},
      {"&from=" + std::to_string(kToday - 3 * kDay), window_sql("t", kToday - 3 * kDay, std::nullopt), 5000},
      {"", "1", 1000},
  };
  for (const auto& q : queries) {
    int pages = 0;
    const auto expected = sql_ids(q.where);
    ASSERT_FALSE(expected.empty()) << q.query;
    EXPECT_EQ(all_pages(q.query, q.limit, &pages), expected) << q.query;
    // Ceiling division: 3001 sales at 1000 a page take (3001 + 999) / 1000 = 4 pages.
    EXPECT_EQ(pages, static_cast<int>((expected.size() + q.limit - 1) / q.limit)) << q.query;
  }
  EXPECT_EQ(sql_ids("1").size(), 3001u);

  // Each sale is written exactly as the list of recent sales writes it.
  const Json list = Json::parse(get("/api/orders/list").body)["orders"];
  std::map<std::string, Json> listed;
  for (const auto& order : list) listed[order["id"]] = order;
  // Every listed sale must appear on this 600-sale first page and be written identically; compared
  // has to reach the list's size, so the whole list must lie within those 600.
  const Json page = get_json("/api/orders/history?limit=600");
  int compared = 0;
  for (const auto& order : page["orders"]) {
    const auto found = listed.find(order["id"]);
    if (found == listed.end()) continue;
    EXPECT_EQ(order, found->second);
    ++compared;
  }
  EXPECT_EQ(compared, static_cast<int>(list.size()));
  EXPECT_GT(list.size(), 400u);
  // With no limit, a page holds 1000 sales.
  EXPECT_EQ(get_json("/api/orders/history")["orders"].size(), 1000u);  // the default page
}

// Sums here are built from powers of two, so 30 can only be 2 + 4 + 8 + 16.
TEST_F(OrderHistoryTest, BoundsAreLocalMidnightsAndHalfOpen) {
  // Totals are powers of two, so each sum names its sales.
  sql("INSERT INTO orders (id, datetime, table_number, items_json, subtotal, total, payment_method, paid_at) VALUES "
      "('before', '2026-03-13T23:59:59.999+01:00', 1, '[]', 1, 1, 'cash', NULL),"          // midnight - 1 ms
      "('at-start', '2026-03-13T23:00:00Z', 1, '[]', 2, 2, 'cash', '2026-03-15T01:00:00+01:00'),"
      "('no-offset', '2026-03-14T12:00:00', 1, '[]', 4, 4, 'cash', NULL),"                 // read as UTC
      "('bare-date', '2026-03-14', 1, '[]', 8, 8, 'cash', NULL),"                          // UTC midnight
      "('last-ms', '2026-03-14T22:59:59.999Z', 1, '[]', 16, 16, 'cash', NULL),"
      "('at-next', '2026-03-15T00:00:00+01:00', 1, '[]', 32, 32, 'cash', NULL),"
      "('sub-ms', '2026-03-15T22:59:59.9999999Z', 1, '[]', 64, 64, 'cash', NULL),"
      "('at-end', '2026-03-15 23:00:00.000Z', 1, '[]', 128, 128, 'cash', NULL);");
  const std::string b0 = std::to_string(kToday), b1 = std::to_string(kToday + kDay),
                    b2 = std::to_string(kToday + 2 * kDay);
  // Stored by another program (no instants), then as the host stores them.
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "with instants" : "without instants");
    if (filled) fill_sale_instants();
    expect_half_open_bounds(b0, b1, b2);
  }
}

void OrderHistoryTest::expect_half_open_bounds(const std::string& b0, const std::string& b1, const std::string& b2) {
  // Three bounds give two buckets. at-end falls exactly on b2, so the half-open bucket leaves it
  // out, while sub-ms, truncated to .999, stays inside: 32 + 64 = 96.
  const Json figures = get_json("/api/orders/summary?from=" + b0 + "&to=" + b1 + "&days=" + b0 + "," + b1 + "," + b2);
  EXPECT_EQ(figures["orders"], 4);
  EXPECT_EQ(figures["revenue"], 2 + 4 + 8 + 16);
  EXPECT_EQ(figures["days"], Json::parse(R"([{"count":4,"total":30.0},{"count":2,"total":96.0}])"));
  // With only from, everything at or after b1 counts; with only to, only 'before', one millisecond
  // under b0, counts.
  EXPECT_EQ(get_json("/api/orders/summary?from=" + b1)["revenue"], 32 + 64 + 128);
  EXPECT_EQ(get_json("/api/orders/summary?to=" + b0)["revenue"], 1);
  // A single bound makes no bucket.
  EXPECT_EQ(get_json("/api/orders/summary?days=" + b0)["days"], Json::array());

  const auto ids = [&](const std::string& query) {
    std::set<std::string> out;
    const Json page = get_json("/api/orders/history?" + query);
    for (const auto& order : page["orders"]) out.insert(order["id"]);
    return out;
  };
  EXPECT_EQ(ids("from=" + b0 + "&to=" + b1),
            (std::set<std::string>{"at-start", "no-offset", "bare-date", "last-ms"}));
  // By paid time: a sale paid on the next day belongs to that day.
  EXPECT_EQ(ids("time=paid&from=" + b1 + "&to=" + b2), (std::set<std::string>{"at-start", "at-next", "sub-ms"}));
  // day selects by the written date, so at-end, written 2026-03-15 23:00, is in, and at-start,
  // created on the 13th by its text, is out.
  EXPECT_EQ(ids("day=2026-03-15"), (std::set<std::string>{"at-next", "sub-ms", "at-end"}));
}

TEST_F(OrderHistoryTest, BestSellersKeepTiesInTheOrderFirstMetInStoreOrder) {
  // Store order: newest paid first (not newest created), then the earlier rowid.
  sql("INSERT INTO orders (id, datetime, items_json, subtotal, total, payment_method, paid_at) VALUES "
      "('o1', '2026-03-14T09:00:00Z', '[{\"name\":\"Briouat\",\"qty\":2},{\"name\":\"Atay\",\"qty\":1}]', 1, 1, "
      "  'cash', '2026-03-14T12:00:00Z'),"
      "('o2', '2026-03-14T09:00:00Z', '[{\"name\":\"Atay\",\"qty\":1},{\"name\":\"Chebakia\",\"qty\":2},\"junk\","
      "  {\"name\":\"Zaalouk\",\"qty\":1}]', 1, 1, 'card', '2026-03-14T11:00:00Z'),"
      "('o3', '2026-03-14T09:00:00Z', '[{\"name\":\"Dates\",\"qty\":2},{\"name\":\"Harira\",\"qty\":3}]', 1, 1, "
      "  'cash', '2026-03-14T11:00:00Z'),"
      "('o4', '2026-03-14T13:00:00Z', '[{\"name\":\"Zaalouk\",\"qty\":1}]', 1, 1, 'cash', "
      "  '2026-03-14T10:00:00Z');");
  // The store order is o1, then o2 and o3 (the same paid time, so rowid decides), then o4. Harira
  // has 3. Briouat, Atay (1 + 1), Chebakia and Zaalouk (1 + 1) have 2 each, in the order first
  // met; the "junk" line is skipped. Dates also has 2 but is met last, in o3, so it falls outside
  // the top five.
  EXPECT_EQ(get_json("/api/orders/summary")["best_sellers"],
            Json::parse(R"([{"name":"Harira","qty":3.0},{"name":"Briouat","qty":2.0},{"name":"Atay","qty":2.0},)"
                        R"({"name":"Chebakia","qty":2.0},{"name":"Zaalouk","qty":2.0}])"));
  // One sale a page walks the same store order.
  EXPECT_EQ(all_pages("", 1), (std::vector<std::string>{"o1", "o2", "o3", "o4"}));
}

TEST_F(OrderHistoryTest, PagesNeitherShiftNorRepeatWhenSalesAreStoredMeanwhile) {
  sql("INSERT INTO orders (id, datetime, items_json, subtotal, total, payment_method, paid_at) VALUES "
      "('a', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', '2026-03-14T12:00:00Z'),"
      "('b', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', '2026-03-14T11:00:00Z'),"
      "('c', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', '2026-03-14T11:00:00Z'),"
      "('d', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', '2026-03-14T10:00:00Z'),"
      "('e', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', NULL);");
  const Json first = get_json("/api/orders/history?limit=2");
  ASSERT_TRUE(first["next"].is_string());
  std::vector<std::string> ids;
  for (const auto& order : first["orders"]) ids.push_back(order["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));

  // A newer sale, one at the same time as the page's last (stored later, so
  // it comes after it), and an older one.
  sql("INSERT INTO orders (id, datetime, items_json, subtotal, total, payment_method, paid_at) VALUES "
      "('new', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', '2026-03-14T13:00:00Z'),"
      "('tie', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', '2026-03-14T11:00:00Z'),"
      "('old', '2026-03-14T09:00:00Z', '[]', 1, 1, 'cash', '2026-03-14T10:30:00Z');");
  // The cursor carries on after b. tie has b's paid time and a later rowid, so it follows c; old
  // falls between c and d; new is newer than a and never appears on these pages.
  const Json second = get_json("/api/orders/history?limit=2&cursor=" + first["next"].get<std::string>());
  const Json third = get_json("/api/orders/history?limit=2&cursor=" + second["next"].get<std::string>());
  const Json fourth = get_json("/api/orders/history?limit=2&cursor=" + third["next"].get<std::string>());
  for (const Json* page : {&second, &third, &fourth}) {
    for (const auto& order : (*page)["orders"]) ids.push_back(order["id"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "tie", "old", "d", "e"}));
  // No page after the last.
  EXPECT_TRUE(fourth["next"].is_null());
  // A fresh walk starts with new.
  EXPECT_EQ(all_pages("", 10), (std::vector<std::string>{"new", "a", "b", "c", "tie", "old", "d", "e"}));
}

// The figures and the history are read beside the host's writing
// connection: they answer while it is held, and a read that holds its
// snapshot neither keeps sales from being stored nor from the next read.
TEST_F(OrderHistoryTest, ReadsGoOnBesideTheWriterAndSeeWhatWasStoredSince) {
  const std::string today = "from=" + std::to_string(kToday) + "&to=" + std::to_string(kToday + kDay);
  const auto record = [&](const std::string& id) {
    return host.post_json("/api/orders/record",
                          R"({"id":")" + id + R"(","datetime":"2026-03-14T12:00:00Z","payment_method":"cash",)"
                                               R"("items":[{"product_id":"p5","qty":1}]})",
                          {bearer(staff)});
  };
  ASSERT_EQ(record("s1").status, 200);
  {
    // The host's writing lock is held while both reads run on other threads; each must answer
    // within 30 s.
    std::optional<store::DbHandle::Lock> writer(host.state().db.lock());
    auto summary = std::async(std::launch::async, [&] { return get("/api/orders/summary?" + today); });
    auto history = std::async(std::launch::async, [&] { return get("/api/orders/history?time=paid&from=0"); });
    const bool answered = summary.wait_for(std::chrono::seconds(30)) == std::future_status::ready &&
                          history.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The lock is released before the assertion: the async futures' destructors wait for their
    // tasks, so returning with the lock still held could block forever.
    writer.reset();
    ASSERT_TRUE(answered);
    EXPECT_EQ(Json::parse(summary.get().body)["orders"], 1);
    EXPECT_EQ(Json::parse(history.get().body)["orders"].size(), 1u);
  }

  // BEGIN followed by a SELECT opens a read snapshot on a leased read connection and keeps it
  // open.
  auto reading = host.state().reads->lease();
  ASSERT_TRUE(reading.ok());
  ASSERT_TRUE(store::run_batch(reading->db(), "BEGIN; SELECT COUNT(*) FROM orders;").ok());
  // Sales can still be stored while that snapshot is held.
  ASSERT_EQ(record("s2").status, 200);
  ASSERT_EQ(record("s3").status, 200);
  // New reads see all three sales, while the open snapshot still counts only the one sale it began
  // with.
  EXPECT_EQ(get_json("/api/orders/summary?" + today)["orders"], 3);
  EXPECT_EQ(get_json("/api/orders/history?" + today)["orders"].size(), 3u);
  EXPECT_EQ(testing::query_value(reading->db(), "SELECT COUNT(*) FROM orders"), "1");
  ASSERT_TRUE(store::run_batch(reading->db(), "COMMIT").ok());
}

TEST_F(OrderHistoryTest, BothRoutesNeedAStaffSession) {
  // The invalid from must still give 401, so the session is checked before the query.
  for (const std::string target : {"/api/orders/summary", "/api/orders/history", "/api/orders/summary?from=x"}) {
    for (const std::string token : {"", "not-a-session"}) {
      testing::HeaderList headers;
      if (!token.empty()) headers.push_back(bearer(token));
      const auto reply = host.get(target, headers);
      EXPECT_EQ(reply.status, 401) << target << " " << token;
      EXPECT_EQ(reply.body, R"({"error":"Unauthorized"})") << target;
    }
  }
  // An admin session is accepted too.
  const auto admin = host.add_session("u1", "admin");
  EXPECT_EQ(host.get("/api/orders/history", {bearer(admin)}).status, 200);
  // Over an empty store every figure is zero and both lists are empty, written with the keys in
  // sorted order.
  EXPECT_EQ(host.get("/api/orders/summary", {bearer(staff)}).body,
            R"({"best_sellers":[],"card":{"count":0,"total":0.0},"cash":{"count":0,"total":0.0},)"
            R"("counter":{"count":0,"total":0.0},"days":[],"orders":0,"revenue":0.0,)"
            R"("table":{"count":0,"total":0.0},"tax":0.0})");
  EXPECT_EQ(host.get("/api/orders/history", {bearer(staff)}).body, R"({"next":null,"orders":[]})");
}

TEST_F(OrderHistoryTest, BadQueriesAreRefusedWithWhatIsWrong) {
  std::string many_days;
  // 401 bounds, one more than the 400 allowed.
  for (int k = 0; k < 401; ++k) many_days += (k ? "," : "") + std::to_string(k);
  const std::string summary_number = "must be a whole number of Unix milliseconds";
  const std::string bad_days = "days must be ascending Unix milliseconds separated by commas";
  struct Case {
    std::string target;
    std::string error;
  };
  // %2B decodes to '+', which is refused just like "abc". Twenty digits do not fit, and "1,1" is
  // not strictly ascending. Only the summary route takes days.
  const Case cases[] = {
      {"/api/orders/summary?from=abc", "from " + summary_number},
      {"/api/orders/summary?from=1.5", "from " + summary_number},
      {"/api/orders/summary?from=%2B5", "from " + summary_number},
      {"/api/orders/summary?from=", "from " + summary_number},
      {"/api/orders/summary?to=99999999999999999999", "to " + summary_number},
      {"/api/orders/summary?from=10&to=5", "to is before from"},
      {"/api/orders/summary?days=", bad_days},
      {"/api/orders/summary?days=3,2", bad_days},
      {"/api/orders/summary?days=1,1", bad_days},
      {"/api/orders/summary?days=1,,2", bad_days},
      {"/api/orders/summary?days=1,2,", bad_days},
      {"/api/orders/summary?days=" + many_days, "days has more than 400 bounds"},
      {"/api/orders/summary?from=1&from=2", "from is given twice"},
      {"/api/orders/summary?limit=5", "unknown parameter `limit`"},
      {"/api/orders/summary?from=%zz", "malformed percent-encoding"},
      {"/api/orders/summary?from=1%", "malformed percent-encoding"},
      {"/api/orders/history?day=2026-3-01", "day must be a date written YYYY-MM-DD"},
      {"/api/orders/history?day=2026-02-30", "day must be a date written YYYY-MM-DD"},
      {"/api/orders/history?day=2026-03-01&from=1", "day cannot be combined with from, to or time"},
      {"/api/orders/history?day=2026-03-01&time=paid", "day cannot be combined with from, to or time"},
      {"/api/orders/history?time=now&from=1", "time must be paid or created"},
      {"/api/orders/history?time=paid", "time needs from or to"},
      {"/api/orders/history?time=created&limit=5", "time needs from or to"},
      {"/api/orders/history?from=x&time=paid", "from " + summary_number},
      {"/api/orders/history?limit=0", "limit must be a whole number from 1 to 5000"},
      {"/api/orders/history?limit=5001", "limit must be a whole number from 1 to 5000"},
      {"/api/orders/history?limit=ten", "limit must be a whole number from 1 to 5000"},
      {"/api/orders/history?cursor=zz.1", "cursor is not one that this host gave"},
      {"/api/orders/history?cursor=abc.1", "cursor is not one that this host gave"},
      {"/api/orders/history?cursor=61", "cursor is not one that this host gave"},
      {"/api/orders/history?cursor=61.x", "cursor is not one that this host gave"},
      {"/api/orders/history?days=1", "unknown parameter `days`"},
  };
  for (const auto& c : cases) {
    const auto reply = get(c.target);
    EXPECT_EQ(reply.status, 400) << c.target;
    // Every refusal has the same shape: status 400 and the reason after "Invalid query: ".
    EXPECT_EQ(reply.body, write_json(Json{{"error", "Invalid query: " + c.error}})) << c.target;
  }
  // What is well formed passes: negative times, a single bound, encoded digits.
  EXPECT_EQ(get("/api/orders/summary?from=-5&to=-5&days=7").status, 200);
  // %31 decodes to the digit 1, and 5000 is the largest limit allowed.
  EXPECT_EQ(get("/api/orders/history?from=%31&time=created&limit=5000").status, 200);
}

}  // namespace
}  // namespace brasvel::orders
