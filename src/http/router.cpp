/*
 * Builds routes whose handler first reads the JSON body, either as a whole value or as an outline,
 * and then passes it to a plain handler function. Each route's lambda captures the handler and the
 * limit by value. On each request it starts the reading coroutine, which itself answers with the
 * rejection when the body cannot be read, so the handler runs only with a readable body.
 */
#include "http/router.h"

namespace brasvel::http {

using server::ApiState;
using server::Request;
using server::Response;

Response rejection_response(const Error& rejection) {
  return Response::text(json::rejection_status(rejection), rejection.message);
}

asio::awaitable<Response> call_with_value(ValueHandler fn, const ApiState& state, Request& request,
                                          std::size_t body_limit) {
  json::ReceivedBody body;
  body.bytes = request.body;
  body.limit = body_limit;
  // The limit checked here is the same number stored in route.body_limit by json_value_route.
  auto value = json::read_json_body_value(request.headers.get("content-type"), body);
  if (!value) co_return rejection_response(value.error());
  Json document = std::move(value).value();  // a named local: no temporary inside the co_await
  auto call = fn(state, request, std::move(document));
  co_return co_await std::move(call);
}

namespace {

asio::awaitable<Response> call_with_outline(OutlineHandler fn, const ApiState& state, Request& request,
                                            std::size_t body_limit) {
  json::ReceivedBody body;
  body.bytes = request.body;
  body.limit = body_limit;
  auto outline = json::read_json_body_outline(request.headers.get("content-type"), body);
  if (!outline) co_return rejection_response(outline.error());
  json::Outline document = std::move(outline).value();  // a named local: no temporary inside the co_await
  auto call = fn(state, request, std::move(document));
  co_return co_await std::move(call);
}

}  // namespace

Route json_value_route(std::string method, std::string pattern, ValueHandler fn, std::size_t body_limit) {
  Route route{std::move(method), std::move(pattern), BodyKind::JsonValue, {}};
  route.body_limit = body_limit;
  // The coroutine holds state and request by reference, so the caller keeps both alive until the
  // returned awaitable completes.
  route.handler = [fn, body_limit](const ApiState& state, Request& request) {
    return call_with_value(fn, state, request, body_limit);
  };
  return route;
}

Route json_outline_route(std::string method, std::string pattern, OutlineHandler fn, std::size_t body_limit) {
  // Marked JsonValue, the same body kind as json_value_route; only the reading in
  // call_with_outline differs.
  Route route{std::move(method), std::move(pattern), BodyKind::JsonValue, {}};
  route.body_limit = body_limit;
  route.handler = [fn, body_limit](const ApiState& state, Request& request) {
    return call_with_outline(fn, state, request, body_limit);
  };
  return route;
}

}  // namespace brasvel::http
