// A POS host for tests: the real request service and serving loop on a free
// loopback port, with small blocking HTTP and WebSocket clients.
//
//   brasvel::testing::TestHost host;                  // starts; stops when destroyed
//   auto reply = host.get("/api/state");              // one request, new connection
//   EXPECT_EQ(reply.status, 401);
//   auto token = host.add_session("u1", "admin");     // a signed-in staff member
//   reply = host.post_json("/api/broadcast", R"({"a":1})", {bearer(token)});
//   TestWebSocket screen(host.port());                // a screen on /api/ws
//   host.state().live_updates->send("hi");            // what handlers send...
//   EXPECT_EQ(screen.read_text(), "hi");              // ...reaches the screen
//   HttpConnection raw(host.port());                  // hand-made requests
//
// The host has an ApiState over an empty SQLite file in a temporary folder
// (no schema unless TestHostOptions::open_database gives one), a blocking
// pool of two threads and a pool of two for the long reads (which, over a
// database in WAL mode, have read connections of their own), a front-end folder holding index.html (add files
// through host.dist_dir()), every route of pos_routes() and, when given,
// TestHostOptions::extra_routes after them. Every client call gives up after
// a generous deadline instead of hanging, so a broken server fails the test.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/embedded_assets.h"
#include "http/router.h"
#include "http/transport_limits.h"
#include "server/api_state.h"
#include "server/http_message.h"
#include "store/database.h"

namespace brasvel::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// {"authorization", "Bearer <token>"}
std::pair<std::string, std::string> bearer(std::string_view token);

// How long a client call may take before it gives up: only a guard against
// hanging on a broken server, never a measured duration.
inline constexpr std::chrono::seconds kClientDeadline{20};

// Host is "127.0.0.1:<port>" unless `headers` holds one.
struct HttpCall {
  std::string method = "GET";
  std::string target = "/";
  HeaderList headers;
  // Sent with a Content-Length (set from it unless `headers` already holds a
  // content-length or transfer-encoding field).
  std::string body;
  // A longer guard for a call that moves a body of many megabytes through
  // the sanitizers.
  std::chrono::seconds deadline = kClientDeadline;
};

struct HttpReply {
  int status = 0;  // 0: no reply (the connection ended or the deadline passed)
  server::Headers headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
};

// The host's own machine, and the first address standing for another device.
inline constexpr const char* kHostMachine = "127.0.0.1";
inline constexpr const char* kOtherDevice = "127.0.0.2";

// One client connection from `source` (a loopback address), kept alive
// across requests.
class HttpConnection {
 public:
  explicit HttpConnection(std::uint16_t port, const std::string& source = kHostMachine);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  HttpReply request(const HttpCall& call);
  // Writes bytes as they are, e.g. a hand-made chunked request; false when
  // not all of them could be written (the server may have closed already,
  // which a caller may expect).
  bool send_raw(std::string_view bytes);
  // Reads one reply; `head` for the answer to a HEAD request.
  HttpReply read_reply(bool head = false, std::chrono::seconds deadline = kClientDeadline);
  // True when the server has closed its side: the next read finds the end.
  bool server_closed();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A WebSocket client of /api/ws (or `target`), from `source`.
class TestWebSocket {
 public:
  TestWebSocket(std::uint16_t port, HeaderList headers = {}, std::string target = "/api/ws",
                const std::string& source = kHostMachine);
  ~TestWebSocket();
  TestWebSocket(const TestWebSocket&) = delete;
  TestWebSocket& operator=(const TestWebSocket&) = delete;

  // The status of the handshake answer: 101 when upgraded.
  int handshake_status() const;
  bool is_open() const;

  bool send_text(std::string_view text);
  bool send_binary(std::string_view bytes);
  // The next text message; nothing when the connection ended (see
  // close_code()) or the deadline passed.
  std::optional<std::string> read_text();
  // The close code the server sent, 0 when none.
  int close_code() const;
  // Sends a close frame and waits for the server's: the server has then
  // handled every frame sent before.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct TestHostOptions {
  std::vector<http::Route> extra_routes;  // registered after pos_routes()
  std::size_t io_threads = 2;
  // When set, connections are served as the host serves them: on this many
  // threads, each with an io_context of its own (io_threads then only
  // accept).
  std::size_t connection_threads = 0;
  // Opens the database file (given its path in the host's temporary
  // folder); by default a plain read-write connection without a schema.
  std::function<store::Connection(const std::filesystem::path&)> open_database;
  // Last changes to the ApiState before the request service copies it
  // (replacing a handle later through state() does not reach the service).
  std::function<void(server::ApiState&)> prepare_state;
  // The sessions' time limits (the production values unless changed).
  http::TransportLimits transport;
  // A front end built into the program, served instead of the folder (which
  // the state then does not name), as when no dist folder is found.
  const http::EmbeddedSet* built_in_front_end = nullptr;
  // With built_in_front_end: the folder is served, and the set gives its
  // HTML the page policy, as when the host finds a dist folder.
  bool built_in_policy_only = false;
};

class TestHost {
 public:
  explicit TestHost(TestHostOptions options = {});
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  std::uint16_t port() const;
  // The handles that every handler gets a copy of (maps, channel, database).
  server::ApiState& state();
  const std::filesystem::path& dist_dir() const;
  const std::filesystem::path& index_html() const;

  // Adds a staff session made `age` ago and returns its token.
  std::string add_session(std::string user_id, std::string role, std::chrono::seconds age = std::chrono::seconds(0));

  // One request on a new connection.
  HttpReply request(const HttpCall& call);
  HttpReply get(std::string target, HeaderList headers = {});
  // POST with content-type application/json.
  HttpReply post_json(std::string target, std::string body, HeaderList headers = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brasvel::testing
