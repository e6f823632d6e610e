/*
 * Runs the program's request service and serving loop on a system-chosen loopback port, with
 * blocking HTTP and WebSocket clients for tests. Each client owns a private io_context and drives
 * every asynchronous Beast operation through complete(), so a call returns once the operation
 * finishes or its deadline passes. TestHost builds an ApiState over a SQLite file in a TempDir,
 * spawns serve() on a strand and runs the context on its own threads; destruction closes the
 * acceptor, waits for serve() and joins threads and pools.
 */
#include "support/test_host.h"

#include <sqlite3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/routes.h"
#include "http/embedded_files.h"
#include "http/connection_threads.h"
#include "http/listener.h"
#include "http/request_service.h"
#include "server/blocking.h"
#include "server/live_updates.h"
#include "server/notify.h"
#include "server/read_turns.h"
#include "server/shared_reads.h"
#include "server/sessions.h"
#include "server/lockout_book.h"
#include "store/database.h"
#include "store/read_connections.h"
#include "support/temp_dir.h"

namespace brasvel::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beast_http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::seconds kDeadline = kClientDeadline;

bool has_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (server::iequals(key, name)) return true;
  }
  return false;
}

// Starts one operation of a client (`start` receives its completion
// handler) and runs the client's private io_context until it completes;
// timers of the WebSocket layer may stay pending meanwhile.
template <class Start>
beast::error_code complete(asio::io_context& ioc, Start start) {
  beast::error_code error;
  bool done = false;
  start([&](beast::error_code ec, auto&&...) {
    error = ec;
    done = true;
  });
  // restart() is needed because an earlier run that ran out of work leaves the context stopped,
  // and a stopped context returns at once.
  ioc.restart();
  // run_one handles one completion at a time, and the loop ends as soon as this operation's
  // handler has run, so a pending WebSocket timer cannot keep the call blocked.
  while (!done && ioc.run_one() > 0) {
  }
  return error;
}

// Connections come from `source`, a loopback address standing for a device
// (127.0.0.1 is the host's own machine).
void bind_source(tcp::socket& socket, const std::string& source) {
  beast::error_code ignored;
  socket.open(tcp::v4(), ignored);
  // Binding to port 0 of `source` lets the system pick the local port while the server sees
  // `source` as the peer; failures here are ignored.
  socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), ignored);
}

}  // namespace

std::pair<std::string, std::string> bearer(std::string_view token) {
  return {"authorization", "Bearer " + std::string(token)};
}

std::optional<std::string> HttpReply::header(std::string_view name) const {
  if (auto value = headers.get(name)) return std::string(*value);
  return std::nullopt;
}

// ---------------------------------------------------------------------------

struct HttpConnection::Impl {
  asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  std::string host;
};

HttpConnection::HttpConnection(std::uint16_t port, const std::string& source) : impl_(std::make_unique<Impl>()) {
  impl_->host = "127.0.0.1:" + std::to_string(port);
  impl_->stream.expires_after(kDeadline);
  // The socket is opened and bound before async_connect so the connection leaves from `source`;
  // the connect result is discarded, so a failed connection shows up as replies with status 0.
  bind_source(impl_->stream.socket(), source);
  (void)complete(impl_->ioc, [&](auto handler) {
    impl_->stream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), handler);
  });
}

HttpConnection::~HttpConnection() {
  beast::error_code ignored;
  impl_->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  impl_->stream.close();
}

HttpReply HttpConnection::request(const HttpCall& call) {
  beast_http::request<beast_http::string_body> message;
  message.method_string(call.method);
  message.target(call.target);
  message.version(11);
  // A caller's own Host suppresses the default; insert() appends, so a name the caller lists twice
  // is sent twice.
  if (!has_header(call.headers, "host")) message.set(beast_http::field::host, impl_->host);
  for (const auto& [name, value] : call.headers) message.insert(name, value);
  message.body() = call.body;
  // Content-Length is added unless the caller framed the body: for a non-empty body, or for POST,
  // PUT and PATCH even when empty, so a bodiless POST sends Content-Length: 0 while a bodiless GET
  // sends none.
  if (!has_header(call.headers, "content-length") && !has_header(call.headers, "transfer-encoding") &&
      (!call.body.empty() || call.method == "POST" || call.method == "PUT" || call.method == "PATCH")) {
    message.content_length(call.body.size());
  }
  impl_->stream.expires_after(call.deadline);
  (void)complete(impl_->ioc, [&](auto handler) { beast_http::async_write(impl_->stream, message, handler); });
  // A write cut short by an early answer still leaves the answer to read.
  return read_reply(call.method == "HEAD", call.deadline);
}

