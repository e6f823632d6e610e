/*
 * Maps order failures to HTTP replies, so every route answers each kind of failure the same way.
 */
#include "orders/order_replies.h"

#include <string>

#include "orders/submit_order.h"

namespace brasvel::orders {

namespace {

// Every refused line is reported under the code out_of_stock, whatever the refusal was: unknown
// product, bad modifier, bad quantity or too large an amount.
server::Response line_refused(const std::string& message) {
  return server::Response::json(409, Json{{"code", "out_of_stock"}, {"error", message}});
}

}  // namespace

server::Response sale_failed(const Error& failure) {
  if (failure.kind == Error::Kind::Refused) return line_refused(failure.message);
  return server_error(failure.message);
}

server::Response submit_failed(const SubmitFailure& failure) {
  switch (failure.kind) {
    case SubmitFailure::Kind::Line: return line_refused(failure.message);
    case SubmitFailure::Kind::TooMany: return too_many_orders();
    // Database breaks out of the switch and shares the 500 reply below.
    case SubmitFailure::Kind::Database: break;
  }
  return server_error(failure.message);
}

server::Response too_many_orders() { return server::Response::error(429, std::string(kTooManyOrders)); }

server::Response server_error(std::string_view message) { return server::Response::error(500, message); }

server::Response success_with_revision(std::int64_t revision) {
  return server::Response::json(200, Json{{"revision", revision}, {"success", true}});
}

}  // namespace brasvel::orders
