// The order lists through a running host.
#include "orders/order_lists.h"

#include <gtest/gtest.h>

#include "orders/order_host.h"

namespace brasvel::orders {
namespace {

using testing::bearer;
using testing::OrderHostTest;

// Collects the "id" of each entry of the reply's "orders" array, in the order the server sent
// them, so tests compare sequence and not only membership.
std::vector<std::string> ids_of(const testing::HttpReply& reply) {
  std::vector<std::string> ids;
  const Json json = Json::parse(reply.body);
  for (const auto& order : json["orders"]) ids.push_back(order["id"]);
  return ids;
}

class OrderListsTest : public OrderHostTest {};

// On an empty database the active and pending lists answer without any Authorization header, while
// the sales list, asked with the staff bearer, gives 200 and the same empty array.
TEST_F(OrderListsTest, EmptyLists) {
  EXPECT_EQ(host.get("/api/orders/active").body, R"({"orders":[]})");
  EXPECT_EQ(host.get("/api/orders/pending").body, R"({"orders":[]})");
  const auto list = host.get("/api/orders/list", {bearer(staff)});
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body, R"({"orders":[]})");
}

TEST_F(OrderListsTest, OpenOrdersOldestFirstByStatus) {
  sql("INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, source) VALUES "
      "('po-c', 1, '[]', 0, 0, 0, '2026-12-14T10:03:00+00:00', 'ready', NULL),"
      "('po-a', 1, '[]', 0, 0, 0, '2026-12-14T10:01:00+00:00', 'new', 'table'),"
      "('po-d', 1, '[]', 0, 0, 0, '2026-12-14T10:04:00+00:00', 'paid', 'table'),"
      "('po-e', 1, '[]', 0, 0, 0, '2026-12-14T10:00:00+00:00', 'cancelled', 'table'),"
      "('po-b', 1, '[]', 0, 0, 0, '2026-12-14T10:02:00+00:00', 'pending', 'table'),"
      "('po-f', 1, '[]', 0, 0, 0, '2026-12-14T10:05:00+00:00', 'need_payment', 'staff'),"
      "('po-x', 'one', '[]', 0, 0, 0, '2026-12-14T09:00:00+00:00', 'new', 'table');");
  // An invalid token is not looked at.
  const auto active = host.get("/api/orders/active", {bearer("nope")});
  EXPECT_EQ(active.status, 200);
  // The seeded rows give new, pending, ready and need_payment orders oldest first (10:01 to
  // 10:05). Paid po-d and cancelled po-e are left out, and po-x drops out too, though it is the
  // oldest and new, because its table_number is the text 'one'.
  EXPECT_EQ(ids_of(active), (std::vector<std::string>{"po-a", "po-b", "po-c", "po-f"}));
  // The pending list keeps only the new and pending rows, in the same oldest-first order.
  EXPECT_EQ(ids_of(host.get("/api/orders/pending")), (std::vector<std::string>{"po-a", "po-b"}));
  // Index 2 is po-c, stored with a NULL source, which the list reports as "table".
  EXPECT_EQ(Json::parse(active.body)["orders"][2]["source"], "table");
}

// The expected order s2, s1, s3 follows datetime descending (12:00, 09:00, 08:00), not paid_at.
TEST_F(OrderListsTest, SalesNeedASessionAndComeNewestFirst) {
  sql("INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, "
      "paid_at) VALUES "
      "('s1', '2026-12-14T09:00:00+00:00', 'u1', 3, '[]', 10, 0, 10, 'cash', '2026-12-14T11:00:00+00:00'),"
      "('s2', '2026-12-14T12:00:00+00:00', NULL, NULL, '[]', 5, 1, 6, 'card', NULL),"
      "('s3', '2026-12-14T08:00:00+00:00', NULL, 1, '[]', 2, 0, 2, 'cash', '2026-12-14T10:00:00+00:00');");
  // The empty string sends no Authorization header at all and "nope" sends an unknown bearer; both
  // get the same 401 body.
  for (const std::string& token : {std::string(), std::string("nope")}) {
    testing::HeaderList headers;
    if (!token.empty()) headers.push_back(bearer(token));
    const auto refused = host.get("/api/orders/list", headers);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, R"({"error":"Unauthorized"})");
  }
  const auto list = host.get("/api/orders/list", {bearer(staff)});
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"s2", "s1", "s3"}));
  // Both sides are parsed, so key order does not matter; the row shows reals as 5.0, NULL columns
  // as null, and items_json kept as a string.
  EXPECT_EQ(Json::parse(list.body)["orders"][0],
            Json::parse(R"({"datetime":"2026-12-14T12:00:00+00:00","id":"s2","items_json":"[]","paid_at":null,)"
                        R"("payment_method":"card","subtotal":5.0,"table_number":null,"tax":1.0,"total":6.0,)"
                        R"("user_id":null})"));
}

}  // namespace
}  // namespace brasvel::orders
