#include "http/http_session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "common/json_body.h"
#include "http/client_watch.h"
#include "http/file_stream_body.h"
#include "http/peer_address.h"
#include "http/request_head.h"
#include "http/request_service.h"
#include "http/websocket_route.h"
#include "http/websocket_session.h"

namespace brasvel::http {

using server::iequals;
using server::PeerAddress;
using server::Request;
using server::Response;

namespace beast = boost::beast;
namespace beast_http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Results of co_await are stored before they are tested: g++ 12 miscompiles
// `if (co_await ...)`.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// The first read of a request, and the room kept for reading a body (reads
// of a few hundred bytes would cost far more than the bytes).
constexpr std::size_t kFirstRead = 4096;
constexpr std::size_t kBodyRead = 64 * 1024;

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

template <class Message>
void copy_headers(const Response& response, Message& message) {
  for (const auto& [name, value] : response.headers.fields()) message.insert(name, value);
}

// A time limit for reading a request or writing an answer. Unlike the
// stream's own expiry, which closes the socket, it only cancels the pending
// operation, so that 408 can still be answered. A timer that ticks while a
// limit runs checks it: starting and stopping a limit touch no timer, so a
// request costs no timer operation (each of which would wake a thread).
class Deadline {
 public:
  Deadline(beast::tcp_stream& stream, const TransportLimits& limits)
      : state_(std::make_shared<State>(stream, tick_of(limits))) {}
  ~Deadline() {
    state_->stream = nullptr;
    state_->timer.cancel();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  void start(std::chrono::milliseconds limit) {
    state_->deadline = std::chrono::steady_clock::now() + limit;
    state_->active = true;
    state_->expired = false;
    if (!state_->ticking) tick(state_);
  }
  void stop() { state_->active = false; }

  // Turns the cancelled read of an expired limit into a time-out.
  beast::error_code outcome(beast::error_code ec) const {
    if (ec && state_->expired) return beast::error::timeout;
    return ec;
  }

 private:
  struct State {
    State(beast::tcp_stream& s, std::chrono::milliseconds t) : stream(&s), timer(s.get_executor()), period(t) {}
    beast::tcp_stream* stream;  // none once the session is gone
    asio::steady_timer timer;
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point deadline;
    bool active = false;
    bool expired = false;
    bool ticking = false;
  };

  static std::chrono::milliseconds tick_of(const TransportLimits& limits) {
    const auto shortest = std::min({limits.idle, limits.header, limits.body_base});
    return std::clamp(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  }

  static void tick(const std::shared_ptr<State>& state) {
    state->ticking = true;
    state->timer.expires_after(state->period);
    state->timer.async_wait([state](const beast::error_code& ec) {
      state->ticking = false;
      if (ec || state->stream == nullptr || !state->active) return;
      if (std::chrono::steady_clock::now() >= state->deadline) {
        state->expired = true;
        state->active = false;
        beast::error_code ignored;
        state->stream->socket().cancel(ignored);
        return;
      }
      tick(state);
    });
  }

  std::shared_ptr<State> state_;
};

template <bool isRequest, class Body>
asio::awaitable<bool> write_message(beast::tcp_stream& stream, Deadline& deadline,
                                    beast_http::message<isRequest, Body>& message, std::chrono::milliseconds timeout) {
  beast_http::serializer<isRequest, Body> serializer(message);
  while (!serializer.is_done()) {
    deadline.start(timeout);
    auto [ec, n] = co_await beast_http::async_write_some(stream, serializer, kAwait);
    deadline.stop();
    if (ec) co_return false;
  }
  co_return true;
}

// Writes `response` (its file streamed from disk); a HEAD request gets the
// same status and headers without the body.
asio::awaitable<bool> write_response(beast::tcp_stream& stream, Deadline& deadline, const Request& request,
                                     Response response,
                                     unsigned version, bool keep_alive, const RequestService& service) {
  const auto timeout = service.limits().write;
  const bool head = request.method == "HEAD";
  const auto status = static_cast<beast_http::status>(response.status);
  if (response.file) {
    FileStreamBody::value_type file;
    beast::error_code ec;
    file.file.open(response.file->c_str(), beast::file_mode::scan, ec);
    if (!ec) file.size = file.file.size(ec);
    if (!ec) {
      const std::uint64_t size = file.size;
      if (head) {
        beast_http::response<beast_http::empty_body> message{status, version};
        copy_headers(response, message);
        message.content_length(size);
        message.keep_alive(keep_alive);
        co_return co_await write_message(stream, deadline, message, timeout);
      }
      beast_http::response<FileStreamBody> message{status, version};
      copy_headers(response, message);
      message.body() = std::move(file);
      message.content_length(size);
      message.keep_alive(keep_alive);
      co_return co_await write_message(stream, deadline, message, timeout);
    }
    // Gone since it was found: the not-found page instead.
    response = service.not_found(request);
    service.finish(request, response);
  }
  // A 304 carries no body, and no length other than the one a 200 would have.
  const bool bodiless = response.status == 304;
  if (head || bodiless) {
    beast_http::response<beast_http::empty_body> message{static_cast<beast_http::status>(response.status), version};
    copy_headers(response, message);
    if (!bodiless) message.content_length(response.body_bytes().size());
    message.keep_alive(keep_alive);
    co_return co_await write_message(stream, deadline, message, timeout);
  }
  if (response.shared_body) {
    // Sent from the shared bytes, which `response` keeps alive meanwhile.
    const std::string_view bytes = *response.shared_body;
    beast_http::response<beast_http::span_body<const char>> message{static_cast<beast_http::status>(response.status),
                                                                    version};
    copy_headers(response, message);
    message.body() = beast::span<const char>(bytes.data(), bytes.size());
    message.content_length(bytes.size());
    message.keep_alive(keep_alive);
    co_return co_await write_message(stream, deadline, message, timeout);
  }
  beast_http::response<beast_http::string_body> message{static_cast<beast_http::status>(response.status), version};
  copy_headers(response, message);
  message.body() = std::move(response.body);
  message.content_length(message.body().size());
  message.keep_alive(keep_alive);
  co_return co_await write_message(stream, deadline, message, timeout);
}

// Where a lingering connection's dropped bytes go: one buffer for each io
// thread, filled by non-blocking reads made on that thread, so a connection
// that lingers holds none of its own.
asio::mutable_buffer drain_space() {
  thread_local std::unique_ptr<char[]> space;
  if (!space) space = std::make_unique_for_overwrite<char[]>(kBodyRead);
  return asio::buffer(space.get(), kBodyRead);
}

// After an early answer (the body left unread): the answer is the last the
// client gets, and what it still sends is dropped, within the limits'
// linger bounds, so that the answer is not lost to a connection reset.
asio::awaitable<void> lingering_close(beast::tcp_stream& stream, Deadline& deadline, const TransportLimits& limits) {
  auto& socket = stream.socket();
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  socket.non_blocking(true, ec);
  std::size_t drained = 0;
  deadline.start(limits.linger);
  while (!ec && drained < limits.linger_bytes) {
    std::tie(ec) = co_await socket.async_wait(tcp::socket::wait_read, kAwait);
    while (!ec && drained < limits.linger_bytes) drained += socket.read_some(drain_space(), ec);
    if (ec == asio::error::would_block) ec = {};
  }
  deadline.stop();
  stream.close();
}

// An answer given before the body was read in full; the connection closes.
asio::awaitable<void> reject_and_close(beast::tcp_stream& stream, Deadline& deadline, const Request& request,
                                       Response response,
                                       unsigned version, const RequestService& service) {
  service.finish(request, response);
  const bool written =
      co_await write_response(stream, deadline, request, std::move(response), version, false, service);
  if (written) co_await lingering_close(stream, deadline, service.limits());
}

bool expects_continue(const Request& request, unsigned version) {
  const auto expect = request.headers.get("expect");
  return version >= 11 && expect && iequals(*expect, "100-continue");
}

// An answer to a request that cannot be served as sent; the connection
// then closes.
asio::awaitable<void> refuse_and_close(beast::tcp_stream& stream, Deadline& deadline, beast_http::status status,
                                       const TransportLimits& limits) {
  beast_http::response<beast_http::string_body> message{status, 11};
  message.set(beast_http::field::content_type, "text/plain; charset=utf-8");
  message.body() = std::string(beast_http::obsolete_reason(status));
  message.prepare_payload();
  message.keep_alive(false);
  const bool written = co_await write_message(stream, deadline, message, limits.write);
  if (written) co_await lingering_close(stream, deadline, limits);
}

// Waits (at most the idle time) for the next request to begin, then reads
// its header (at most the header time).
asio::awaitable<beast::error_code> read_request_header(beast::tcp_stream& stream, Deadline& deadline,
                                                       beast::flat_buffer& buffer,
                                                       HeadParser& parser,
                                                       const TransportLimits& limits) {
  if (buffer.size() == 0) {
    deadline.start(limits.idle);
    auto [ec, n] = co_await stream.async_read_some(buffer.prepare(kFirstRead), kAwait);
    deadline.stop();
    ec = deadline.outcome(ec);
    // A connection left idle closes without an answer.
    if (ec) co_return ec == beast::error::timeout ? beast::error_code(beast_http::error::end_of_stream) : ec;
    buffer.commit(n);
  }
  deadline.start(limits.header);
  auto [ec, n] = co_await beast_http::async_read_header(stream, buffer, parser, kAwait);
  deadline.stop();
  co_return deadline.outcome(ec);
}

// The time a body of `length` bytes may take to arrive.
std::chrono::milliseconds body_time(std::uint64_t length, const TransportLimits& limits) {
  const std::uint64_t rate = std::max<std::size_t>(limits.body_bytes_per_second, 1);
  return limits.body_base + std::chrono::milliseconds(length * 1000 / rate);
}

// Before an early answer: what was read and kept is given back, so that a
// connection lingering after it holds no storage of its own.
void let_go(beast::flat_buffer& buffer, std::string* body = nullptr) {
  buffer.clear();
  buffer.shrink_to_fit();
  if (body != nullptr) std::string().swap(*body);
}

// How reading a body ended.
enum class BodyOutcome { Complete, TooLarge, TimedOut, HeadersTooLarge, Failed };

// Reads the rest of the body within its time (from its length, or from the
// route's limit for a chunked body); `failure` describes a transport failure.
asio::awaitable<BodyOutcome> read_body(beast::tcp_stream& stream, Deadline& deadline, beast::flat_buffer& buffer,
                                       beast_http::request_parser<beast_http::string_body>& parser,
                                       std::size_t body_limit, const TransportLimits& limits, std::string& failure) {
  const auto length = parser.content_length();
  deadline.start(body_time(length ? *length : body_limit, limits));
  buffer.reserve(kBodyRead);
  beast::error_code ec;
  while (!ec && !parser.is_done()) {
    std::tie(ec, std::ignore) = co_await beast_http::async_read_some(stream, buffer, parser, kAwait);
  }
  deadline.stop();
  ec = deadline.outcome(ec);
  if (buffer.size() == 0) buffer.shrink_to_fit();
  if (ec == beast_http::error::buffer_overflow || ec == beast_http::error::header_limit) {
    co_return BodyOutcome::HeadersTooLarge;
  }
  if (!ec) co_return BodyOutcome::Complete;
  if (ec == beast_http::error::body_limit) co_return BodyOutcome::TooLarge;
  if (ec == beast::error::timeout) co_return BodyOutcome::TimedOut;
  failure = ec.message();
  co_return BodyOutcome::Failed;
}

// Serves requests until the connection ends; `handed_over` is set when the
// stream went to a WebSocket session.
asio::awaitable<void> serve_connection(beast::tcp_stream& stream, const PeerAddress& peer,
                                       const std::shared_ptr<RequestService>& service, bool& handed_over);

}  // namespace

asio::awaitable<void> run_http_session(tcp::socket socket, std::shared_ptr<RequestService> service) {
  const PeerAddress peer = peer_of(socket);
  beast::tcp_stream stream(std::move(socket));
  // Nothing thrown in the session (e.g. out of memory) may leave it: the
  // connection ends.
  bool handed_over = false;
  try {
    co_await serve_connection(stream, peer, service, handed_over);
  } catch (const std::exception&) {
  }
  if (handed_over) co_return;
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.close();
}

namespace {

asio::awaitable<void> serve_connection(beast::tcp_stream& stream, const PeerAddress& peer,
                                       const std::shared_ptr<RequestService>& service, bool& handed_over) {
  const TransportLimits& limits = service->limits();
  beast::flat_buffer buffer(kBufferLimit);
  Deadline deadline(stream, limits);

  for (;;) {
    HeadParser header_parser;
    prepare_head_parser(header_parser);
    const auto header_error = co_await read_request_header(stream, deadline, buffer, header_parser, limits);
    if (header_error) {
      if (const auto status = head_failure_status(header_error)) {
        let_go(buffer);
        co_await refuse_and_close(stream, deadline, *status, limits);
      }
      co_return;
    }

    const unsigned version = header_parser.get().version();
    Request request;
    HeadVerdict head = judge_request_head(*service, header_parser, peer, request);
    if (head.kind != HeadVerdict::Kind::ReadBody) let_go(buffer);
    switch (head.kind) {
      case HeadVerdict::Kind::Refuse:
        co_await refuse_and_close(stream, deadline, head.status, limits);
        co_return;
      case HeadVerdict::Kind::Reject:
        co_await reject_and_close(stream, deadline, request, std::move(head.response), version, *service);
        co_return;
      case HeadVerdict::Kind::ReadBody: break;
    }
    const auto& dispatch = head.dispatch;
    const std::size_t body_limit = head.body_limit;
    beast_http::request_parser<beast_http::string_body> parser(std::move(header_parser));
    parser.body_limit(body_limit);
    if (!parser.is_done()) {
      if (expects_continue(request, version)) {
        beast_http::response<beast_http::empty_body> go_on{beast_http::status::continue_, version};
        const bool sent = co_await write_message(stream, deadline, go_on, limits.write);
        if (!sent) break;
      }
      std::string failure;
      const BodyOutcome outcome = co_await read_body(stream, deadline, buffer, parser, body_limit, limits, failure);
      if (outcome != BodyOutcome::Complete) let_go(buffer, &parser.get().body());
      switch (outcome) {
        case BodyOutcome::Complete: break;
        case BodyOutcome::TimedOut:
          co_await refuse_and_close(stream, deadline, beast_http::status::request_timeout, limits);
          co_return;
        case BodyOutcome::HeadersTooLarge:
          co_await refuse_and_close(stream, deadline, beast_http::status::request_header_fields_too_large, limits);
          co_return;
        case BodyOutcome::TooLarge:
        case BodyOutcome::Failed: {
          std::optional<std::uint64_t> declared;
          if (const auto length = parser.content_length()) declared = *length;
          Response refusal = outcome == BodyOutcome::TooLarge ? RequestService::too_large(dispatch, declared)
                                                              : rejection_response(json::transport_rejection(failure));
          co_await reject_and_close(stream, deadline, request, std::move(refusal), version, *service);
          co_return;
        }
      }
    }
    request.body = std::move(parser.get().body());

    const bool keep_alive = parser.get().keep_alive();
    if (dispatch.kind == RequestService::Dispatch::Kind::Handler && dispatch.route->websocket &&
        beast::websocket::is_upgrade(parser.get())) {
      auto permission = check_websocket_upgrade(request, service->state());
      // Counted for as long as the relay runs.
      auto slot = permission ? service->websockets().claim(peer.ip, limits.websockets_per_address) : std::nullopt;
      if (slot) {
        handed_over = true;
        co_await relay_live_updates(std::move(stream), parser.release(), service->state().live_updates,
                                    std::move(permission).value(), limits.websocket_write);
        co_return;
      }
      Response refusal = permission ? Response::text(429, "Too many live connections from this device")
                                    : std::move(permission).error();
      service->finish(request, refusal);
      const bool written =
          co_await write_response(stream, deadline, request, std::move(refusal), version, keep_alive, *service);
      if (!written || !keep_alive) break;
      continue;
    }

    std::optional<ClientWatch> watch(std::in_place, stream.socket());
    request.watch_client = watch->starter();
    Response response = co_await service->respond(dispatch, request);
    watch.reset();
    service->finish(request, response);
    const bool written =
        co_await write_response(stream, deadline, request, std::move(response), version, keep_alive, *service);
    if (!written || !keep_alive) break;
  }
}

}  // namespace

}  // namespace brasvel::http
