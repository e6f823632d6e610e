// Order submission through a running host over the real store.
#include "orders/submit_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <regex>
#include <set>
#include <thread>

#include "common/time.h"
#include "orders/order_host.h"
#include "orders/order_updates.h"
#include "store/open.h"
#include "support/temp_dir.h"

namespace brasvel::orders {
namespace {

using testing::bearer;
using testing::OrderHostTest;
using testing::Row;
using testing::state_changed;
using testing::TestWebSocket;

// Tajine (p1, 60.0) has a required single group and an optional multi group.
constexpr std::string_view kTajineGroups =
    "INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES "
    "('g-size', 'p1', 'Size', 'single', 1, 0), ('g-extra', 'p1', 'Extras', 'multi', 0, 1);"
    "INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order) VALUES "
    "('o-small', 'g-size', 'Small', 0, 0), ('o-large', 'g-size', 'Large', 5.5, 1),"
    "('o-cheese', 'g-extra', 'Cheese', 2.25, 0), ('o-olives', 'g-extra', 'Olives', 1.0, 1);";

class SubmitOrderTest : public OrderHostTest {
 protected:
  // Every test starts with Tajine's size and extras groups and their four options.
  void SetUp() override { sql(kTajineGroups); }
};

TEST_F(SubmitOrderTest, ATableOrderIsPricedFromTheCatalogueWithItsModifiers) {
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const std::int64_t earliest = unix_millis_now();
  // Options across groups in any order; within a group the client's order.
  const auto reply = submit(R"({"table_number":7,"items":[
      {"product_id":"p1","qty":2,"modifier_option_ids":["o-olives","o-large","o-cheese"]},
      {"product_id":"p2","qty":3},
      {"product_id":"p1","qty":1,"modifier_option_ids":["o-small","o-olives"]}],
      "payment_method":"card"})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json json = Json::parse(reply.body);
  const std::string id = json["order"]["id"];
  // The id is "po" plus a millisecond count, at least the clock reading taken before the request.
  ASSERT_TRUE(std::regex_match(id, std::regex("po[0-9]+"))) << id;
  EXPECT_GE(std::stoll(id.substr(2)), earliest);
  const std::string datetime = json["order"]["datetime"];
  EXPECT_TRUE(parse_rfc3339(datetime).has_value()) << datetime;

  const std::string items =
      R"([{"name":"Tajine de Poulet","qty":2,"price":68.75,"modifiers":[{"choice":"Large","price":5.5},)"
      R"({"choice":"Olives","price":1.0},{"choice":"Cheese","price":2.25}],"product_id":"p1"},)"
      R"({"name":"Coca-Cola","qty":3,"price":8.0,"product_id":"p2"},)"
      R"({"name":"Tajine de Poulet","qty":1,"price":61.0,"modifiers":[{"choice":"Small","price":0.0},)"
      R"({"choice":"Olives","price":1.0}],"product_id":"p1"}])";
  // Built from the reply's own id and datetime, the expected order is new, from "table", with the
  // computed totals.
  store::PendingOrder expected{id, 7, items, 222.5, 0.0, 222.5, datetime, "new", "table"};
  EXPECT_EQ(reply.body, write_json(Json{{"order", store::pending_order_to_json(expected)}, {"success", true}}));

  EXPECT_EQ(rows("SELECT id, table_number, items_json, subtotal, tax, total, datetime, status, source, created_by, "
                 "client_order_id, updated_at, ready_at, served_at, paid_at, payment_method FROM pending_orders"),
            (std::vector<Row>{{id, "7", items, "222.5", "0.0", "222.5", datetime, "new", "table", "NULL", "NULL",
                               "NULL", "NULL", "NULL", "NULL", "NULL"}}));
  // Untracked products still get their movements; the stock stays.
  EXPECT_EQ(rows("SELECT id, product_id, delta, reason FROM stock_movements ORDER BY id"),
            (std::vector<Row>{{"submit:" + id + ":p1", "p1", "-3", "order_submit"},
                              {"submit:" + id + ":p2", "p2", "-3", "order_submit"}}));
  // p1 and p2 are untracked: stock_qty stays 0, yet the movements above sum per product (p1: 2 + 1
  // = 3), and selection_count counts units, 3 each.
  EXPECT_EQ(rows("SELECT id, stock_qty, selection_count FROM products WHERE id IN ('p1','p2') ORDER BY id"),
            (std::vector<Row>{{"p1", "0", "3"}, {"p2", "0", "3"}}));
  EXPECT_EQ(revision(), before + 1);

