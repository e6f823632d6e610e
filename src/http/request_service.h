// The request service behind every connection: the route table in a prefix
// tree, the front-end file fallback and the two response layers (cross-origin,
// then no-store for HTML). The HTTP session drives it in steps, so that what
// is done with the body can be decided from the header alone.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/embedded_assets.h"
#include "http/route_tree.h"
#include "http/router.h"
#include "http/transport_limits.h"
#include "http/address_tally.h"
#include "server/api_state.h"
#include "server/http_message.h"

namespace brasvel::http {

class RequestService {
 public:
  // Who answers a request, decided from its method and path.
  struct Dispatch {
    enum class Kind {
      Preflight,    // OPTIONS: the cross-origin layer answers
      Handler,      // `route` runs
      WrongMethod,  // 405 with `allow`
      BadRequest,   // `response` (a path parameter that is not UTF-8)
      Files,        // the front-end file service
    };
    Kind kind = Kind::Files;
    const Route* route = nullptr;
    std::string allow;
    server::Response response;
  };

  // Other paths are answered from `dist_dir`, or, without one, from
  // `embedded` (the front end built into the program), whose page policy
  // the folder's HTML carries too.
  RequestService(server::ApiState state, std::vector<Route> routes,
                 std::shared_ptr<const std::filesystem::path> dist_dir, std::filesystem::path index_html,
                 TransportLimits limits = {}, const EmbeddedSet* embedded = nullptr);

  // Matches the path (the query is ignored); for a handler, fills
  // request.params with the percent-decoded parameters.
  Dispatch dispatch(server::Request& request) const;

  // How the body of a dispatched request is read (None unless a route says).
  static BodyKind body_kind(const Dispatch& dispatch);
  // The body limit of a dispatched request (the common limit unless a route
  // says), and the answer of the route's header check, if it refuses.
  static std::size_t body_limit(const Dispatch& dispatch);
  // The answer to a body over that limit, given its declared length (none
  // when chunked): the route's own, else the plain-text rejection.
  static server::Response too_large(const Dispatch& dispatch, std::optional<std::uint64_t> declared_length);
  std::optional<server::Response> check_before_body(const Dispatch& dispatch, const server::Request& request) const;

  // The answer, before the layers. A handler that throws gives 500
  // {"error":"Task failed: ..."}.
  asio::awaitable<server::Response> respond(const Dispatch& dispatch, server::Request& request) const;

  // The layers on the way back: cross-origin headers, then no_store_html.
  void finish(const server::Request& request, server::Response& response) const;

  // dispatch, respond and finish, for a request whose body is in place.
  asio::awaitable<server::Response> handle(server::Request& request) const;

  // The not-found page (serve_index_html), e.g. for a file that vanished
  // before it could be opened.
  server::Response not_found(const server::Request& request) const;

  const server::ApiState& state() const { return state_; }
  const TransportLimits& limits() const { return limits_; }
  // The live-update sockets open per client address.
  AddressTally& websockets() const { return websockets_; }

 private:
  server::ApiState state_;
  TransportLimits limits_;
  std::vector<Route> routes_;
  RouteTree tree_;
  std::filesystem::path dist_dir_;
  std::filesystem::path index_html_;
  const EmbeddedSet* embedded_ = nullptr;
  mutable AddressTally websockets_;
};

// The request service over `routes`, answering other paths from `dist_dir`
// (unknown paths with `index_html` and 404), or without one from `embedded`.
std::shared_ptr<RequestService> make_request_service(server::ApiState state, std::vector<Route> routes,
                                                     std::shared_ptr<const std::filesystem::path> dist_dir,
                                                     std::filesystem::path index_html, TransportLimits limits = {},
                                                     const EmbeddedSet* embedded = nullptr);

}  // namespace brasvel::http
