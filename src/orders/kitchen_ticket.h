// Kitchen tickets: POST /api/orders/:id/kitchen-ticket prints one on demand,
// and every new submitted order may print one automatically. Both read the
// order and the settings, let go of the database, then print.
//   200 {"success":true}; 401 "Unauthorized"; 404 "Order not found";
//   500 the print error / "Task failed: ..."
#pragma once

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"
#include "store/order_rows.h"

namespace brasvel::orders {

// Queues the automatic ticket of a new order on the blocking pool and
// returns at once, given the settings the order was stored under. It prints
// only when their autoPrintKitchenTicket is JSON true; a failure is logged.
void start_auto_print_kitchen_ticket(const server::ApiState& state, store::PendingOrder order, Json settings);

boost::asio::awaitable<server::Response> kitchen_ticket_handler(const server::ApiState& state,
                                                                server::Request& request);

}  // namespace brasvel::orders