  EXPECT_EQ(screen.read_text(), order_updated_message(expected));
  EXPECT_EQ(screen.read_text(), state_changed(before + 1, {"active_orders", "products"}));
  // One submission gives one revision step, order_updated then state_changed for active_orders and
  // products, and one orderCreated call.
  EXPECT_EQ(notifier->calls(), (std::vector<std::string>{"order_event " + id + " orderCreated"}));
}

// p6 at 10.0 with a 2.5 option, twice, gives 25.0. A string rate counts as none. A string or 1 for
// taxInclusive adds the tax as exclusive. A null rate gives 0. −10 gives −2.5 and 22.5. −100
// inclusive gives no tax.
TEST_F(SubmitOrderTest, TaxFollowsTheSettings) {
  // 10.0 with an option of 2.5, twice: a subtotal of 25.0.
  sql("INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES "
      "('g-t', 'p6', 'Sugar', 'single', 0, 0);"
      "INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order) VALUES "
      "('o-t', 'g-t', 'Honey', 2.5, 0);");
  struct Case {
    Json rate, inclusive;
    std::string tax, total;
  };
  const Case cases[] = {
      {20, true, "4.166666666666664", "25.0"}, {20, false, "5.0", "30.0"},  {7.5, false, "1.875", "26.875"},
      {"20", false, "0.0", "25.0"},            {20, "true", "5.0", "30.0"}, {20, 1, "5.0", "30.0"},
      {-10, false, "-2.5", "22.5"},            {nullptr, true, "0.0", "25.0"},
      {-100, true, "0.0", "25.0"},  // would divide by zero
  };
  for (const auto& c : cases) {
    // Both settings are rewritten before each submission, so every case prices under its own pair.
    set_setting("taxRate", c.rate);
    set_setting("taxInclusive", c.inclusive);
    const auto reply = submit(R"({"table_number":1,"items":[{"product_id":"p6","qty":2,"modifier_option_ids":["o-t"]}]})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The trailing comma in each search keeps a value from matching a longer one that starts the
    // same, such as 5.0 inside 5.05.
    EXPECT_NE(reply.body.find(R"("subtotal":25.0,)"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find(R"("tax":)" + c.tax + ","), std::string::npos) << c.rate << c.inclusive << reply.body;
    EXPECT_NE(reply.body.find(R"("total":)" + c.total + ","), std::string::npos) << c.rate << c.inclusive << reply.body;
  }
}

// The first submission takes all 3 units of p2, and its status is then moved to ready. The repeat
// names another table, source staff and lines that would fail, yet gets the stored order back as
// it is now: same id, ready, table 4. The database is unchanged, and nothing is broadcast or
// notified.
TEST_F(SubmitOrderTest, ARepeatedClientOrderIdAnswersTheStoredOrderAndChangesNothing) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 3 WHERE id = 'p2'");
  const std::string id = submit_id(R"({"table_number":4,"client_order_id":"tab-4-a","items":[{"product_id":"p2","qty":3}]})");
  sql("UPDATE pending_orders SET status = 'ready'");
  // Drops the first submission's orderCreated so only calls from the repeat would show.
  notifier->take();
  const auto before = dump();

  TestWebSocket screen(host.port());
  // The lines would fail now (no stock left, unknown product): not looked at.
  const auto reply = submit(R"({"table_number":9,"client_order_id":"tab-4-a","source":"staff",
      "items":[{"product_id":"p2","qty":1},{"product_id":"gone","qty":1}]})",
                            {bearer(staff)});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json order = Json::parse(reply.body)["order"];
  EXPECT_EQ(order["id"], id);
  EXPECT_EQ(order["status"], "ready");
  EXPECT_EQ(order["table_number"], 4);
  EXPECT_EQ(order["client_order_id"], "tab-4-a");
  EXPECT_EQ(dump(), before);

  // Nothing was sent: the next message is the marker.
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
  EXPECT_TRUE(notifier->calls().empty());
}

