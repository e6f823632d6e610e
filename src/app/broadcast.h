// POST /api/broadcast: a signed-in staff member pushes any JSON value to
// every connected screen.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "common/json_write.h"
#include "server/api_state.h"
#include "server/http_message.h"

namespace brasvel::app {

// 403 {"error":"Forbidden"} without a valid session; otherwise sends `body`
// as compact JSON with sorted keys and answers 200 {"success":true}.
boost::asio::awaitable<server::Response> broadcast_handler(const server::ApiState& state, server::Request& request,
                                                           Json body);

}  // namespace brasvel::app
