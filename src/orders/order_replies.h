// Replies shared by the order routes.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/blocking.h"
#include "server/http_message.h"

namespace brasvel::orders {

// 401 {"error":"Unauthorized"}
server::Response unauthorized();
// 500 {"error":"Task failed: <reason>"}
server::Response task_failed(const server::TaskFailure& failure);
// 500 {"error":<message>}
server::Response server_error(std::string_view message);
// 200 {"revision":n,"success":true}
server::Response success_with_revision(std::int64_t revision);

}  // namespace brasvel::orders