// Eight threads released together by the latch send the same client_order_id. A non-200 reply
// leaves an empty string in ids, which would make the set hold two values, so all eight must
// succeed with one id. One row is stored and selection_count 1 shows the lines applied once.
TEST_F(SubmitOrderTest, ConcurrentSubmissionsWithOneClientOrderIdStoreOneOrder) {
  constexpr int kClients = 8;
  std::latch start(kClients);
  std::vector<std::string> ids(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      start.arrive_and_wait();
      const auto reply = submit(R"({"table_number":2,"client_order_id":"double-tap","items":[{"product_id":"p5","qty":1}]})");
      if (reply.status == 200) ids[i] = Json::parse(reply.body)["order"]["id"];
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  EXPECT_FALSE(ids[0].empty());
  EXPECT_EQ(value("SELECT COUNT(*) FROM pending_orders"), "1");
  EXPECT_EQ(value("SELECT selection_count FROM products WHERE id = 'p5'"), "1");
  // The blocking pool is drained before the notifier calls are counted.
  drain_blocking_pool();
  EXPECT_EQ(notifier->calls().size(), 1u);
}

// An empty client_order_id is stored as NULL and never matches, so two submissions make two
// orders. Empty items give 0.0 totals.
TEST_F(SubmitOrderTest, AnEmptyClientOrderIdCountsAsAbsent) {
  const std::string first = submit_id(R"({"table_number":1,"client_order_id":"","items":[]})");
  const std::string second = submit_id(R"({"table_number":1,"client_order_id":"","items":[]})");
  EXPECT_NE(first, second);
  EXPECT_EQ(rows("SELECT client_order_id, items_json, subtotal, tax, total FROM pending_orders"),
            (std::vector<Row>{{"NULL", "[]", "0.0", "0.0", "0.0"}, {"NULL", "[]", "0.0", "0.0", "0.0"}}));
}

// Guests' phones share the shop's network: anonymous orders from one device
// are limited, the host's own machine and staff are not, and a retry of a
// stored order always gets it back.
TEST_F(SubmitOrderTest, AnonymousOrdersFromOneDeviceAreLimited) {
  constexpr int kOrders = 40;
  // The phone connects from another device's address. Each request uses a fresh client_order_id,
  // so none counts as a retry.
  testing::HttpConnection phone(host.port(), testing::kOtherDevice);
  TestWebSocket screen(host.port());
  std::vector<int> statuses;
  std::string first_client_id;
  for (int i = 0; i < kOrders; ++i) {
    const std::string client_id = "phone-" + std::to_string(i);
    const auto reply = phone.request(testing::HttpCall{
        "POST", "/api/orders/submit", {{"content-type", "application/json"}},
        R"({"table_number":3,"client_order_id":")" + client_id + R"(","items":[{"product_id":"p2","qty":1}]})"});
    statuses.push_back(reply.status);
    if (reply.status == 429) {
      EXPECT_EQ(reply.body, R"({"error":"Too many orders from this device. Please wait a minute."})");
    }
  }
  // Ten stored at once, plus possibly one token earned during the run; every other reply is 429.
  // The row count and p2's selection_count equal the stored count, so refused orders left no
  // trace.
  const auto stored = std::count(statuses.begin(), statuses.end(), 200);
  // A burst of ten, and the token one more may have earned meanwhile.
  EXPECT_GE(stored, 10);
  EXPECT_LE(stored, 11);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), kOrders - stored);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pending_orders"), std::to_string(stored));
  EXPECT_EQ(value("SELECT selection_count FROM products WHERE id = 'p2'"), std::to_string(stored));
  // Only the stored orders reached the screens.
  host.state().live_updates->send("marker");
  int order_messages = 0;
  // Reads until the marker and counts order_updated messages: one per stored order, none for
  // refusals.
  for (auto text = screen.read_text(); text && *text != "marker"; text = screen.read_text()) {
    order_messages += text->find(R"("type":"order_updated")") != std::string::npos;
  }
  EXPECT_EQ(order_messages, stored);

  // Past the limit, a retry of a stored order still gets it, and costs nothing.
  const auto retry = phone.request(testing::HttpCall{
      "POST", "/api/orders/submit", {{"content-type", "application/json"}},
      R"({"table_number":3,"client_order_id":"phone-0","items":[{"product_id":"p2","qty":1}]})"});
  // Even with the bucket empty, a repeat of phone-0 returns its stored order.
  ASSERT_EQ(retry.status, 200) << retry.body;
  EXPECT_EQ(Json::parse(retry.body)["order"]["client_order_id"], "phone-0");
  // Staff from that device, and the host's own machine, are not limited.
  const auto staff_order = phone.request(testing::HttpCall{
      "POST", "/api/orders/submit", {{"content-type", "application/json"}, bearer(staff)},
      R"({"table_number":3,"source":"staff","items":[{"product_id":"p2","qty":1}]})"});
  // A staff order with a session, and a signed-in table order, both pass from the same address.
  EXPECT_EQ(staff_order.status, 200) << staff_order.body;
  const auto signed_in_table_order = phone.request(testing::HttpCall{
      "POST", "/api/orders/submit", {{"content-type", "application/json"}, bearer(staff)},
      R"({"table_number":3,"items":[]})"});
  EXPECT_EQ(signed_in_table_order.status, 200) << signed_in_table_order.body;
  // Forty submissions from the host's own machine all pass.
  for (int i = 0; i < kOrders; ++i) {
    EXPECT_EQ(submit(R"({"table_number":1,"items":[{"product_id":"p3","qty":1}]})").status, 200) << i;
  }
  // stored + 2 + 40: the phone's stored orders, the two signed-in orders and the host's forty.
  EXPECT_EQ(value("SELECT COUNT(*) FROM pending_orders"), std::to_string(stored + 2 + kOrders));
  // Another device has a bucket of its own.
  testing::HttpConnection other_phone(host.port(), "127.0.0.3");
  // A different address starts with a full bucket of its own.
  EXPECT_EQ(other_phone.request(testing::HttpCall{"POST", "/api/orders/submit", {{"content-type", "application/json"}},
                                                  R"({"table_number":4,"items":[]})"})
                .status,
            200);
}

