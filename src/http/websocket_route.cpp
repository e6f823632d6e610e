/*
 * Checks a WebSocket upgrade request and records whether its sender may relay messages.
 * check_websocket_upgrade refuses a disallowed Origin and otherwise builds a RelayPermission. That
 * permission is based on the session lookup and a copy of the Authorization header, which
 * allows_relay_now checks again, under the session map's lock, on each call.
 */
#include "http/websocket_route.h"

#include <mutex>
#include <utility>

#include "http/origin_policy.h"
#include "server/sessions.h"

namespace brasvel::http {

using server::ApiState;
using server::find_session;
using server::Headers;
using server::Request;
using server::require_bearer_session;
using server::Response;
using server::SessionMap;

RelayPermission::RelayPermission(std::shared_ptr<SessionMap> sessions, Headers credentials, bool relay_allowed)
    : sessions_(std::move(sessions)), credentials_(std::move(credentials)), relay_allowed_(relay_allowed) {}

bool RelayPermission::allows_relay_now() const {
  // When relay was not granted at upgrade, or there is no session map, the answer is false without
  // taking the lock.
  if (!relay_allowed_ || !sessions_) return false;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(sessions_->mutex);
  return require_bearer_session(credentials_, *sessions_, now).has_value();
}

Result<RelayPermission, Response> check_websocket_upgrade(const Request& request, const ApiState& state) {
  if (const auto origin = request.headers.get("origin");
      origin && !is_allowed_origin(*origin, request.headers.get("host"))) {
    return fail(Response::text(403, "Forbidden"));
  }
  Headers credentials;
  if (const auto authorization = request.headers.get("authorization")) {
    credentials.add("authorization", std::string(*authorization));
  }
  // This lookup sees all of the request's headers; later checks see only the copied Authorization
  // header.
  const bool relay_allowed = find_session(state, request.headers).has_value();
  return RelayPermission(state.sessions, std::move(credentials), relay_allowed);
}

boost::asio::awaitable<Response> ws_handler(const ApiState&, Request&) {
  co_return Response::text(400, "Expected a WebSocket upgrade request");
}

}  // namespace brasvel::http
