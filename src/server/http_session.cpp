/*
 * Serves one TCP connection as a coroutine loop of requests. For each request it reads the header
 * alone, lets the service pick a dispatch, and checks content type, the route's own refusal and
 * the declared length before any body byte is read. Only then does it send 100 Continue if asked,
 * read the body under the route's limit, and either hand the stream to the live-update relay or
 * await `respond` and write the reply. Answers given before the body is read go through
 * `reject_and_close`, which ends the connection. The loop runs while keep-alive holds and every
 * write succeeds. Each read and write piece sets its own deadline.
 */
#include "server/http_session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/json_body.h"
#include "server/file_stream_body.h"
#include "server/peer_address.h"
#include "server/service.h"
#include "server/websocket_route.h"
#include "server/websocket_session.h"

namespace brasvel::server {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Results of co_await are stored before they are tested: g++ 12 miscompiles
// `if (co_await ...)`.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// Waiting for a request header (also the idle time of a kept-alive
// connection), and for each further piece of a body or of an answer.
constexpr std::chrono::seconds kReadTimeout{30};
// Set anew before every `async_write_some`, so it limits each piece written, not the whole reply;
// a large file may take longer in total.
constexpr std::chrono::seconds kWriteTimeout{30};
// After an early answer (the body left unread), what the client still sends
// is read and dropped for a while before closing, so that the answer is not
// lost to a connection reset.
constexpr std::chrono::seconds kLingerTime{2};
// Whichever comes first, this many drained bytes or kLingerTime, ends the drain; with 16 KiB reads
// that is at most 256 full reads.
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;

// If the remote endpoint cannot be read, the peer stays with an empty ip and port 0 instead of
// ending the session.
PeerAddress peer_of(const tcp::socket& socket) {
  PeerAddress peer;
  beast::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  if (!ec) {
    peer.ip = format_ip(endpoint.address());
    peer.port = endpoint.port();
  }
  return peer;
}

// Only the header is copied here; `body` is filled after it is read and `params` is left empty.
// "/a/b?x=1" gives path "/a/b"; with no '?', find returns npos and the whole target is the path.
Request to_request(const http::request_header<>& header, const PeerAddress& peer) {
  Request request;
  request.method = std::string(header.method_string());
  request.target = std::string(header.target());
  request.path = request.target.substr(0, request.target.find('?'));
  // Fields are copied in arrival order, repeated names included.
  for (const auto& field : header) request.headers.add(std::string(field.name_string()), std::string(field.value()));
  request.peer = peer;
  return request;
}

template <class Message>
void copy_headers(const Response& response, Message& message) {
  // `insert` adds a field rather than replacing one, so every repeated name in `Headers` is
  // written.
  for (const auto& [name, value] : response.headers.fields()) message.insert(name, value);
}

template <bool isRequest, class Body>
asio::awaitable<bool> write_message(beast::tcp_stream& stream, http::message<isRequest, Body>& message) {
  // The serializer is driven piece by piece, so each `async_write_some` gets a fresh deadline; any
  // error returns false and the caller ends the connection.
  http::serializer<isRequest, Body> serializer(message);
  while (!serializer.is_done()) {
    stream.expires_after(kWriteTimeout);
    auto [ec, n] = co_await http::async_write_some(stream, serializer, kAwait);
    if (ec) co_return false;
  }
  co_return true;
}

// Writes `response` (its file streamed from disk); a HEAD request gets the
// same status and headers without the body.
asio::awaitable<bool> write_response(beast::tcp_stream& stream, const Request& request, Response response,
                                     unsigned version, bool keep_alive, const RequestService& service) {
  // The method is compared exactly as received, so only the upper-case "HEAD" omits the body.
  const bool head = request.method == "HEAD";
  const auto status = static_cast<http::status>(response.status);
  if (response.file) {
    FileStreamBody::value_type file;
    beast::error_code ec;
    // If either the open or the size query fails, control falls through to the not-found reply
    // below.
    file.file.open(response.file->c_str(), beast::file_mode::scan, ec);
    if (!ec) file.size = file.file.size(ec);
    if (!ec) {
      const std::uint64_t size = file.size;
      if (head) {
        http::response<http::empty_body> message{status, version};
        copy_headers(response, message);
        // For HEAD the length announced is the file's size, although no body bytes follow.
        message.content_length(size);
        message.keep_alive(keep_alive);
        co_return co_await write_message(stream, message);
      }
      http::response<FileStreamBody> message{status, version};
      copy_headers(response, message);
      message.body() = std::move(file);
      message.content_length(size);
      message.keep_alive(keep_alive);
      co_return co_await write_message(stream, message);
    }
    // Gone since it was found: the not-found page instead.
    response = service.not_found();
    // The replacement reply gets the same `finish` step that callers apply to every reply before
    // it is written.
    service.finish(request, response);
  }
  if (head) {
    http::response<http::empty_body> message{static_cast<http::status>(response.status), version};
    copy_headers(response, message);
    // The HEAD length is that of the in-memory body that would have been sent.
    message.content_length(response.body.size());
    message.keep_alive(keep_alive);
    co_return co_await write_message(stream, message);
  }
  http::response<http::string_body> message{static_cast<http::status>(response.status), version};
  copy_headers(response, message);
  message.body() = std::move(response.body);
  message.content_length(message.body().size());
  message.keep_alive(keep_alive);
  co_return co_await write_message(stream, message);
}

// The send half is shut so the client sees the reply end, then incoming bytes are read and thrown
// away. The loop stops on any read error, including the client's own close, on the single deadline
// set once for the whole drain, or after kLingerBytes.
asio::awaitable<void> lingering_close(beast::tcp_stream& stream) {
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.expires_after(kLingerTime);
  char sink[16 * 1024];
  std::size_t drained = 0;
  while (drained < kLingerBytes) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(sink), kAwait);
    if (ec) break;
    drained += n;
  }
  stream.close();
}

