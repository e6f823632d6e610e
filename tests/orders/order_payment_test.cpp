// Accepting and paying open orders through a running host.
#include "orders/order_payment.h"

#include <gtest/gtest.h>

#include "orders/order_host.h"
#include "orders/order_updates.h"

namespace brasvel::orders {
namespace {

using testing::OrderHostTest;
using testing::Row;
using testing::state_changed;
using testing::TestWebSocket;

class OrderPaymentTest : public OrderHostTest {
 protected:
  // Inserts an order for table 8 with one Sfenj line (2 × 5.0), subtotal 10, tax 2, total 12, at a
  // fixed datetime and in the given status. The ASSERT only returns from this helper, not from the
  // test.
  void put_order(const std::string& id, const std::string& status) {
    auto lock = host.state().db.lock();
    ASSERT_TRUE(store::execute(lock.db(),
                               "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, "
                               "datetime, status) VALUES (?1, 8, '[{\"name\":\"Sfenj\",\"qty\":2,\"price\":5.0}]', "
                               "10, 2, 12, '2026-12-14T10:00:00+00:00', ?2)",
                               id, status)
                    .ok());
  }
  testing::HttpReply pay(const std::string& id, const std::string& body, const std::string& token) {
    return post("/api/orders/" + id + "/pay", body, token);
  }
  testing::HttpReply accept(const std::string& id, const std::string& token) {
    return post_empty("/api/orders/accept/" + id, token);
  }
  // The id is pasted into the query text, so callers pass plain literal ids.
  std::string status_of(const std::string& id) { return value("SELECT status FROM pending_orders WHERE id = '" + id + "'"); }
  std::vector<Row> sales() {
    return rows("SELECT id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, paid_at "
                "FROM orders ORDER BY id");
  }
  // Broadcasts a marker and requires it to be the very next message the screen reads, which proves
  // nothing was queued for that screen before it.
  void expect_nothing_sent(TestWebSocket& screen) {
    host.state().live_updates->send("marker");
    EXPECT_EQ(screen.read_text(), "marker");
  }
};

// Paying a served order: the reply carries revision before+1, and the order turns paid with
// paid_at equal to updated_at. A sale row "ord-po1" copies the order's datetime, items and totals,
// credits u1, and takes the same paid_at. Screens get order_updated, then state_changed for
// active_orders and completed_orders.
TEST_F(OrderPaymentTest, PayingMakesTheSaleAndTellsEveryScreen) {
  put_order("po1", "served");
  const std::string cashier_u1 = host.add_session("u1", "admin");
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto reply = pay("po1", R"({"payment_method":"cash","user_id":"u1"})", cashier_u1);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, R"({"revision":)" + std::to_string(before + 1) + R"(,"success":true})");

  const auto row = rows("SELECT status, paid_at, updated_at, payment_method FROM pending_orders")[0];
  EXPECT_EQ(row[0], "paid");
  EXPECT_EQ(row[1], row[2]);
  EXPECT_EQ(row[3], "cash");
  // The totals come back as "10.0", "2.0" and "12.0" because the sale stores them as reals; the
  // last column must equal the order's paid_at.
  EXPECT_EQ(sales(), (std::vector<Row>{{"ord-po1", "2026-12-14T10:00:00+00:00", "u1", "8",
                                        R"([{"name":"Sfenj","qty":2,"price":5.0}])", "10.0", "2.0", "12.0", "cash",
                                        row[1]}}));
  EXPECT_EQ(notifier->take(), (std::vector<std::string>{"order_event po1 paymentReceived"}));
  // The expected message is built from the row as stored after payment, so it must show the paid
  // state.
  auto order = store::find_pending_order(host.state().db.lock().db(), "po1");
  ASSERT_TRUE(order.ok());
  EXPECT_EQ(screen.read_text(), order_updated_message(*order));
  EXPECT_EQ(screen.read_text(), state_changed(before + 1, {"active_orders", "completed_orders"}));

