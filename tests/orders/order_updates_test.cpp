/*
 * Checks broadcast_order_updated on its own by mounting a test route on a TestHost; the route
 * calls it with the path id and then answers 200. The host opens a real POS database, and the test
 * seeds one ready order and connects a WebSocket screen. It then announces a missing id, followed
 * by the existing one. Since the first message the screen receives is po7's, a missing id
 * broadcasts nothing, yet the route still answers 200. The expected text fixes the message shape:
 * columns never set appear as null, source reads "table", and reals render as 10.0.
 */
#include "orders/order_updates.h"

#include <gtest/gtest.h>

#include "store/open.h"
#include "support/test_host.h"

namespace brasvel::orders {

using server::ApiState;
using server::Request;
using server::Response;

namespace {

using testing::TestHost;
using testing::TestHostOptions;
using testing::TestWebSocket;

// A route that sends `order_updated` for its path id, as the order routes do
// after their change.
boost::asio::awaitable<Response> announce(const ApiState& state, Request& request) {
  // The id comes from the ":id" segment of the route path.
  co_await broadcast_order_updated(state, request.params.at("id"));
  co_return Response::json(200, Json{{"success", true}});
}

TestHostOptions options() {
  TestHostOptions o;
  // Unwraps the open result with value(), so the host assumes the database opens.
  o.open_database = [](const std::filesystem::path& path) { return std::move(store::open_pos_database(path)).value(); };
  // BodyKind::None: the route reads no request body, only its path id.
  o.extra_routes.push_back(http::Route{"POST", "/test/announce/:id", http::BodyKind::None, announce});
  return o;
}

TEST(OrderUpdates, SendsTheStoredOrderAndNothingForAMissingOne) {
  TestHost host(options());
  {
    auto lock = host.state().db.lock();
    ASSERT_TRUE(store::run_batch(lock.db(),
                                 "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, "
                                 "datetime, status, updated_at) VALUES ('po7', 3, '[{\"name\":\"Sfenj\",\"qty\":2,"
                                 "\"price\":5.0}]', 10, 0, 10, '2026-12-14T10:00:00+00:00', 'ready', "
                                 "'2026-12-14T10:05:00+00:00');")
                    .ok());
  }
  TestWebSocket screen(host.port());
  // 101 shows the upgrade finished, so the screen is connected before the announcements.
  ASSERT_EQ(screen.handshake_status(), 101);

  EXPECT_EQ(host.request({"POST", "/test/announce/missing"}).status, 200);
  // Announced second, so any message from the missing id would have been read first.
  EXPECT_EQ(host.request({"POST", "/test/announce/po7"}).status, 200);
  // Only the existing order was announced.
  EXPECT_EQ(screen.read_text(),
            R"({"order":{"client_order_id":null,"created_by":null,"datetime":"2026-12-14T10:00:00+00:00","id":"po7",)"
            R"("items_json":"[{\"name\":\"Sfenj\",\"qty\":2,\"price\":5.0}]","paid_at":null,"payment_method":null,)"
            R"("ready_at":null,"served_at":null,"source":"table","status":"ready","subtotal":10.0,"table_number":3,)"
            R"("tax":0.0,"total":10.0,"updated_at":"2026-12-14T10:05:00+00:00"},"type":"order_updated"})");
}

}  // namespace
}  // namespace brasvel::orders