// Drives the bucket with explicit times: ten at once, then one token per three seconds, never more
// than ten held.
TEST(AnonymousOrderRate, TenAtOnceThenTwentyAMinute) {
  server::RateBook book;
  const auto start = std::chrono::steady_clock::now();
  int taken = 0;
  while (book.take(kAnonymousOrders, "10.0.0.5", start)) ++taken;
  EXPECT_EQ(taken, 10);
  // One token every three seconds, never more than ten held.
  EXPECT_FALSE(book.take(kAnonymousOrders, "10.0.0.5", start + std::chrono::milliseconds(2900)));
  EXPECT_TRUE(book.take(kAnonymousOrders, "10.0.0.5", start + std::chrono::seconds(3)));
  EXPECT_FALSE(book.take(kAnonymousOrders, "10.0.0.5", start + std::chrono::seconds(3)));
  taken = 0;
  while (book.take(kAnonymousOrders, "10.0.0.5", start + std::chrono::hours(1))) ++taken;
  EXPECT_EQ(taken, 10);
  // A token given back can be taken again; a full bucket takes no more.
  book.give_back(kAnonymousOrders, "10.0.0.5", start + std::chrono::hours(1));
  EXPECT_TRUE(book.take(kAnonymousOrders, "10.0.0.5", start + std::chrono::hours(1)));
  // Giving back to an address that took nothing still leaves it ten, not eleven.
  book.give_back(kAnonymousOrders, "10.0.0.6", start);
  taken = 0;
  while (book.take(kAnonymousOrders, "10.0.0.6", start)) ++taken;
  EXPECT_EQ(taken, 10);
}

