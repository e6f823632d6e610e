/*
 * Adds cross-origin headers on the way back. Every answer gets vary origin. Only an origin that
 * is_allowed_origin accepts (checked with the request's host) is reflected, with methods and
 * headers for a preflight and expose-headers for other answers.
 */
#include "http/cross_origin.h"

#include <string>

#include "http/origin_policy.h"

namespace brasvel::http {

using server::iequals;
using server::Request;
using server::Response;

namespace {

constexpr const char* kAllowMethods = "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS";
// Listed by name: "*" does not cover Authorization. x-area-id names the area
// of a floor-photo upload.
constexpr const char* kAllowHeaders = "authorization, content-type, x-area-id";

void add_vary_origin(Response& response) {
  const auto vary = response.headers.get("vary");
  if (!vary) {
    response.headers.add("vary", "origin");
  } else if (!iequals(*vary, "origin")) {
    response.headers.set("vary", std::string(*vary) + ", origin");
  }
}

}  // namespace

bool is_preflight(const Request& request) { return request.method == "OPTIONS"; }

Response preflight_response() { return Response{}; }

void add_cross_origin_headers(const Request& request, Response& response) {
  // Vary comes first, so refused requests and those without an Origin header still tell caches the
  // answer depends on Origin.
  add_vary_origin(response);
  const auto origin = request.headers.get("origin");
  if (!origin || !is_allowed_origin(*origin, request.headers.get("host"))) return;
  response.headers.set("access-control-allow-origin", std::string(*origin));
  if (is_preflight(request)) {
    response.headers.set("access-control-allow-methods", kAllowMethods);
    response.headers.set("access-control-allow-headers", kAllowHeaders);
  } else {
    response.headers.set("access-control-expose-headers", "*");
  }
}

}  // namespace brasvel::http
