// Routes: a method, a path pattern (":name" segments are parameters), how the
// body is read, and the handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/json_body.h"
#include "server/api_state.h"
#include "server/http_message.h"

namespace brasvel::http {

namespace asio = boost::asio;

enum class BodyKind {
  None,        // no body is read for the handler
  JsonRecord,  // JSON content type required; the handler wrapper reads the record
  JsonValue,   // JSON content type required; any well-formed JSON value
  Raw,         // bytes as sent, within the body limit, no content-type test
};

using Handler =
    std::function<asio::awaitable<server::Response>(const server::ApiState& state, server::Request& request)>;
// A check made from the request header alone, before the body is read; an
// answer ends the request there.
using HeaderCheck =
    std::function<std::optional<server::Response>(const server::ApiState& state, const server::Request& request)>;
// The answer to a body over the route's limit, given the length the request
// declared (none for a chunked body).
using TooLargeReply = std::function<server::Response(std::optional<std::uint64_t> declared_length)>;

struct Route {
  std::string method;
  std::string pattern;
  BodyKind body = BodyKind::None;
  Handler handler;
  bool websocket = false;  // the live-update socket: served by the WebSocket session
  std::size_t body_limit = json::kBodyLimit;  // longer bodies are refused with 413
  HeaderCheck before_body;                    // when set, runs before the body is read
  TooLargeReply too_large;                    // when set, the 413 answer instead of the plain-text one
};

// The plain-text reply of a body rejection, with its status
// (json::rejection_status).
server::Response rejection_response(const Error& rejection);

template <class Record>
using RecordHandler = asio::awaitable<server::Response> (*)(const server::ApiState&, server::Request&, Record);
using ValueHandler = asio::awaitable<server::Response> (*)(const server::ApiState&, server::Request&, Json);
// The outline's texts point into request.body, which the handler keeps.
using OutlineHandler = asio::awaitable<server::Response> (*)(const server::ApiState&, server::Request&,
                                                             json::Outline);

template <class Record>
asio::awaitable<server::Response> call_with_record(RecordHandler<Record> fn, const server::ApiState& state,
                                                   server::Request& request) {
  json::ReceivedBody body;
  body.bytes = request.body;
  auto record = json::read_json_body<Record>(request.headers.get("content-type"), body);
  if (!record) co_return rejection_response(record.error());
  Record value = std::move(record).value();  // a named local: no temporary inside the co_await
  auto call = fn(state, request, std::move(value));
  co_return co_await std::move(call);
}

asio::awaitable<server::Response> call_with_value(ValueHandler fn, const server::ApiState& state,
                                                  server::Request& request, std::size_t body_limit);

// A route whose body is read as `Record` before the handler runs; a body that
// cannot be read is answered with its rejection and the handler never runs.
template <class Record>
Route json_route(std::string method, std::string pattern, RecordHandler<Record> fn) {
  Route route{std::move(method), std::move(pattern), BodyKind::JsonRecord, {}};
  route.handler = [fn](const server::ApiState& state, server::Request& request) {
    return call_with_record<Record>(fn, state, request);
  };
  return route;
}

// The same for a free-form JSON body, with the route's body limit.
Route json_value_route(std::string method, std::string pattern, ValueHandler fn,
                       std::size_t body_limit = json::kBodyLimit);

// The same for a free-form JSON body read through but not built (for bodies
// far larger than the memory their JSON value would take): the handler gets
// the body's outline, with the same rejections as json_value_route.
Route json_outline_route(std::string method, std::string pattern, OutlineHandler fn,
                         std::size_t body_limit = json::kBodyLimit);

}  // namespace brasvel::http