// Every line error answers 409 with code "out_of_stock" and its own message, and leaves the
// database untouched. qty is checked before the product, so "nope" with qty 0 reports the qty.
// p2's running total 3 + 3 = 6 exceeds 5. Stock is checked before options. Untracked p3 reaches
// 2147483647 + 1 = 2147483648. An unknown option reads as not belonging.
TEST_F(SubmitOrderTest, EveryLineErrorIs409AndStoresNothing) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 5 WHERE id = 'p2';"
      "UPDATE products SET track_stock = 0, stock_qty = 0 WHERE id = 'p3';");
  struct Case {
    std::string items, error;
  };
  const Case cases[] = {
      {R"([{"product_id":"nope","qty":0}])", "qty must be at least 1"},
      {R"([{"product_id":"p2","qty":-3}])", "qty must be at least 1"},
      {R"([{"product_id":"nope","qty":1}])", "Unknown product 'nope'"},
      {R"([{"product_id":" p2","qty":1}])", "Unknown product ' p2'"},
      {R"([{"product_id":"p2","qty":6}])", "'Coca-Cola' is out of stock (available: 5, requested: 6)"},
      // The order's running total of a product counts.
      {R"([{"product_id":"p2","qty":3},{"product_id":"p5","qty":1},{"product_id":"p2","qty":3}])",
       "'Coca-Cola' is out of stock (available: 5, requested: 6)"},
      // Stock before options.
      {R"([{"product_id":"p2","qty":9,"modifier_option_ids":["o-large"]}])",
       "'Coca-Cola' is out of stock (available: 5, requested: 9)"},
      {R"([{"product_id":"p3","qty":2147483647},{"product_id":"p3","qty":1}])",
       "Quantity of 'Cafe au Lait' is too large (requested: 2147483648)"},
      {R"([{"product_id":"p1","qty":1,"modifier_option_ids":["o-small","o-cheese","o-small"]}])",
       "Duplicate modifier option 'o-small'"},
      {R"([{"product_id":"p2","qty":1,"modifier_option_ids":["o-large"]}])",
       "Modifier option 'o-large' does not belong to product 'p2'"},
      {R"([{"product_id":"p1","qty":1,"modifier_option_ids":["o-small","o-nope"]}])",
       "Modifier option 'o-nope' does not belong to product 'p1'"},
      {R"([{"product_id":"p1","qty":1,"modifier_option_ids":["o-cheese"]}])", "Missing required modifier group 'Size'"},
      {R"([{"product_id":"p1","qty":1,"modifier_option_ids":["o-small","o-large"]}])",
       "Modifier group 'Size' only accepts one option"},
      // The first failing line decides, after good lines.
      {R"([{"product_id":"p5","qty":1},{"product_id":"nope","qty":0},{"product_id":"p2","qty":99}])",
       "qty must be at least 1"},
  };
  TestWebSocket screen(host.port());
  const auto before = dump();
  for (const auto& c : cases) {
    // Reusing "k" is harmless because no case stores an order.
    const auto reply = submit(R"({"table_number":1,"client_order_id":"k","items":)" + c.items + "}");
    EXPECT_EQ(reply.status, 409) << c.items;
    EXPECT_EQ(reply.body, write_json(Json{{"code", "out_of_stock"}, {"error", c.error}})) << c.items;
    EXPECT_EQ(dump(), before) << c.items;
  }
  // The marker check shows nothing was broadcast; after draining, no notifier call and no print
  // happened.
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
  drain_blocking_pool();
  EXPECT_TRUE(notifier->calls().empty());
  EXPECT_TRUE(printer->printed().empty());
}

// o-large appears on two lines; Extras takes two options next to one Size; p2 lines of 4 and 2 use
// exactly its 6 units. The result is one −6 movement and a selection_count of 6.
TEST_F(SubmitOrderTest, LinesThatPassTogether) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 6 WHERE id = 'p2'");
  // The same option on two lines; a multi group takes several; exactly the
  // stock in two lines.
  const std::string id = submit_id(R"({"table_number":1,"items":[
      {"product_id":"p1","qty":1,"modifier_option_ids":["o-large","o-cheese","o-olives"]},
      {"product_id":"p1","qty":1,"modifier_option_ids":["o-large"]},
      {"product_id":"p2","qty":4},{"product_id":"p2","qty":2}]})");
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "0");
  EXPECT_EQ(rows("SELECT id, delta FROM stock_movements WHERE product_id = 'p2'"),
            (std::vector<Row>{{"submit:" + id + ":p2", "-6"}}));
  EXPECT_EQ(value("SELECT selection_count FROM products WHERE id = 'p2'"), "6");
}

