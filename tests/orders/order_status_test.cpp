// Status changes of open orders through a running host.
#include "orders/order_status.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "orders/order_host.h"
#include "orders/order_updates.h"

namespace brasvel::orders {
namespace {

using testing::OrderHostTest;
using testing::Row;
using testing::state_changed;
using testing::TestWebSocket;

// Every status word a row may hold, including new, paid, pending and accepted, which the status
// route never sets.
const std::vector<std::string> kStored = {"new",          "preparing",    "ready",         "served",   "need_payment",
                                          "pending_bank_transfer", "cancelled", "paid", "pending", "accepted"};
// The only words the status route accepts as a target.
const std::vector<std::string> kSettable = {"ready",     "served",       "preparing",
                                            "cancelled", "need_payment", "pending_bank_transfer"};

// from -> the words it may move to.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"new", {"ready", "preparing", "cancelled"}},
    {"preparing", {"ready", "cancelled"}},
    {"ready", {"served", "cancelled"}},
    {"served", {"need_payment", "pending_bank_transfer", "cancelled"}},
    {"need_payment", {"pending_bank_transfer", "cancelled"}},
    {"pending_bank_transfer", {"need_payment", "cancelled"}},
};

// True only when from has an entry and to is in its set. paid, cancelled, pending and accepted
// have no entry, so they move nowhere.
bool allowed(const std::string& from, const std::string& to) {
  const auto found = kAllowed.find(from);
  return found != kAllowed.end() && found->second.count(to) > 0;
}

class OrderStatusTest : public OrderHostTest {
 protected:
  // Inserts an order for table 3 with zero totals; items defaults to an empty list but can carry
  // lines that a cancellation reads.
  void put_order(const std::string& id, const std::string& status, const std::string& items = "[]") {
    auto lock = host.state().db.lock();
    ASSERT_TRUE(store::execute(lock.db(),
                               "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, "
                               "datetime, status) VALUES (?1, 3, ?3, 0, 0, 0, '2026-12-14T10:00:00+00:00', ?2)",
                               id, status, items)
                    .ok());
  }
  std::string status_of(const std::string& id) { return value("SELECT status FROM pending_orders WHERE id = '" + id + "'"); }
};

// Checks the function against kAllowed for all 100 pairs of stored words. A capitalized target is
// refused from every state, and settable words must match exactly, with no other case and no
// trailing space.
TEST(StatusTransitions, TheTableAndNothingElse) {
  for (const auto& from : kStored) {
    for (const auto& to : kStored) {
      EXPECT_EQ(is_allowed_status_transition(from, to), allowed(from, to)) << from << " -> " << to;
    }
    EXPECT_FALSE(is_allowed_status_transition(from, "Ready"));
  }
  for (const auto& word : kSettable) EXPECT_TRUE(is_settable_status(word)) << word;
  for (const std::string word : {"new", "paid", "Ready", "", "pending", "ready "}) EXPECT_FALSE(is_settable_status(word));
}

// Each of the 10 stored states × 6 route words starts from a fresh row. An allowed move answers
// revision before+1 and stores the new word. A refused one gives 409 and leaves both the row and
// the revision as they were.
TEST_F(OrderStatusTest, EveryStoredStatusAgainstEveryRouteWord) {
  for (const auto& from : kStored) {
    for (const auto& to : kSettable) {
      sql("DELETE FROM pending_orders");
      put_order("po1", from);
      const std::int64_t before = revision();
      const auto reply = set_status("po1", to, staff);
      if (allowed(from, to)) {
        EXPECT_EQ(reply.status, 200) << from << " -> " << to;
        EXPECT_EQ(reply.body, R"({"revision":)" + std::to_string(before + 1) + R"(,"success":true})");
        EXPECT_EQ(status_of("po1"), to);
      } else {
        EXPECT_EQ(reply.status, 409) << from << " -> " << to;
        EXPECT_EQ(reply.body, R"({"error":"Invalid status transition"})");
        EXPECT_EQ(status_of("po1"), from);
        EXPECT_EQ(revision(), before);
      }
    }
  }
}

// A word outside kSettable gives 400 for an existing and an unknown id alike, so the word is
// checked before the lookup. A valid word with an unknown id reaches the database and gives 500.
TEST_F(OrderStatusTest, RefusalsBeforeTheDatabase) {
  for (const std::string word : {"paid", "new", "Ready", ""}) {
    for (const std::string id : {"po1", "unknown"}) {
      const auto reply = set_status(id, word, staff);
      EXPECT_EQ(reply.status, 400) << word;
      EXPECT_EQ(reply.body, R"({"error":"Invalid status"})");
    }
    // The session comes first.
    EXPECT_EQ(set_status("po1", word, "").status, 401);
  }
  const auto unknown = set_status("unknown", "ready", staff);
  EXPECT_EQ(unknown.status, 500);
  EXPECT_EQ(unknown.body, R"({"error":"Query returned no rows"})");
  const auto no_session = set_status("po1", "ready", "nope");
  EXPECT_EQ(no_session.status, 401);
  EXPECT_EQ(no_session.body, R"({"error":"Unauthorized"})");
  // An unreadable body is refused before the session check.
  EXPECT_EQ(post("/api/orders/po1/status", "{}", "").status, 422);
}

// ready sets ready_at to the same value as updated_at and leaves served_at NULL. A repeated ready
// is refused and touches nothing. served copies updated_at into served_at and keeps ready_at.
// cancelled leaves both.
TEST_F(OrderStatusTest, TimeStampsOfReadyAndServed) {
  put_order("po1", "new");
  ASSERT_EQ(set_status("po1", "ready", staff).status, 200);
  const auto ready = rows("SELECT updated_at, ready_at, served_at FROM pending_orders")[0];
  EXPECT_NE(ready[0], "NULL");
  EXPECT_EQ(ready[1], ready[0]);
  EXPECT_EQ(ready[2], "NULL");

  EXPECT_EQ(set_status("po1", "ready", staff).status, 409);
  EXPECT_EQ(rows("SELECT updated_at, ready_at, served_at FROM pending_orders")[0], ready);

  ASSERT_EQ(set_status("po1", "served", staff).status, 200);
  const auto served = rows("SELECT updated_at, ready_at, served_at FROM pending_orders")[0];
  EXPECT_EQ(served[1], ready[1]);
  EXPECT_EQ(served[2], served[0]);
  ASSERT_EQ(set_status("po1", "cancelled", staff).status, 200);
  EXPECT_EQ(rows("SELECT ready_at, served_at FROM pending_orders")[0], (Row{ready[1], served[2]}));
}

// p2 lines of 2 and 1 take its stock from 10 to 7. Cancelling from served returns all 3, with one
// movement per product (p2 +3 summed, p5 +1) under ids "cancel:<order>:<product>". Screens get
// order_updated, then state_changed for active_orders and products, and the notifier gets
// orderCancelled.
TEST_F(OrderStatusTest, CancellingReturnsTheStockOnce) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 10 WHERE id = 'p2'");
  const std::string id = submit_id(
      R"({"table_number":1,"items":[{"product_id":"p2","qty":2},{"product_id":"p5","qty":1},{"product_id":"p2","qty":1}]})");
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "7");
  sql("UPDATE pending_orders SET status = 'served'");
  // Clears the submission's orderCreated so only the cancellation's call is checked below.
  notifier->take();

  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto reply = set_status(id, "cancelled", staff);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(revision(), before + 1);
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "10");
  EXPECT_EQ(rows("SELECT id, product_id, delta, reason FROM stock_movements WHERE id LIKE 'cancel:%' ORDER BY id"),
            (std::vector<Row>{{"cancel:" + id + ":p2", "p2", "3", "order_cancel"},
                              {"cancel:" + id + ":p5", "p5", "1", "order_cancel"}}));
  // Selection counts stay.
  EXPECT_EQ(value("SELECT selection_count FROM products WHERE id = 'p2'"), "3");
  const auto message = screen.read_text();
  ASSERT_TRUE(message);
  EXPECT_EQ(Json::parse(*message)["order"]["status"], "cancelled");
  EXPECT_EQ(Json::parse(*message)["type"], "order_updated");
  EXPECT_EQ(screen.read_text(), state_changed(before + 1, {"active_orders", "products"}));
  EXPECT_EQ(notifier->take(), (std::vector<std::string>{"order_event " + id + " orderCancelled"}));

  // A cancelled order cannot be cancelled again; the stock stays.
  EXPECT_EQ(set_status(id, "cancelled", staff).status, 409);
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "10");
  EXPECT_TRUE(notifier->take().empty());
}

