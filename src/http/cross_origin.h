// The cross-origin layer. Every OPTIONS request is a preflight answered by
// the layer itself (200, empty body); answers to an allowed origin (see
// origin_policy.h) reflect that origin, other origins get no cross-origin
// headers. Every answer varies on Origin.
#pragma once

#include "server/http_message.h"

namespace brasvel::http {

bool is_preflight(const server::Request& request);

// 200 with an empty body; its headers come from add_cross_origin_headers.
server::Response preflight_response();

// On the way back: the cross-origin headers for `request`'s origin.
void add_cross_origin_headers(const server::Request& request, server::Response& response);

}  // namespace brasvel::http
