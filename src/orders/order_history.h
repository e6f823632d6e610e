// A period's figures and a period's sales, for the screens that sum up sales
// however many there are. Both need a staff session of any role (401
// "Unauthorized"); a bad query is 400 {"error":"Invalid query: <which>"}.
//
//   GET /api/orders/summary?from=&to=&days=b0,b1,...
//     the figures (orders/order_figures.h) of the sales created in
//     [from, to) (Unix ms; every sale without bounds), and the takings of
//     every sale per day bucket [b_i, b_i+1) (at most 400 ascending bounds)
//   GET /api/orders/history?day=YYYY-MM-DD | from=&to=&time=paid|created
//                          &limit=1..5000 (1000)&cursor=
//     {"next": cursor or null, "orders": [...as /api/orders/list writes them]}
//     in store order: the sales whose `datetime` text begins with `day`, or
//     whose paid or created instant is in [from, to), or all; pages follow
//     one another by the place of the last sale, so sales stored meanwhile
//     neither shift nor repeat rows.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"

namespace brasvel::orders {

boost::asio::awaitable<server::Response> order_summary_handler(const server::ApiState& state,
                                                               server::Request& request);
boost::asio::awaitable<server::Response> order_history_handler(const server::ApiState& state,
                                                               server::Request& request);

}  // namespace brasvel::orders
