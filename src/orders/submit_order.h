// POST /api/orders/submit: a table or counter order, priced from the
// catalogue and stored as an open order.
//   200 {"order":{...},"success":true}    stored, or a repeated client_order_id
//   401 "Unauthorized"                      source "staff" without a session
//   409 {"code":"out_of_stock","error":...} a line that does not pass
//   429 "Too many orders from this device. Please wait a minute."
//                                           an anonymous device past its rate
//   500 the database's text / "Task failed: ..."
// A new order is announced (order_updated, then state_changed with
// active_orders and products), its kitchen ticket may print automatically,
// and the new-order and low-stock notifications start. A repeat does none of
// it. Orders without a staff session from another device than the host's
// own machine are limited per address (kAnonymousOrders); a repeat costs
// nothing and is answered even past the limit.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "orders/order_stock.h"
#include "server/api_state.h"
#include "server/rate_book.h"
#include "server/http_message.h"
#include "store/order_rows.h"
#include "store/request_records.h"

namespace brasvel::orders {

// 20 anonymous orders a minute per device, 10 at once.
inline constexpr server::RateRule kAnonymousOrders{10, 20};

inline constexpr std::string_view kTooManyOrders = "Too many orders from this device. Please wait a minute.";

// The values of a new order made before the database is locked.
struct NewOrder {
  std::string datetime;
  std::int32_t table_number = 0;
  std::string status;
  std::string source;
  std::optional<std::string> created_by;
  std::optional<std::string> client_order_id;  // never empty
  std::vector<store::CanonicalOrderLineInput> lines;
  // Only a repeat of `client_order_id` may be answered: the device is past
  // its rate, so a new order is refused (SubmitFailure::Kind::TooMany).
  bool repeat_only = false;
};

struct SubmittedOrder {
  store::PendingOrder order;
  std::int64_t revision = 0;
  bool existing = false;  // a repeat: the order stored under its client_order_id
  std::vector<LowStockAlert> alerts;
  Json settings;  // the settings the order was priced under (a new order's)
};

// Why nothing was stored: a line's message, the database's error, or a new
// order refused to a device past its rate.
struct SubmitFailure {
  enum class Kind { Database, Line, TooMany };
  Kind kind = Kind::Database;
  std::string message;
};

// The whole submission in one transaction on the held connection.
Result<SubmittedOrder, SubmitFailure> insert_submitted_order(sqlite3* db, const NewOrder& order);

boost::asio::awaitable<server::Response> submit_order_handler(const server::ApiState& state, server::Request& request,
                                                              store::SubmitOrderRequest body);

}  // namespace brasvel::orders