bool HttpConnection::send_raw(std::string_view bytes) {
  impl_->stream.expires_after(kDeadline);
  const auto error = complete(impl_->ioc, [&](auto handler) {
    asio::async_write(impl_->stream, asio::buffer(bytes.data(), bytes.size()), handler);
  });
  return !error;
}

HttpReply HttpConnection::read_reply(bool head, std::chrono::seconds deadline) {
  beast_http::response_parser<beast_http::string_body> parser;
  // Removes the parser's default body limit so replies of many megabytes are read whole.
  parser.body_limit(boost::none);
  // A HEAD answer carries Content-Length without a body; skip tells the parser not to wait for
  // one.
  parser.skip(head);
  impl_->stream.expires_after(deadline);
  const auto error = complete(
      impl_->ioc, [&](auto handler) { beast_http::async_read(impl_->stream, impl_->buffer, parser, handler); });
  HttpReply reply;
  // On a read error or timeout the reply keeps status 0 and empty fields.
  if (error) return reply;
  auto message = parser.release();
  reply.status = message.result_int();
  for (const auto& field : message) reply.headers.add(std::string(field.name_string()), std::string(field.value()));
  reply.body = std::move(message.body());
  return reply;
}

bool HttpConnection::server_closed() {
  // Unread buffered bytes mean the next read would not find the end, so the answer is false
  // without touching the socket.
  if (impl_->buffer.size() > 0) return false;
  char byte = 0;
  impl_->stream.expires_after(kDeadline);
  const auto error =
      complete(impl_->ioc, [&](auto handler) { impl_->stream.async_read_some(asio::buffer(&byte, 1), handler); });
  // Only end-of-stream or a reset counts as closed; a byte of data or an expired deadline gives
  // false.
  return error == asio::error::eof || error == asio::error::connection_reset;
}

// ---------------------------------------------------------------------------

struct TestWebSocket::Impl {
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast_http::response<beast_http::string_body> handshake;
  beast::flat_buffer buffer;
  bool open = false;
  int close_code = 0;
};

TestWebSocket::TestWebSocket(std::uint16_t port, HeaderList headers, std::string target, const std::string& source)
    : impl_(std::make_unique<Impl>()) {
  auto& ws = impl_->ws;
  beast::get_lowest_layer(ws).expires_after(kDeadline);
  bind_source(beast::get_lowest_layer(ws).socket(), source);
  auto error = complete(impl_->ioc, [&](auto handler) {
    beast::get_lowest_layer(ws).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), handler);
  });
  if (error) return;
  // The WebSocket stream's own timeouts replace the TCP stream's timer, which must be off while
  // they are in use.
  beast::get_lowest_layer(ws).expires_never();
  // Handshake and idle timeouts both equal kDeadline and keep-alive pings are off, so a silent
  // server ends read_text after the deadline.
  websocket::stream_base::timeout timeouts{kDeadline, kDeadline, false};
  ws.set_option(timeouts);
  // The header list is captured by copy for the handshake; set() replaces a field of the same
  // name, so given headers override defaults and, for a repeated name, the last wins.
  ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    for (const auto& [name, value] : headers) request.set(name, value);
  }));
  error = complete(impl_->ioc, [&](auto handler) {
    ws.async_handshake(impl_->handshake, "127.0.0.1:" + std::to_string(port), target, handler);
  });
  // A refused upgrade still fills `handshake`, so handshake_status() reports the server's answer
  // while is_open() stays false.
  impl_->open = !error;
}

TestWebSocket::~TestWebSocket() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

int TestWebSocket::handshake_status() const { return impl_->handshake.result_int(); }

bool TestWebSocket::is_open() const { return impl_->open; }