  // Twice: the current revision, nothing else.
  const auto again = pay("po1", R"({"payment_method":"card"})", staff);
  // A second payment with another method and another caller returns the first reply unchanged: no
  // revision step, no second sale, the method stays cash, and nothing is notified or sent.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, reply.body);
  EXPECT_EQ(revision(), before + 1);
  EXPECT_EQ(sales().size(), 1u);
  EXPECT_EQ(value("SELECT payment_method FROM pending_orders"), "cash");
  EXPECT_TRUE(notifier->take().empty());
  expect_nothing_sent(screen);
}

// No user_id stores NULL. A body that names a user stores the calling session's user (u2 for the
// staff token), whichever id it names. An empty payment_method still pays.
TEST_F(OrderPaymentTest, TheSaleIsCreditedToTheCaller) {
  struct Case {
    std::string body;
    std::string stored_user;
  };
  const Case cases[] = {
      {R"({"payment_method":"cash"})", "NULL"},
      {R"({"payment_method":"cash","user_id":"u2"})", "u2"},
      {R"({"payment_method":"","user_id":"u1"})", "u2"},  // the caller is u2
  };
  for (const auto& c : cases) {
    // Both tables are cleared per case so value() reads the single sale of that case.
    sql("DELETE FROM pending_orders; DELETE FROM orders;");
    put_order("po1", "new");
    ASSERT_EQ(pay("po1", c.body, staff).status, 200) << c.body;
    EXPECT_EQ(value("SELECT user_id FROM orders"), c.stored_user) << c.body;
  }
}

// A cancelled order answers 200 with the unchanged revision and makes no sale. An unknown id
// surfaces the database's no-rows error as 500.
TEST_F(OrderPaymentTest, FinalOrdersAndUnknownIds) {
  put_order("po-c", "cancelled");
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto cancelled = pay("po-c", R"({"payment_method":"cash"})", staff);
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_EQ(cancelled.body, R"({"revision":)" + std::to_string(before) + R"(,"success":true})");
  EXPECT_TRUE(sales().empty());
  EXPECT_EQ(status_of("po-c"), "cancelled");

  const auto unknown = pay("po-x", R"({"payment_method":"cash"})", staff);
  EXPECT_EQ(unknown.status, 500);
  EXPECT_EQ(unknown.body, R"({"error":"Query returned no rows"})");

  for (const std::string& token : {std::string(), std::string("nope")}) {
    const auto refused = pay("po-c", R"({"payment_method":"cash"})", token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, R"({"error":"Unauthorized"})");
  }
  // A body without payment_method gets 422 even with no token, so the body is checked before the
  // session.
  EXPECT_EQ(pay("po-c", R"({"user_id":"u1"})", "").status, 422);
  EXPECT_TRUE(notifier->calls().empty());
  expect_nothing_sent(screen);
}

// Accept moves a new order to preparing and sets updated_at, but keeps the revision. It sends only
// order_updated; the later marker check shows no state_changed followed, and none came for the
// unknown id.
TEST_F(OrderPaymentTest, AcceptMovesOpenOrdersToPreparing) {
  put_order("po1", "new");
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto reply = accept("po1", staff);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");
  EXPECT_EQ(status_of("po1"), "preparing");
  EXPECT_NE(value("SELECT updated_at FROM pending_orders"), "NULL");
  EXPECT_EQ(revision(), before);
  auto order = store::find_pending_order(host.state().db.lock().db(), "po1");
  ASSERT_TRUE(order.ok());
  EXPECT_EQ(screen.read_text(), order_updated_message(*order));

  // Unknown: 200, nothing sent.
  EXPECT_EQ(accept("po-x", staff).body, R"({"success":true})");
  expect_nothing_sent(screen);
  EXPECT_EQ(accept("po1", "").status, 401);
  EXPECT_EQ(accept("po1", "nope").body, R"({"error":"Unauthorized"})");
  EXPECT_TRUE(notifier->calls().empty());
}

// The submitted order takes 2 of p2's 5 units (leaving 3) and is paid; then a cancelled order is
// added. A snapshot of the whole database is taken afterwards.
TEST_F(OrderPaymentTest, AcceptNeverReopensAPaidOrCancelledOrder) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 5 WHERE id = 'p2'");
  const std::string id = submit_id(R"({"table_number":1,"items":[{"product_id":"p2","qty":2}]})");
  ASSERT_EQ(pay(id, R"({"payment_method":"cash"})", staff).status, 200);
  put_order("po-c", "cancelled");
  const auto before = dump();
  const std::int64_t rev = revision();

  // Accepting a paid or a cancelled order answers 200 yet leaves the whole dump unchanged.
  for (const std::string& target : {id, std::string("po-c")}) EXPECT_EQ(accept(target, staff).status, 200);
  EXPECT_EQ(dump(), before);
  // Cancelling and paying again stay impossible: stock and sale are as they were.
  EXPECT_EQ(set_status(id, "cancelled", staff).status, 409);
  EXPECT_EQ(pay(id, R"({"payment_method":"card"})", staff).body,
            R"({"revision":)" + std::to_string(rev) + R"(,"success":true})");
  // Still 3: the refused cancellation returned no stock.
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "3");
  EXPECT_EQ(rows("SELECT id, payment_method FROM orders"), (std::vector<Row>{{"ord-" + id, "cash"}}));
}

}  // namespace
}  // namespace brasvel::orders
