// The replies every route family shares: a caller without the access a route
// asks for, and a database closure that failed. A family's own failures
// become replies in its own reply functions (backoffice/route_replies,
// orders/order_replies, staff/users_routes, telegram/routes; request bodies:
// http::rejection_response).
#pragma once

#include <optional>

#include "common/result.h"
#include "server/http_message.h"
#include "store/database.h"

namespace brasvel::server {

Response unauthorized();    // 401 {"error":"Unauthorized"}
Response admin_required();  // 403 {"error":"Admin required"}

// 500 {"error":"Task failed: <message>"}: the closure itself failed (it threw).
Response task_failed(const Error& failure);
// 500 {"error":<the database's text>}
Response database_failed(const store::DbError& error);

// The reply to a closure that failed, or whose database step did; nothing
// when both succeeded.
template <class T>
std::optional<Response> closure_failure(const Result<store::DbResult<T>>& outcome) {
  if (!outcome) return task_failed(outcome.error());
  if (!outcome.value()) return database_failed(outcome.value().error());
  return std::nullopt;
}

}  // namespace brasvel::server