TEST_F(SubmitOrderTest, StaffOrdersNeedASessionAndSkipAcceptance) {
  // A session made with a 28800-second argument is refused like an unknown token.
  const std::string stale = host.add_session("u2", "cashier", std::chrono::seconds(28800));
  struct Case {
    std::string fields;
    testing::HeaderList headers;
    int status;
    Row stored;  // status, source, created_by
  };
  // A staff order needs a valid "Bearer" session and is stored as preparing. Any other source
  // word, "Staff" or "kiosk " included, is stored verbatim as a new order without a session.
  // created_by is kept only for a signed-in caller.
  const Case cases[] = {
      {"", {}, 200, {"new", "table", "NULL"}},
      {R"(,"source":"staff")", {bearer(staff)}, 200, {"preparing", "staff", "NULL"}},
      {R"(,"source":"staff","created_by":"u2")", {bearer(staff)}, 200, {"preparing", "staff", "u2"}},
      {R"(,"source":"staff")", {}, 401, {}},
      {R"(,"source":"staff")", {bearer("nope")}, 401, {}},
      {R"(,"source":"staff")", {bearer(stale)}, 401, {}},
      {R"(,"source":"staff")", {{"authorization", "bearer " + staff}}, 401, {}},
      {R"(,"source":"Staff")", {}, 200, {"new", "Staff", "NULL"}},
      {R"(,"source":"kiosk ")", {}, 200, {"new", "kiosk ", "NULL"}},
      // Only a signed-in caller may say who created the order.
      {R"(,"created_by":"u1")", {}, 200, {"new", "table", "NULL"}},
      {R"(,"created_by":"u1")", {bearer("nope")}, 200, {"new", "table", "NULL"}},
      {R"(,"created_by":"u1")", {bearer(staff)}, 200, {"new", "table", "u1"}},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM pending_orders");
    const auto reply = submit(R"({"table_number":3,"items":[{"product_id":"p5","qty":1}])" + c.fields + "}", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.fields << reply.body;
    // A refused submission stores no row.
    if (c.status == 401) {
      EXPECT_EQ(reply.body, R"({"error":"Unauthorized"})");
      EXPECT_EQ(value("SELECT COUNT(*) FROM pending_orders"), "0");
      continue;
    }
    EXPECT_EQ(rows("SELECT status, source, created_by FROM pending_orders"), (std::vector<Row>{c.stored})) << c.fields;
  }
}

// p2 starts at 7 with a threshold of 5. Lines of 2 and 1 take it to 4, crossing into the
// threshold, so one low_stock alert follows orderCreated. p3 falls from 3 to 0 at threshold 0, and
// untracked p4 is ignored: neither alerts.
TEST_F(SubmitOrderTest, LowStockAlertsWhenAnOrderReachesTheThreshold) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 7, low_stock_at = 5 WHERE id = 'p2';"
      "UPDATE products SET track_stock = 1, stock_qty = 3, low_stock_at = 0 WHERE id = 'p3';"
      "UPDATE products SET track_stock = 0, stock_qty = 1, low_stock_at = 5 WHERE id = 'p4';");
  const std::string first = submit_id(
      R"({"table_number":1,"items":[{"product_id":"p2","qty":2},{"product_id":"p3","qty":3},{"product_id":"p4","qty":9},
      {"product_id":"p2","qty":1}]})");
  EXPECT_EQ(notifier->take(),
            (std::vector<std::string>{"order_event " + first + " orderCreated", "low_stock Coca-Cola 4"}));
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "4");

  // Already at or below the threshold: no second alert.
  const std::string second = submit_id(R"({"table_number":1,"items":[{"product_id":"p2","qty":1}]})");
  // From 4 to 3 it was already below 5, so only orderCreated is sent.
  EXPECT_EQ(notifier->take(), (std::vector<std::string>{"order_event " + second + " orderCreated"}));
}

