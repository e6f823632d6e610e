/*
 * Routes each request and builds its answer in three steps that the session can call separately.
 * dispatch picks a route from the path tree and the method; respond runs the handler or gives the
 * file, preflight or 405 answer; finish adds the cross-origin headers, no-store for HTML and
 * content encoding. Static helpers expose a dispatch's body kind, body limit and oversize answer,
 * so the head can be judged before the body. handle chains the three steps for a request whose
 * body is already read.
 */
#include "http/request_service.h"

#include <exception>
#include <utility>

#include "common/percent.h"
#include "common/utf8.h"
#include "http/content_coding.h"
#include "http/cross_origin.h"
#include "http/embedded_files.h"
#include "http/front_end_files.h"
#include "http/no_store_html.h"
#include "server/blocking.h"
#include "server/failure_replies.h"

namespace brasvel::http {

using server::describe_task_exception;

using server::ApiState;
using server::Request;
using server::Response;

namespace {

std::string allowed_methods(const std::vector<RouteTree::Endpoint>& endpoints) {
  std::string allow;
  for (const auto& endpoint : endpoints) {
    if (!allow.empty()) allow += ',';
    allow += endpoint.method;
    // A GET endpoint also serves HEAD, so HEAD is listed with it, giving for example
    // "GET,HEAD,POST".
    if (endpoint.method == "GET") allow += ",HEAD";
  }
  return allow;
}

}  // namespace

RequestService::RequestService(ApiState state, std::vector<Route> routes,
                               std::shared_ptr<const std::filesystem::path> dist_dir, std::filesystem::path index_html,
                               TransportLimits limits, const EmbeddedSet* embedded)
    : state_(std::move(state)),
      limits_(limits),
      routes_(std::move(routes)),
      dist_dir_(dist_dir ? *dist_dir : std::filesystem::path()),
      index_html_(std::move(index_html)),
      embedded_(embedded) {
  // Each route's index in routes_ is stored in the tree, so a match can point back into routes_;
  // Dispatch::route then holds a pointer into that vector.
  for (std::size_t i = 0; i < routes_.size(); ++i) tree_.add(i, routes_[i].method, routes_[i].pattern);
}

RequestService::Dispatch RequestService::dispatch(Request& request) const {
  Dispatch out;
  // Preflights are answered before path matching, so they never reach a route.
  if (is_preflight(request)) {
    out.kind = Dispatch::Kind::Preflight;
    return out;
  }
  const auto match = tree_.match(request.path);
  if (!match) {
    // A path with no route goes to the front-end files, whatever its method.
    out.kind = Dispatch::Kind::Files;
    return out;
  }
  const RouteTree::Endpoint* chosen = nullptr;
  for (const auto& endpoint : *match->endpoints) {
    // The first endpoint in table order that fits wins; HEAD falls back to a GET endpoint.
    if (endpoint.method == request.method || (request.method == "HEAD" && endpoint.method == "GET")) {
      chosen = &endpoint;
      break;
    }
  }
  if (chosen == nullptr) {
    out.kind = Dispatch::Kind::WrongMethod;
    out.allow = allowed_methods(*match->endpoints);
    return out;
  }
  // params is cleared so that values from an earlier dispatch of the same Request never linger.
  request.params.clear();
  // Stops at the shorter of the parameter names and the captured values.
  for (std::size_t i = 0; i < chosen->param_names.size() && i < match->values.size(); ++i) {
    std::string value = percent_decode(match->values[i]);
    // Decoding happens before the check, so "%FF" yields a byte that is not valid UTF-8 and the
    // request gets a 400.
    if (!is_valid_utf8(value)) {
      out.kind = Dispatch::Kind::BadRequest;
      out.response =
          Response::text(400, "Invalid URL: the path parameter `" + chosen->param_names[i] + "` is not valid UTF-8");
      return out;
    }
    request.params[chosen->param_names[i]] = std::move(value);
  }
  out.kind = Dispatch::Kind::Handler;
  out.route = &routes_[chosen->index];
  return out;
}

BodyKind RequestService::body_kind(const Dispatch& dispatch) {
  return dispatch.kind == Dispatch::Kind::Handler ? dispatch.route->body : BodyKind::None;
}

std::size_t RequestService::body_limit(const Dispatch& dispatch) {
  // Every dispatch that is not a handler, files included, gets the common JSON limit.
  return dispatch.kind == Dispatch::Kind::Handler ? dispatch.route->body_limit : json::kBodyLimit;
}

Response RequestService::too_large(const Dispatch& dispatch, std::optional<std::uint64_t> declared_length) {
  if (dispatch.kind == Dispatch::Kind::Handler && dispatch.route->too_large) {
    return dispatch.route->too_large(declared_length);
  }
  return rejection_response(json::too_large_rejection());
}

std::optional<Response> RequestService::check_before_body(const Dispatch& dispatch, const Request& request) const {
  if (dispatch.kind != Dispatch::Kind::Handler || !dispatch.route->before_body) return std::nullopt;
  return dispatch.route->before_body(state_, request);
}

asio::awaitable<Response> RequestService::respond(const Dispatch& dispatch, Request& request) const {
  switch (dispatch.kind) {
    case Dispatch::Kind::Preflight: co_return preflight_response();
    case Dispatch::Kind::WrongMethod: {
      Response response;
      response.status = 405;
      response.headers.add("allow", dispatch.allow);
      co_return response;
    }
    case Dispatch::Kind::BadRequest: co_return dispatch.response;
    case Dispatch::Kind::Files:
      // The embedded set answers directly only when no folder is given; otherwise the folder's
      // service receives embedded_ as well.
      if (embedded_ != nullptr && dist_dir_.empty()) co_return serve_embedded(request, *embedded_);
      co_return serve_front_end(request, dist_dir_, index_html_, embedded_);
    case Dispatch::Kind::Handler: break;
  }
  std::exception_ptr failure;
  // A throwing handler is caught here, and after the try block it is answered as a task failure.
  try {
    co_return co_await dispatch.route->handler(state_, request);
  } catch (...) {
    failure = std::current_exception();
  }
  co_return server::task_failed(Error{describe_task_exception(failure)});
}

void RequestService::finish(const Request& request, Response& response) const {
  // Encoding runs last, after the headers that the two layers add.
  add_cross_origin_headers(request, response);
  no_store_html(response);
  encode_for_request(request, response);
}

asio::awaitable<Response> RequestService::handle(Request& request) const {
  // This skips check_before_body and the body-kind checks, so it suits only a request that has
  // already been judged.
  const Dispatch d = dispatch(request);
  Response response = co_await respond(d, request);
  finish(request, response);
  co_return response;
}

Response RequestService::not_found(const Request& request) const {
  // The not-found page is sent gzipped when Accept-Encoding allows it.
  return serve_index_html(index_html_, accepts_gzip(request.headers.get("accept-encoding")), embedded_);
}

std::shared_ptr<RequestService> make_request_service(ApiState state, std::vector<Route> routes,
                                                     std::shared_ptr<const std::filesystem::path> dist_dir,
                                                     std::filesystem::path index_html, TransportLimits limits,
                                                     const EmbeddedSet* embedded) {
  return std::make_shared<RequestService>(std::move(state), std::move(routes), std::move(dist_dir),
                                          std::move(index_html), limits, embedded);
}

}  // namespace brasvel::http
