// Accepting and paying an open order, outside the staff transition table.
//   POST /api/orders/accept/:id  200 {"success":true}: the order is
//     "preparing" again, unless it is paid or cancelled (those stay final).
//   POST /api/orders/:id/pay     200 {"revision":n,"success":true}: the order
//     is paid and copied into the sales as "ord-<id>"; an order already paid
//     or cancelled changes nothing and gets the current revision.
// Both: 401 "Unauthorized"; 500 the database's text / "Task failed: ...".
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"
#include "store/database.h"
#include "store/request_records.h"

namespace brasvel::orders {

struct Payment {
  bool changed = false;      // paid by this request
  std::int64_t revision = 0;  // new when changed, else the current one
};

// In one transaction on the held connection; an unknown id is the no-row
// error.
store::DbResult<Payment> mark_order_paid(sqlite3* db, const std::string& id, const std::string& time,
                                         const std::string& payment_method, const std::optional<std::string>& user_id);

boost::asio::awaitable<server::Response> accept_order_handler(const server::ApiState& state, server::Request& request);

boost::asio::awaitable<server::Response> order_pay_handler(const server::ApiState& state, server::Request& request,
                                                           store::PayOrderRequest body);

}  // namespace brasvel::orders