TEST_F(SubmitOrderTest, KitchenTicketsPrintOnlyWhenTheSettingIsTrue) {
  set_setting("autoPrintKitchenTicket", true);
  const std::string printed_id =
      submit_id(R"({"table_number":5,"client_order_id":"once","items":[{"product_id":"p5","qty":2}]})");
  // Waits for the first printed ticket, which carries the order's id and table, and the settings
  // the printer saw.
  const auto printed = printer->wait_for(1);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].id, printed_id);
  EXPECT_EQ(printed[0].table_number, 5);
  EXPECT_EQ(printer->settings_seen().at(0)["autoPrintKitchenTicket"], true);

  // A repeat prints nothing; neither do the other values of the switch.
  submit_id(R"({"table_number":5,"client_order_id":"once","items":[]})");
  // A repeat of "once" prints nothing, and neither does any value of the switch but JSON true:
  // false, "true", 1 and null.
  for (const Json& off : {Json(false), Json("true"), Json(1), Json(nullptr)}) {
    set_setting("autoPrintKitchenTicket", off);
    submit_id(R"({"table_number":6,"items":[]})");
  }
  drain_blocking_pool();
  EXPECT_EQ(printer->printed().size(), 1u);
}

// A failing printer does not fail the order: the reply is 200, the row is stored, and stderr gets
// "[brasvel] Kitchen ticket print failed for <id>: <message>".
TEST_F(SubmitOrderTest, AFailedAutomaticTicketIsLoggedAndTheOrderStands) {
  set_setting("autoPrintKitchenTicket", true);
  printer->fail_with("No default printer is configured in CUPS");
  ::testing::internal::CaptureStderr();
  const auto reply = submit(R"({"table_number":5,"items":[]})");
  printer->wait_for(1);
  drain_blocking_pool();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(reply.status, 200);
  const std::string id = Json::parse(reply.body)["order"]["id"];
  EXPECT_NE(log.find("[brasvel] Kitchen ticket print failed for " + id +
                     ": No default printer is configured in CUPS\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(value("SELECT COUNT(*) FROM pending_orders"), "1");
}

// Orders of one millisecond get distinct ids, and ids that an earlier run
// left ahead of the clock are skipped.
TEST(InsertSubmittedOrder, OrdersOfOneMillisecondGetDistinctFreeIds) {
  testing::TempDir dir;
  auto connection = store::open_pos_database(dir / "pos.db");
  ASSERT_TRUE(connection.ok());
  store::DbHandle db(std::move(connection).value());
  auto lock = db.lock();
  // Fills the fifty ids after the forward clock reading, start+1 to start+50, so new ids must skip
  // them.
  const std::int64_t start = forward_unix_millis();
  std::set<std::string> taken;
  for (std::int64_t millis = start + 1; millis <= start + 50; ++millis) {
    const std::string id = "po" + std::to_string(millis);
    ASSERT_TRUE(store::execute(lock.db(),
                               "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, "
                               "datetime, status) VALUES (?1, 1, '[]', 0, 0, 0, '2026-12-14T10:00:00+00:00', 'new')",
                               id)
                    .ok());
    taken.insert(id);
  }
  // An order with a fixed datetime, table 1, status new, source "table" and empty remaining
  // fields.
  const NewOrder order{"2026-12-14T10:00:00+00:00", 1, "new", "table", {}, {}, {}};
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto stored = insert_submitted_order(lock.db(), order);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    // Each new id must avoid every pre-inserted one.
    EXPECT_FALSE(taken.contains(stored->order.id)) << stored->order.id;
    ids.push_back(stored->order.id);
  }
  // The numbers after "po" are compared as integers; the three ids must rise strictly.
  EXPECT_LT(std::stoll(ids[0].substr(2)), std::stoll(ids[1].substr(2)));
  EXPECT_LT(std::stoll(ids[1].substr(2)), std::stoll(ids[2].substr(2)));
}

}  // namespace
}  // namespace brasvel::orders
