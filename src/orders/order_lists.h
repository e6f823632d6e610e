// The order lists, each 200 {"orders":[...]}:
//   GET /api/orders/active   open orders neither paid nor cancelled, oldest first
//   GET /api/orders/pending  open orders waiting for acceptance, oldest first
//   GET /api/orders/list     the 500 latest sales, newest first; staff only
//                            (401 "Unauthorized"), since it shows takings
// 500 with the database's text when a query cannot be prepared, or
// "Task failed: ...".
#pragma once

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"

namespace brasvel::orders {

boost::asio::awaitable<server::Response> active_orders_handler(const server::ApiState& state, server::Request& request);
boost::asio::awaitable<server::Response> pending_orders_handler(const server::ApiState& state,
                                                                server::Request& request);
boost::asio::awaitable<server::Response> list_orders_handler(const server::ApiState& state, server::Request& request);

}  // namespace brasvel::orders
