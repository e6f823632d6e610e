// GET /api/ws: the checks made on a WebSocket upgrade request before it is
// accepted, and the answer to a request on that path that is no upgrade.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>

#include "common/result.h"
#include "server/api_state.h"
#include "server/http_message.h"
#include "server/sessions.h"

namespace brasvel::http {

// Largest text or binary message a client may send.
inline constexpr std::size_t kMaxClientMessage = 64 * 1024;

// Whether a client's text frames are relayed to every screen: only when the
// upgrade request carried a valid staff session, and only while that session
// stays valid (checked again on every frame).
class RelayPermission {
 public:
  RelayPermission() = default;
  RelayPermission(std::shared_ptr<server::SessionMap> sessions, server::Headers credentials, bool relay_allowed);

  bool relay_allowed() const { return relay_allowed_; }
  // relay_allowed and the upgrade request's token still names a session that
  // is less than 8 hours old.
  bool allows_relay_now() const;

 private:
  std::shared_ptr<server::SessionMap> sessions_;
  server::Headers credentials_;  // the upgrade request's Authorization header
  bool relay_allowed_ = false;
};

// A refusal (403) when an Origin header is present and not allowed;
// otherwise the relay permission of the new connection.
Result<RelayPermission, server::Response> check_websocket_upgrade(const server::Request& request,
                                                                  const server::ApiState& state);

// The handler of GET /api/ws. Upgrade requests are taken over by the HTTP
// session before any handler runs, so this answers only plain requests: 400.
boost::asio::awaitable<server::Response> ws_handler(const server::ApiState& state, server::Request& request);

}  // namespace brasvel::http
