// Orders at the edges of the number types, through a running host: amounts
// that overflow a double are refused before anything is stored, and
// selection counts grow past 32 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_write.h"
#include "orders/order_host.h"

namespace brasvel::orders {
namespace {

using testing::OrderHostTest;
using testing::TestWebSocket;

class OrderAmountsTest : public OrderHostTest {
 protected:
  void SetUp() override { admin = host.add_session("u1", "admin"); }

  void add_product(const std::string& id, const std::string& name, double price) {
    const auto reply = post("/api/products",
                            write_json(Json{{"id", id}, {"name", name}, {"price", price}, {"category", "Test"},
                                            {"image", ""}}),
                            admin);
    ASSERT_EQ(reply.status, 200) << reply.body;
  }

  static std::string lines(const std::vector<std::pair<std::string, int>>& items) {
    Json list = Json::array();
    for (const auto& [id, qty] : items) list.push_back(Json{{"product_id", id}, {"qty", qty}});
    return write_json(list);
  }
  testing::HttpReply submit_lines(const std::vector<std::pair<std::string, int>>& items) {
    return submit(R"({"table_number":3,"items":)" + lines(items) + "}");
  }
  testing::HttpReply record_lines(const std::string& id, const std::vector<std::pair<std::string, int>>& items) {
    return post("/api/orders/record",
                R"({"id":")" + id + R"(","datetime":"2026-12-14T09:30:00+00:00","payment_method":"cash","items":)" +
                    lines(items) + "}",
                staff);
  }

  std::string admin;
};

TEST_F(OrderAmountsTest, AnOrderWhoseAmountsAreNotNumbersIsRefusedAndNothingIsStored) {
  add_product("big", "Caviar", 1e308);
  add_product("half", "Half", 9e307);
  add_product("tea", "Mint tea", 12.5);

  struct Case {
    const char* name;
    Json settings;  // taxRate, taxInclusive
    std::vector<std::pair<std::string, int>> items;
    std::string refused;  // the product named
  };
  const Case cases[] = {
      // The line amount overflows; with a rate of 0 the tax would be NaN.
      {"line with tax", Json{{"taxRate", 20}}, {{"tea", 1}, {"big", 10}}, "Caviar"},
      {"line without tax", Json{{"taxRate", 0}}, {{"big", 10}}, "Caviar"},
      {"line with tax included", Json{{"taxRate", 20}, {"taxInclusive", true}}, {{"big", 2}}, "Caviar"},
      // Each line is a number, their sum is not: the line that overflows it.
      {"subtotal", Json{{"taxRate", 0}}, {{"half", 1}, {"tea", 1}, {"big", 1}, {"tea", 1}}, "Caviar"},
      // The subtotal is a number, the tax added to it is not.
      {"total", Json{{"taxRate", 100}}, {{"tea", 2}, {"half", 1}}, "Half"},
      {"tax", Json{{"taxRate", 1e308}}, {{"tea", 1000}}, "Mint tea"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_setting("taxRate", c.settings["taxRate"]);
    set_setting("taxInclusive", c.settings.value("taxInclusive", false));
    TestWebSocket screen(host.port());
    const auto before = dump();
    const std::string message = "Amount of '" + c.refused + "' is too large";

    const auto submitted = submit_lines(c.items);
    EXPECT_EQ(submitted.status, 409);
    EXPECT_EQ(submitted.body, write_json(Json{{"code", "out_of_stock"}, {"error", message}}));
    const auto recorded = record_lines(std::string("s-") + c.name, c.items);
    EXPECT_EQ(recorded.status, 409);
    EXPECT_EQ(recorded.body, submitted.body);

    // No order, sale, stock movement, selection count or revision.
    EXPECT_EQ(dump(), before);
    screen.close();
  }
  EXPECT_TRUE(notifier->calls().empty());
  EXPECT_TRUE(printer->printed().empty());
}

TEST_F(OrderAmountsTest, AmountsUpToTheLargestNumberAreStored) {
  add_product("big", "Caviar", 1e307);
  set_setting("taxRate", 0);
  const auto submitted = submit_lines({{"big", 10}});
  ASSERT_EQ(submitted.status, 200) << submitted.body;
  const Json order = Json::parse(submitted.body)["order"];
  EXPECT_EQ(order["total"].get<double>(), 10 * 1e307);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pending_orders WHERE total > 9e307 AND tax = 0"), "1");

  const auto recorded = record_lines("s1", {{"big", 10}});
  ASSERT_EQ(recorded.status, 200) << recorded.body;
  EXPECT_EQ(value("SELECT COUNT(*) FROM orders WHERE id = 's1' AND total > 9e307"), "1");
  drain_blocking_pool();
}

TEST_F(OrderAmountsTest, SelectionCountsGrowPastThirtyTwoBits) {
  add_product("bread", "Bread", 0.5);
  constexpr int kMost = 2147483647;
  ASSERT_EQ(submit_lines({{"bread", kMost}}).status, 200);
  ASSERT_EQ(submit_lines({{"bread", kMost}}).status, 200);
  ASSERT_EQ(record_lines("s1", {{"bread", 2}}).status, 200);

  const auto data = host.get("/api/data");
  ASSERT_EQ(data.status, 200) << data.body;
  const Json products = Json::parse(data.body)["products"];
  ASSERT_FALSE(products.empty());
  // The most selected product comes first.
  EXPECT_EQ(products[0]["id"], "bread");
  EXPECT_EQ(products[0]["selectionCount"].get<std::int64_t>(), 4294967296);
  drain_blocking_pool();
}

}  // namespace
}  // namespace brasvel::orders
