// Replies shared by the order routes, and the one place where an order
// route's failure becomes its reply.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "server/failure_replies.h"
#include "server/http_message.h"

namespace brasvel::orders {

struct SubmitFailure;  // orders/submit_order.h

using server::task_failed;   // 500 {"error":"Task failed: <reason>"}
using server::unauthorized;  // 401 {"error":"Unauthorized"}

// A direct sale that was not stored: 409 {"code":"out_of_stock","error":...}
// for a refused line, as a submission answers it, else 500 {"error":<the
// database's text>}.
server::Response sale_failed(const Error& failure);
// A submission that stored nothing: 409 {"code":"out_of_stock","error":...}
// for a line, 429 "Too many orders from this device. Please wait a minute."
// for a device past its rate, else 500 {"error":<the database's text>}.
server::Response submit_failed(const SubmitFailure& failure);
// 429 {"error":"Too many orders from this device. Please wait a minute."}
server::Response too_many_orders();
// 500 {"error":<message>}
server::Response server_error(std::string_view message);
// 200 {"revision":n,"success":true}
server::Response success_with_revision(std::int64_t revision);

}  // namespace brasvel::orders
