#include "orders/order_replies.h"

namespace brasvel::orders {

server::Response unauthorized() { return server::Response::error(401, "Unauthorized"); }

server::Response task_failed(const server::TaskFailure& failure) {
  return server::Response::error(500, "Task failed: " + failure.message);
}

server::Response server_error(std::string_view message) { return server::Response::error(500, message); }

server::Response success_with_revision(std::int64_t revision) {
  return server::Response::json(200, Json{{"revision", revision}, {"success", true}});
}

}  // namespace brasvel::orders