// An answer given before the body was read in full; the connection closes.
asio::awaitable<void> reject_and_close(beast::tcp_stream& stream, const Request& request, Response response,
                                       unsigned version, const RequestService& service) {
  // The reply is finished here because callers return straight after; keep-alive is passed as
  // false since the unread body makes the connection unusable for another request.
  service.finish(request, response);
  const bool written = co_await write_response(stream, request, std::move(response), version, false, service);
  // The drain runs only if the whole answer went out; otherwise the coroutine simply returns.
  if (written) co_await lingering_close(stream);
}

// Beast encodes HTTP/1.1 as 11, so the check covers HTTP/1.1 and later. The whole Expect value
// must equal "100-continue", ignoring case.
bool expects_continue(const Request& request, unsigned version) {
  const auto expect = request.headers.get("expect");
  return version >= 11 && expect && iequals(*expect, "100-continue");
}

}  // namespace

// The peer address is read once from the socket before the socket moves into the stream.
asio::awaitable<void> run_http_session(tcp::socket socket, std::shared_ptr<RequestService> service) {
  const PeerAddress peer = peer_of(socket);
  beast::tcp_stream stream(std::move(socket));
  // One buffer serves all requests, so bytes read past the end of one request stay there for the
  // next.
  beast::flat_buffer buffer;

  for (;;) {
    http::request_parser<http::empty_body> header_parser;
    header_parser.body_limit(boost::none);  // the length is judged below, once the route is known
    stream.expires_after(kReadTimeout);
    // A timeout, a close by the client or a malformed header all end the loop through the shutdown
    // at the bottom.
    auto [header_error, header_size] = co_await http::async_read_header(stream, buffer, header_parser, kAwait);
    if (header_error) break;

    const unsigned version = header_parser.get().version();
    Request request = to_request(header_parser.get(), peer);
    // The route is chosen from the header alone, so the checks below can refuse before the body is
    // read.
    const auto dispatch = service->dispatch(request);
    const BodyKind body_kind = RequestService::body_kind(dispatch);

    // The content type of a JSON route is judged before its body is read.
    if ((body_kind == BodyKind::JsonRecord || body_kind == BodyKind::JsonValue) &&
        !json::is_json_content_type(request.headers.get("content-type"))) {
      // The session ends after a rejection because the unread body would otherwise be parsed as
      // the next request.
      co_await reject_and_close(stream, request, rejection_response(json::content_type_rejection()), version, *service);
      co_return;
    }

    // A route may refuse from the header alone, before its body is buffered.
    if (auto refusal = service->check_before_body(dispatch, request)) {
      co_await reject_and_close(stream, request, std::move(*refusal), version, *service);
      co_return;
    }

    // Every body is read within the route's limit, also where the answer ignores it.
    const std::size_t body_limit = RequestService::body_limit(dispatch);
    // The body parser takes over the header already parsed and goes on from the body.
    http::request_parser<http::string_body> parser(std::move(header_parser));
    parser.body_limit(body_limit);
    // A declared length over the limit is refused unread: with a 1 MiB limit, Content-Length 2 MiB
    // is refused at once. A body sent without a length is caught by the parser's `body_limit`
    // error below.
    if (const auto length = parser.content_length(); length && *length > body_limit) {
      co_await reject_and_close(stream, request, rejection_response(json::too_large_rejection()), version, *service);
      co_return;
    }
    // The parser is already done when the request has no body, for example a GET without a length,
    // and nothing more is read.
    if (!parser.is_done()) {
      // 100 Continue is sent only after every check above has passed, so the client sends the body
      // only when it will be read.
      if (expects_continue(request, version)) {
        http::response<http::empty_body> go_on{http::status::continue_, version};
        const bool sent = co_await write_message(stream, go_on);
        if (!sent) break;
      }
      beast::error_code ec;
      while (!ec && !parser.is_done()) {
        stream.expires_after(kReadTimeout);
        // Each read gets its own deadline, so a slow but steady upload is not cut off.
        std::tie(ec, std::ignore) = co_await http::async_read_some(stream, buffer, parser, kAwait);
      }
      if (ec) {
        // Going over the limit maps to the too-large rejection; any other failure, such as a
        // timeout or reset, maps to a transport rejection carrying the error text.
        const auto rejection =
            ec == http::error::body_limit ? json::too_large_rejection() : json::transport_rejection(ec.message());
        co_await reject_and_close(stream, request, rejection_response(rejection), version, *service);
        co_return;
      }
    }
    // Only the body is moved out; the parser still holds the header for the keep-alive and upgrade
    // checks below.
    request.body = std::move(parser.get().body());

    const bool keep_alive = parser.get().keep_alive();
    // An upgrade is honoured only on a handler route marked websocket; elsewhere an upgrade
    // request is answered like any other.
    if (dispatch.kind == RequestService::Dispatch::Kind::Handler && dispatch.route->websocket &&
        beast::websocket::is_upgrade(parser.get())) {
      auto permission = check_websocket_upgrade(request, service->state());
      if (permission) {
        // The stream and the parsed request move into the relay, and the session ends when the
        // relay returns.
        co_await relay_live_updates(std::move(stream), parser.release(), service->state().live_updates,
                                    std::move(permission).value());
        co_return;
      }
      Response refusal = std::move(permission).error();
      service->finish(request, refusal);
      // A refused upgrade is an ordinary reply, so a kept-alive connection goes on to its next
      // request.
      const bool written = co_await write_response(stream, request, std::move(refusal), version, keep_alive, *service);
      if (!written || !keep_alive) break;
      continue;
    }

    // Every other request is answered here, finished, and written with the client's keep-alive
    // choice.
    Response response = co_await service->respond(dispatch, request);
    service->finish(request, response);
    const bool written = co_await write_response(stream, request, std::move(response), version, keep_alive, *service);
    if (!written || !keep_alive) break;
  }

  beast::error_code ignored;
  // A send shutdown before the close lets the client read the end of the last reply.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.close();
}

}  // namespace brasvel::server
