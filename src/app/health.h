// GET /api/health and GET /api/local-ip: the two read-only routes that any
// screen may call without signing in.
#pragma once


#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"

namespace brasvel::app {

// 200 {"ok":true,"revision":n,"server_time":"<RFC 3339 UTC>"}; the revision
// is 0 when it cannot be read or its database task failed.
boost::asio::awaitable<server::Response> health_handler(const server::ApiState& state, server::Request& request);

// 200 {"ip":"<LAN IPv4 address, or 127.0.0.1>"}.
boost::asio::awaitable<server::Response> local_ip_handler(const server::ApiState& state, server::Request& request);

}  // namespace brasvel::app
