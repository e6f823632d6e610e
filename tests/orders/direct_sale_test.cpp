// Direct sales through a running host.
#include "orders/direct_sale.h"

#include <gtest/gtest.h>

#include "common/time.h"
#include "orders/order_host.h"

namespace brasvel::orders {
namespace {

using testing::OrderHostTest;
using testing::Row;
using testing::state_changed;
using testing::TestWebSocket;

// p2 appears on two lines, with quantities 3 and 2. The stored items keep both lines, while the
// stock is taken as one movement of 5.
constexpr std::string_view kSale =
    R"({"id":"s1","datetime":"2026-12-14T09:30:00+00:00","user_id":"u1","table_number":4,"payment_method":"cash",)"
    R"("client_order_id":"c1","source":"staff","created_by":"u1",)"
    R"("items":[{"product_id":"p2","qty":3},{"product_id":"p2","qty":2},{"product_id":"p5","qty":1}]})";

class DirectSaleTest : public OrderHostTest {
 protected:
  // The body is posted as is to the record route with the given bearer token.
  testing::HttpReply record(std::string_view body, const std::string& token) {
    return post("/api/orders/record", std::string(body), token);
  }
};

TEST_F(DirectSaleTest, ASaleIsStoredPricedAndTakesItsStock) {
  // A stock of 5 equals the 3 + 2 requested for p2, so the sale empties it to 0 without being
  // refused.
  sql("UPDATE products SET track_stock = 1, stock_qty = 5 WHERE id = 'p2'");
  // With a 10% rate: subtotal 3×8 + 2×8 + 1×5 = 45.0, tax 4.5, total 49.5.
  set_setting("taxRate", 10);
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto reply = record(kSale, staff);
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The reply carries the revision one past the one stored before the sale.
  EXPECT_EQ(reply.body, R"({"revision":)" + std::to_string(before + 1) + R"(,"success":true})");

  const auto sale = rows("SELECT id, datetime, user_id, table_number, items_json, subtotal, tax, total, "
                         "payment_method, paid_at FROM orders");
  ASSERT_EQ(sale.size(), 1u);
  // The expected user_id is u2, not the u1 sent in the body. The names and prices come from the
  // products table, not the request. paid_at is compared with itself here and checked as RFC 3339
  // just below.
  EXPECT_EQ(sale[0], (Row{"s1", "2026-12-14T09:30:00+00:00", "u2", "4",
                          R"([{"name":"Coca-Cola","qty":3,"price":8.0,"product_id":"p2"},)"
                          R"({"name":"Coca-Cola","qty":2,"price":8.0,"product_id":"p2"},)"
                          R"({"name":"Sfenj","qty":1,"price":5.0,"product_id":"p5"}])",
                          "45.0", "4.5", "49.5", "cash", sale[0][9]}));
  EXPECT_TRUE(parse_rfc3339(sale[0][9]).has_value());
  // Movement ids take the form record:<sale id>:<product id>. The two p2 lines are summed into one
  // movement of −5.
  EXPECT_EQ(rows("SELECT id, delta, reason FROM stock_movements ORDER BY id"),
            (std::vector<Row>{{"record:s1:p2", "-5", "direct_payment"}, {"record:s1:p5", "-1", "direct_payment"}}));
  // selection_count grows by the 5 units of p2 sold.
  EXPECT_EQ(rows("SELECT stock_qty, selection_count FROM products WHERE id = 'p2'"), (std::vector<Row>{{"0", "5"}}));
  // A direct sale is written only to orders; no pending order is left behind.
  EXPECT_EQ(value("SELECT COUNT(*) FROM pending_orders"), "0");
  // A single state_changed broadcast names both changed domains at the new revision.
  EXPECT_EQ(screen.read_text(), state_changed(before + 1, {"completed_orders", "products"}));
  // The notifier gets the method, the total and the table number.
  EXPECT_EQ(notifier->take(), (std::vector<std::string>{"recorded_payment cash 49.5 4"}));

  // The repeat is recognised before its lines: the stock is gone by now.
  const auto before_repeat = dump();
  const auto again = record(kSale, staff);
  EXPECT_EQ(again.status, 200);
  // The identical body, revision included, shows that the repeat reports the first sale's revision
  // and does not create a new one.
  EXPECT_EQ(again.body, reply.body);
  EXPECT_EQ(dump(), before_repeat);
  // Even with its product deleted.
  sql("DELETE FROM products WHERE id = 'p5'");
  const auto after_delete = dump();
  // With p5 gone, its line would now be refused as an unknown product, yet the repeat still
  // answers like the first sale.
  EXPECT_EQ(record(kSale, staff).body, reply.body);
  EXPECT_EQ(dump(), after_delete);
  // The marker is the screen's next frame and the notifier is empty, so neither repeat broadcast
  // or notified anything.
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
  EXPECT_TRUE(notifier->take().empty());
}

TEST_F(DirectSaleTest, WithoutTableOrUser) {
  // A datetime of "x" is accepted. A missing user and table are stored as NULL, and empty items
  // give zero amounts. The notifier reports the table as 0.
  const auto reply = record(R"({"id":"s2","datetime":"x","items":[],"payment_method":"card"})", staff);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(rows("SELECT user_id, table_number, items_json, subtotal, tax, total FROM orders"),
            (std::vector<Row>{{"NULL", "NULL", "[]", "0.0", "0.0", "0.0"}}));
  EXPECT_EQ(notifier->take(), (std::vector<std::string>{"recorded_payment card 0.0 0"}));
}

// A refused line is the same refusal as in a submission: 409 with the line's
// message and its code, logged, and nothing stored.
TEST_F(DirectSaleTest, ARefusedLineIsAnsweredAsASubmissionIs) {
  // With one unit of p2 in stock, a request for two is refused.
  sql("UPDATE products SET track_stock = 1, stock_qty = 1 WHERE id = 'p2'");
  // This adds a required single-choice group to p1, so a p1 line without modifiers is refused.
  sql("INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES "
      "('g-size', 'p1', 'Size', 'single', 1, 0);"
      "INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order) VALUES "
      "('o-small', 'g-size', 'Small', 0, 0)");
  struct Case {
    const char* items;
    const char* message;
  };
  const Case cases[] = {
      {R"([{"product_id":"p2","qty":2}])", "'Coca-Cola' is out of stock (available: 1, requested: 2)"},
      {R"([{"product_id":"nope","qty":1}])", "Unknown product 'nope'"},
      {R"([{"product_id":"p5","qty":0}])", "qty must be at least 1"},
      {R"([{"product_id":"p1","qty":1}])", "Missing required modifier group 'Size'"},
  };
  const auto before = dump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string items = c.items;
    // Every refusal, including an unknown product or a bad quantity, carries the code
    // out_of_stock.
    const std::string expected = write_json(Json{{"code", "out_of_stock"}, {"error", c.message}});
    ::testing::internal::CaptureStderr();
    const auto reply = record(R"({"id":"s9","datetime":"x","payment_method":"cash","items":)" + items + "}", staff);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, expected);
    EXPECT_NE(log.find("[brasvel] Failed to persist order s9: " + std::string(c.message) + "\n"), std::string::npos)
        << log;
    // The same items sent as a submission must give the same 409 and the same body.
    const auto submitted = submit(R"({"table_number":0,"items":)" + items + "}");
    EXPECT_EQ(submitted.status, 409);
    EXPECT_EQ(submitted.body, expected);
    EXPECT_EQ(dump(), before);
  }
  // No refused case, through either route, reaches the notifier.
  EXPECT_TRUE(notifier->calls().empty());
}