namespace {

bool write_frame(asio::io_context& ioc, websocket::stream<beast::tcp_stream>& ws, std::string_view bytes, bool text) {
  ws.text(text);
  return !complete(ioc, [&](auto handler) { ws.async_write(asio::buffer(bytes.data(), bytes.size()), handler); });
}

}  // namespace

bool TestWebSocket::send_text(std::string_view text) {
  // Sends nothing once the stream is closed or never opened.
  return impl_->open && write_frame(impl_->ioc, impl_->ws, text, true);
}

bool TestWebSocket::send_binary(std::string_view bytes) {
  return impl_->open && write_frame(impl_->ioc, impl_->ws, bytes, false);
}

std::optional<std::string> TestWebSocket::read_text() {
  // Binary messages are read and dropped; the loop continues until a text message arrives or a
  // read fails.
  while (impl_->open) {
    // Clearing first keeps each returned message apart from the previous one, since async_read
    // appends to the buffer.
    impl_->buffer.clear();
    const auto error = complete(impl_->ioc, [&](auto handler) { impl_->ws.async_read(impl_->buffer, handler); });
    if (error) {
      impl_->open = false;
      // After any failed read the client counts as closed; reason() holds the code of a close
      // frame the server sent and stays 0 otherwise, such as on a timeout.
      impl_->close_code = impl_->ws.reason().code;
      break;
    }
    if (impl_->ws.got_text()) return beast::buffers_to_string(impl_->buffer.data());
  }
  return std::nullopt;
}

int TestWebSocket::close_code() const { return impl_->close_code; }

void TestWebSocket::close() {
  if (!impl_->open) return;
  (void)complete(impl_->ioc, [&](auto handler) { impl_->ws.async_close(websocket::close_code::normal, handler); });
  // Marked closed even when the close handshake failed, so later sends return false.
  impl_->open = false;
}

// ---------------------------------------------------------------------------

struct TestHost::Impl {
  // Declared first, so it is destroyed last, after the database and everything else that uses
  // files inside it.
  TempDir folder;
  std::filesystem::path dist;
  std::filesystem::path index;
  std::shared_ptr<server::BlockingPool> pool = std::make_shared<server::BlockingPool>(2);
  std::shared_ptr<server::BlockingPool> read_pool = std::make_shared<server::BlockingPool>(2);
  std::optional<server::ApiState> state;
  std::shared_ptr<http::RequestService> service;
  asio::io_context ioc;
  // serve() runs on this strand, and the destructor posts the acceptor's close to it so the close
  // never runs alongside an accept.
  asio::strand<asio::io_context::executor_type> serve_strand = asio::make_strand(ioc);
  std::optional<tcp::acceptor> acceptor;
  std::promise<Result<void>> served;
  std::vector<std::thread> threads;
  std::optional<http::ConnectionThreads> connections;
  std::uint16_t port = 0;
};

namespace {

store::Connection open_test_database(const std::filesystem::path& path) {
  // Read-write and create, URI file names, and NOMUTEX so SQLite does not serialize calls on the
  // connection itself.
  auto connection =
      store::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  // Throws because no test can run on a host without a database.
  if (!connection) throw std::runtime_error("cannot open the test database: " + connection.error().message);
  return std::move(connection).value();
}

}  // namespace

