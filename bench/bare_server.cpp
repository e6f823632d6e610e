/*
 * Runs a small HTTP/1.1 server on loopback that answers a health check and a sign-in from a SQLite
 * database. The constructor opens the database, prepares two statements, binds an acceptor to a
 * free port and starts the given number of threads on one io_context. Each accepted connection
 * runs as its own coroutine on its own strand, reading requests and writing what answer() builds.
 * answer() reaches the database only through read_revision and find_user, which share one
 * connection and take db_mutex in turn. The destructor stops the io_context and joins the threads
 * before finalizing the statements and closing the database.
 */
#include "bare_server.h"

#include <sqlite3.h>
#include <sys/random.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/json_write.h"
#include "common/time.h"

namespace brasvel::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// as_tuple makes each awaited operation yield an (error, result) pair instead of throwing, so the
// loops below test the error code themselves.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// Builds 32 lowercase hex characters from 16 random bytes, two characters per byte with the high
// nibble first, so the byte 0xa7 gives "a7".
std::string token() {
  unsigned char bytes[16];
  (void)::getrandom(bytes, sizeof bytes, 0);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace

struct BareServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;
  // Opened with SQLITE_OPEN_NOMUTEX yet shared by every io thread, so each use of it and of both
  // statements happens under db_mutex.
  sqlite3* db = nullptr;
  sqlite3_stmt* revision = nullptr;
  sqlite3_stmt* user = nullptr;
  std::mutex db_mutex;

  // Steps the prepared query once and parses its text as base 10; with no row the result is 0. The
  // reset lets the next call run the statement from the start.
  std::int64_t read_revision() {
    std::lock_guard lock(db_mutex);
    std::int64_t value = 0;
    if (sqlite3_step(revision) == SQLITE_ROW) {
      value = std::strtoll(reinterpret_cast<const char*>(sqlite3_column_text(revision, 0)), nullptr, 10);
    }
    sqlite3_reset(revision);
    return value;
  }

  std::optional<Json> find_user(const std::string& id, const std::string& pin) {
    std::lock_guard lock(db_mutex);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's strings need not outlive the
    // statement.
    sqlite3_bind_text(user, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(user, 2, pin.data(), static_cast<int>(pin.size()), SQLITE_TRANSIENT);
    std::optional<Json> out;
    if (sqlite3_step(user) == SQLITE_ROW) {
      auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(user, i))); };
      out = Json{{"id", text(0)}, {"name", text(1)}, {"role", text(2)}};
    }
    // Resetting and clearing the bindings leave the statement ready for the next caller, who takes
    // the lock after this one.
    sqlite3_reset(user);
    sqlite3_clear_bindings(user);
    return out;
  }

  http::response<http::string_body> answer(const http::request<http::string_body>& request) {
    http::response<http::string_body> response;
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    response.set(http::field::content_type, "application/json");
    response.set(http::field::vary, "origin");
    if (request.target() == "/api/health") {
      response.result(http::status::ok);
      response.body() =
          write_json(Json{{"ok", true}, {"revision", read_revision()}, {"server_time", now_rfc3339_utc()}});
    } else if (request.target() == "/api/auth" && request.method() == http::verb::post) {
      // With exceptions off, a body that is not valid JSON parses to a value that is not an
      // object, so it falls through to the 401 answer.
      const auto body = Json::parse(request.body(), nullptr, false);
      std::optional<Json> found;
      if (body.is_object() && body.contains("user_id") && body.contains("pin")) {
        found = find_user(body["user_id"].get<std::string>(), body["pin"].get<std::string>());
      }
      if (found) {
        response.result(http::status::ok);
        response.body() = write_json(Json{{"token", token()}, {"user", *found}});
      } else {
        response.result(http::status::unauthorized);
        response.body() = R"({"error":"Invalid credentials"})";
      }
    } else {
      // Other targets, and /api/auth with any method but POST, get 404 with an empty body.
      response.result(http::status::not_found);
    }
    response.prepare_payload();
    return response;
  }

  // The buffer lives across requests because it may hold bytes read past the current request on a
  // keep-alive connection.
  asio::awaitable<void> session(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      auto [read_error, n] = co_await http::async_read(stream, buffer, request, kAwait);
      if (read_error) break;
      auto response = answer(request);
      auto [write_error, m] = co_await http::async_write(stream, response, kAwait);
      if (write_error || !request.keep_alive()) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      // A strand per connection keeps one connection's handlers from running at the same time when
      // several threads run io.
      auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io), kAwait);
      // Any accept error, including cancellation once io stops, ends the loop.
      if (ec) co_return;
      auto executor = socket.get_executor();
      asio::co_spawn(executor, session(std::move(socket)), asio::detached);
    }
  }
};

BareServer::BareServer(const std::filesystem::path& database, std::size_t threads) : impl_(std::make_unique<Impl>()) {
  auto& d = *impl_;
  if (sqlite3_open_v2(database.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open the bare server's database");
  }
  sqlite3_exec(d.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000;", nullptr, nullptr,
               nullptr);
  sqlite3_prepare_v2(d.db, "SELECT value FROM app_meta WHERE key = 'revision'", -1, &d.revision, nullptr);
  sqlite3_prepare_v2(d.db, "SELECT id, name, role FROM users WHERE id = ?1 AND pin = ?2", -1, &d.user, nullptr);
  d.acceptor.open(tcp::v4());
  d.acceptor.set_option(tcp::acceptor::reuse_address(true));
  // Port 0 lets the system choose a free port, which port() then reports.
  d.acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  d.acceptor.listen(asio::socket_base::max_listen_connections);
  asio::co_spawn(d.io, d.accept_loop(), asio::detached);
  // The threads hold d by reference, which works because the destructor joins them before Impl is
  // destroyed.
  for (std::size_t i = 0; i < threads; ++i) d.threads.emplace_back([&d] { d.io.run(); });
}

BareServer::~BareServer() {
  auto& d = *impl_;
  // Stopping first makes run() return in each thread so that the joins finish. The statements are
  // then finalized before the connection is closed.
  d.io.stop();
  for (auto& thread : d.threads) thread.join();
  sqlite3_finalize(d.revision);
  sqlite3_finalize(d.user);
  sqlite3_close_v2(d.db);
}

std::uint16_t BareServer::port() const { return impl_->acceptor.local_endpoint().port(); }

}  // namespace brasvel::bench
