// One shift through a running host: what a screen receives, in order.
#include <gtest/gtest.h>

#include "orders/order_host.h"

namespace brasvel::orders {
namespace {

using testing::bearer;
using testing::OrderHostTest;
using testing::state_changed;
using testing::TestWebSocket;

// Fixture for reading one screen's live messages in the order the host sends them, each reduced to
// a short string that an expectation can name.
class OrderFlowTest : public OrderHostTest {
 protected:
  // The next message, as {type, order id, order status} or the whole
  // state_changed text.
  std::string next(TestWebSocket& screen) {
    const auto text = screen.read_text();
    if (!text) return "<none>";
    const Json json = Json::parse(*text);
    // Only the id and status of an updated order are compared, so other fields of the order can
    // change without breaking this test; any other message is compared as its whole text.
    if (json["type"] == "order_updated") {
      return "order_updated " + json["order"]["id"].get<std::string>() + " " + json["order"]["status"].get<std::string>();
    }
    return *text;
  }
};

TEST_F(OrderFlowTest, LiveMessagesFollowEachChangeInOrder) {
  // The screen connects before the first change, so it must receive every message that follows.
  TestWebSocket screen(host.port());
  // Each state_changed is expected to carry the stored revision plus one, so rev is taken before
  // anything changes.
  std::int64_t rev = revision();

  // A table order submitted without a session starts as new, and its state_changed also names the
  // products domain.
  const std::string table = submit_id(R"({"table_number":2,"items":[{"product_id":"p3","qty":1}]})");
  EXPECT_EQ(next(screen), "order_updated " + table + " new");
  EXPECT_EQ(next(screen), state_changed(++rev, {"active_orders", "products"}));

  // Accepting sends only the order_updated for preparing; the next read expects the ready update,
  // so any extra message here would fail there.
  ASSERT_EQ(post_empty("/api/orders/accept/" + table, staff).status, 200);
  EXPECT_EQ(next(screen), "order_updated " + table + " preparing");

  ASSERT_EQ(set_status(table, "ready", staff).status, 200);
  EXPECT_EQ(next(screen), "order_updated " + table + " ready");
  EXPECT_EQ(next(screen), state_changed(++rev, {"active_orders"}));

  // Paying moves the order out of the active orders and into the completed orders.
  ASSERT_EQ(post("/api/orders/" + table + "/pay", R"({"payment_method":"card"})", staff).status, 200);
  EXPECT_EQ(next(screen), "order_updated " + table + " paid");
  EXPECT_EQ(next(screen), state_changed(++rev, {"active_orders", "completed_orders"}));

  // A staff order at table 0 with source staff starts at preparing rather than new.
  const std::string counter =
      submit_id(R"({"table_number":0,"source":"staff","items":[{"product_id":"p4","qty":1}]})", {bearer(staff)});
  EXPECT_EQ(next(screen), "order_updated " + counter + " preparing");
  EXPECT_EQ(next(screen), state_changed(++rev, {"active_orders", "products"}));

  ASSERT_EQ(set_status(counter, "cancelled", staff).status, 200);
  EXPECT_EQ(next(screen), "order_updated " + counter + " cancelled");
  EXPECT_EQ(next(screen), state_changed(++rev, {"active_orders", "products"}));

  // A recorded sale sends no order_updated, only a state_changed over the completed orders and
  // products.
  ASSERT_EQ(post("/api/orders/record",
                 R"({"id":"s1","datetime":"2026-12-14T12:00:00+00:00","items":[{"product_id":"p2","qty":1}],)"
                 R"("payment_method":"cash"})",
                 staff)
                .status,
            200);
  EXPECT_EQ(next(screen), state_changed(++rev, {"completed_orders", "products"}));

  // Accepting and the staff order's preparing raised no event; the recorded payment reports the
  // method, the total as format_json_double writes it, and table 0.
  EXPECT_EQ(notifier->calls(), (std::vector<std::string>{
                                   "order_event " + table + " orderCreated",
                                   "order_event " + table + " orderReady",
                                   "order_event " + table + " paymentReceived",
                                   "order_event " + counter + " orderCreated",
                                   "order_event " + counter + " orderCancelled",
                                   "recorded_payment cash 8.0 0",
                               }));
}

}  // namespace
}  // namespace brasvel::orders
