// Kitchen tickets on demand through a running host.
#include "orders/kitchen_ticket.h"

#include <gtest/gtest.h>

#include "orders/order_host.h"

namespace brasvel::orders {
namespace {

using testing::OrderHostTest;
using testing::TestWebSocket;

class KitchenTicketTest : public OrderHostTest {
 protected:
  // The ticket route is posted with an empty body and the given token.
  testing::HttpReply print(const std::string& id, const std::string& token) {
    return post_empty("/api/orders/" + id + "/kitchen-ticket", token);
  }
};

TEST_F(KitchenTicketTest, ASessionIsCheckedBeforeTheOrderIsLookedUp) {
  for (const std::string& token : {std::string(), std::string("nope")}) {
    // An unknown order with a missing or wrong token gets 401, not 404, so the session is checked
    // first.
    const auto reply = print("po404", token);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, R"({"error":"Unauthorized"})");
  }
  const auto missing = print("po404", staff);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"Order not found"})");
  // A row that cannot be read is no order either.
  sql("INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status) "
      "VALUES ('po-bad', 'four', '[]', 1, 0, 1, 'x', 'new')");
  // table_number 'four' cannot be read as a number, so this row is answered with 404 like a
  // missing order.
  EXPECT_EQ(print("po-bad", staff).status, 404);
  EXPECT_TRUE(printer->printed().empty());
}

TEST_F(KitchenTicketTest, AnyStoredOrderPrintsAndNothingChanges) {
  set_setting("kitchenPrinter", "Kitchen");
  const std::string id = submit_id(R"({"table_number":12,"items":[{"product_id":"p4","qty":2}]})");
  // The order is marked paid, yet its ticket still prints, with the stored status.
  sql("UPDATE pending_orders SET status = 'paid'");
  TestWebSocket screen(host.port());
  const auto before = dump();

  const auto reply = print(id, staff);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");
  const auto printed = printer->printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].id, id);
  EXPECT_EQ(printed[0].status, "paid");
  // The printer receives the current settings, including the kitchenPrinter name.
  EXPECT_EQ(printer->settings_seen().at(0)["kitchenPrinter"], "Kitchen");
  // Printing leaves the database unchanged and sends no broadcast; the screen's next frame is the
  // marker.
  EXPECT_EQ(dump(), before);
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
}

TEST_F(KitchenTicketTest, APrintFailureIsAnsweredWithItsText) {
  const std::string id = submit_id(R"({"table_number":1,"items":[]})");
  // The printer's failure text is returned as a 500 error, unchanged.
  printer->fail_with("Both jobs failed: No default printer is configured in CUPS");
  const auto reply = print(id, staff);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"Both jobs failed: No default printer is configured in CUPS"})");
}

TEST(KitchenTicketDefault, WithoutAPrinterServiceTheTicketFails) {
  // These options do not set up a printer service, so the ticket fails with "No printer is
  // available".
  testing::TestHost host(testing::pos_database_options());
  testing::run_sql(host,
                   "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status) "
                   "VALUES ('po1', 1, '[]', 0, 0, 0, '2026-12-14T10:00:00+00:00', 'new')");
  const std::string token = host.add_session("u1", "admin");
  const auto reply = host.request(testing::HttpCall{"POST", "/api/orders/po1/kitchen-ticket", {testing::bearer(token)}, {}});
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"No printer is available"})");
}

}  // namespace
}  // namespace brasvel::orders