TestHost::TestHost(TestHostOptions options) : impl_(std::make_unique<Impl>()) {
  auto& d = *impl_;
  d.dist = d.folder / "dist";
  std::filesystem::create_directories(d.dist);
  d.index = d.dist / "index.html";
  std::ofstream(d.index) << "<!doctype html><title>Velmor POS</title>";

  auto dist = std::make_shared<const std::filesystem::path>(d.dist);
  d.state.emplace(server::ApiState{
      store::DbHandle(options.open_database ? options.open_database(d.folder / "test.db")
                                            : open_test_database(d.folder / "test.db")),
      std::make_shared<server::LiveUpdates>(),
      std::make_shared<server::SessionMap>(),
      dist,
      std::make_shared<server::FailedLogins>(),
      std::make_shared<server::Notify>(),
      d.pool,
  });

  // Long reads on connections of their own, as the program has them, over a
  // database in WAL mode.
  d.state->reads = store::ReadConnections::beside(d.state->db, d.folder / "test.db");
  d.state->read_pool = d.read_pool;
  d.state->read_turns = std::make_shared<server::ReadTurns>(d.read_pool->threads());
  d.state->shared_reads = std::make_shared<server::SharedReads>();

  // With a built-in front end the state names no folder and reads files from the set instead; with
  // built_in_policy_only the folder stays.
  if (options.built_in_front_end != nullptr && !options.built_in_policy_only) {
    d.state->dist_dir = nullptr;
    d.state->built_in_file = http::built_in_file_reader(*options.built_in_front_end);
  }
  // Runs after every default is in place and before make_request_service copies the state, so its
  // changes reach the handlers.
  if (options.prepare_state) options.prepare_state(*d.state);

  auto routes = app::pos_routes();
  for (auto& route : options.extra_routes) routes.push_back(std::move(route));
  // A built-in front end is served unless it only gives the folder's HTML
  // its policy.
  const bool serve_folder = options.built_in_front_end == nullptr || options.built_in_policy_only;
  // The service gets no folder when the built-in set is served, matching the nulled dist_dir
  // above.
  d.service = http::make_request_service(*d.state, std::move(routes), serve_folder ? dist : nullptr, d.index,
                                         options.transport, options.built_in_front_end);

  // Port 0 asks the system for a free port; the actual one is read back next.
  d.acceptor.emplace(d.ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  d.port = d.acceptor->local_endpoint().port();
  http::ConnectionExecutors connection_executors;
  if (options.connection_threads > 0) {
    d.connections.emplace(options.connection_threads);
    connection_executors = d.connections->executors();
  }
  // The serving loop and the final close of the acceptor share a strand.
  asio::co_spawn(d.serve_strand, http::serve(*d.acceptor, d.service, std::move(connection_executors)),
                 [&d](std::exception_ptr error, Result<void> result) {
                   // An escaping exception becomes a failed result, so the promise is set on every
                   // path and the destructor's wait returns.
                   if (error) result = fail(Error{"serve threw"});
                   d.served.set_value(std::move(result));
                 });
  // At least one thread runs the context even when io_threads is 0; the threads capture Impl by
  // reference and are joined in the destructor.
  for (std::size_t i = 0; i < std::max<std::size_t>(1, options.io_threads); ++i) {
    d.threads.emplace_back([&d] { d.ioc.run(); });
  }
}

TestHost::~TestHost() {
  auto& d = *impl_;
  // Closing the acceptor makes serve()'s pending accept fail, which ends the loop; posting to the
  // strand keeps the close from racing it.
  asio::post(d.serve_strand, [&d] {
    beast::error_code ignored;
    d.acceptor->close(ignored);
  });
  (void)d.served.get_future().get();
  // stop() makes run() return even while connections are still open, so the joins below finish.
  d.ioc.stop();
  for (auto& thread : d.threads) thread.join();
  if (d.connections) d.connections->stop();
  d.pool->join();
  d.read_pool->join();
}

std::uint16_t TestHost::port() const { return impl_->port; }
server::ApiState& TestHost::state() { return *impl_->state; }
const std::filesystem::path& TestHost::dist_dir() const { return impl_->dist; }
const std::filesystem::path& TestHost::index_html() const { return impl_->index; }

std::string TestHost::add_session(std::string user_id, std::string role, std::chrono::seconds age) {
  std::string token = server::new_session_token();
  const auto now = std::chrono::steady_clock::now();
  // The session's creation time is now minus `age`, so age 3600 s makes it look an hour old to
  // checks that measure from now.
  server::add_session(*impl_->state->sessions, token, server::StaffSession{std::move(user_id), std::move(role), now - age},
                      now);
  return token;
}

HttpReply TestHost::request(const HttpCall& call) {
  // A fresh connection per call, closed when it goes out of scope on return.
  HttpConnection connection(impl_->port);
  return connection.request(call);
}

HttpReply TestHost::get(std::string target, HeaderList headers) {
  return request(HttpCall{"GET", std::move(target), std::move(headers), {}});
}

HttpReply TestHost::post_json(std::string target, std::string body, HeaderList headers) {
  // Appended after the caller's headers; a caller's own content-type is sent as well.
  headers.emplace_back("content-type", "application/json");
  return request(HttpCall{"POST", std::move(target), std::move(headers), std::move(body)});
}

}  // namespace brasvel::testing