// qty 2.0 is a JSON float, so the line cannot be read: the cancellation still succeeds but returns
// no stock and writes no movement.
TEST_F(OrderStatusTest, LinesThatCannotBeReadReturnNoStock) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 10 WHERE id = 'p2'");
  put_order("po1", "new", R"([{"name":"Coca-Cola","qty":2.0,"price":8,"product_id":"p2"}])");
  ASSERT_EQ(set_status("po1", "cancelled", staff).status, 200);
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "10");
  EXPECT_EQ(value("SELECT COUNT(*) FROM stock_movements"), "0");
}

// Two lines of 2147483647 sum to 4294967294, past the 32-bit range. The single movement records
// 2147483647, and p2 goes from 1 to 2147483647 instead of overflowing.
TEST_F(OrderStatusTest, StoredLinesBeyondThe32BitRangeReturnAtMostTheLargestStock) {
  sql("UPDATE products SET track_stock = 1, stock_qty = 1 WHERE id = 'p2'");
  put_order("po1", "new",
            R"([{"name":"C","qty":2147483647,"price":8,"product_id":"p2"},{"name":"C","qty":2147483647,"price":8,"product_id":"p2"}])");
  ASSERT_EQ(set_status("po1", "cancelled", staff).status, 200);
  EXPECT_EQ(value("SELECT delta FROM stock_movements"), "2147483647");
  EXPECT_EQ(value("SELECT stock_qty FROM products WHERE id = 'p2'"), "2147483647");
}

// Walks new through every settable state, including need_payment ↔ pending_bank_transfer in both
// directions. Only ready notifies (orderReady). Each step sends order_updated for the stored row,
// then state_changed naming only active_orders.
TEST_F(OrderStatusTest, NotificationsAndMessagesOfEachChange) {
  put_order("po1", "new");
  TestWebSocket screen(host.port());
  const struct {
    std::string status;
    std::vector<std::string> calls;
  } steps[] = {
      {"preparing", {}},
      {"ready", {"order_event po1 orderReady"}},
      {"served", {}},
      {"need_payment", {}},
      {"pending_bank_transfer", {}},
      {"need_payment", {}},
  };
  for (const auto& step : steps) {
    const auto reply = set_status("po1", step.status, staff);
    ASSERT_EQ(reply.status, 200) << step.status;
    // Taken from the reply so the state_changed expectation matches whatever revision this step
    // reached.
    const std::int64_t now = Json::parse(reply.body)["revision"];
    EXPECT_EQ(notifier->take(), step.calls) << step.status;
    auto order = store::find_pending_order(host.state().db.lock().db(), "po1");
    ASSERT_TRUE(order.ok());
    EXPECT_EQ(screen.read_text(), order_updated_message(*order)) << step.status;
    EXPECT_EQ(screen.read_text(), state_changed(now, {"active_orders"})) << step.status;
  }
}

}  // namespace
}  // namespace brasvel::orders