// The database failing is the host's own failure: 500 with its text, and
// the sale rolled back.
TEST_F(DirectSaleTest, ADatabaseFailureIs500) {
  // With the table renamed, writing a stock movement fails partway through the sale. The dump
  // comparison then shows the order and the stock of p2 rolled back as well.
  sql("ALTER TABLE stock_movements RENAME TO stock_movements_gone");
  sql("UPDATE products SET track_stock = 1, stock_qty = 5 WHERE id = 'p2'");
  const auto before = dump();
  ::testing::internal::CaptureStderr();
  const auto reply = record(kSale, staff);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply.status, 500);
  // The database's own error text is passed through in the body.
  EXPECT_EQ(reply.body, R"({"error":"no such table: stock_movements"})");
  EXPECT_NE(log.find("[brasvel] Failed to persist order s1: no such table: stock_movements\n"), std::string::npos)
      << log;
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(notifier->calls().empty());
}

TEST_F(DirectSaleTest, NeedsASession) {
  for (const std::string& token : {std::string(), std::string("nope")}) {
    const auto reply = record(kSale, token);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, R"({"error":"Unauthorized"})");
  }
  // Without any token, a body missing its datetime gets 422, not 401, so the body is checked
  // before the session.
  EXPECT_EQ(record(R"({"id":"s1","items":[],"payment_method":"cash"})", "").status, 422);
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders"), "0");
}

}  // namespace
}  // namespace brasvel::orders
