/*
 * Turns the rows of route_table.inc into http::Route values and builds a request service over
 * them. Each route gets its row's method, pattern, body kind, limit and websocket flag, and no
 * handler; a row that checks the head gets a before-body hook that answers 403.
 * host_request_service builds its own fresh copy of the routes.
 */
#include "route_table.h"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace brasvel::fuzz {

namespace {

using http::BodyKind;

// The field order must match the order in which route_table_dump writes each initialiser: method,
// pattern, body kind, body limit, websocket, then whether the route checks the head.
struct RouteRow {
  std::string_view method;
  std::string_view pattern;
  BodyKind body;
  std::size_t body_limit;
  bool websocket;
  bool checks_head;
};

constexpr RouteRow kRoutes[] = {
#include "route_table.inc"
};

}  // namespace

std::vector<http::Route> host_routes() {
  std::vector<http::Route> routes;
  for (const auto& row : kRoutes) {
    http::Route route{std::string(row.method), std::string(row.pattern), row.body, {}};
    route.websocket = row.websocket;
    route.body_limit = row.body_limit;
    if (row.checks_head) {
      route.before_body = [](const server::ApiState&, const server::Request&) {
        return std::optional<server::Response>(server::Response::error(403, "Refused before the body"));
      };
    }
    routes.push_back(std::move(route));
  }
  return routes;
}

std::shared_ptr<http::RequestService> host_request_service(const std::filesystem::path& dist_dir) {
  server::ApiState state{store::DbHandle(store::Connection())};
  return http::make_request_service(std::move(state), host_routes(),
                                    std::make_shared<const std::filesystem::path>(dist_dir), dist_dir / "index.html");
}

}  // namespace brasvel::fuzz
