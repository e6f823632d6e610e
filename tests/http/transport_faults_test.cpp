// How the HTTP and WebSocket sessions treat clients that send what cannot be
// served, send too slowly or stop reading: through real sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/live_updates.h"
#include "support/test_host.h"

namespace brasvel::http {

using server::ApiState;
using server::LiveUpdates;
using server::Request;
using server::Response;

namespace {

using namespace std::chrono_literals;
using testing::HttpConnection;
using testing::TestHost;
using testing::TestHostOptions;
using testing::TestWebSocket;

asio::awaitable<Response> body_size(const ApiState&, Request& request) {
  co_return Response::json(200, Json{{"size", request.body.size()}});
}

TestHostOptions options() {
  TestHostOptions options;
  options.extra_routes.push_back(Route{"POST", "/test/raw", BodyKind::Raw, body_size});
  return options;
}

// Sends `bytes` on a new connection and reads the answer; the connection must
// then be closed by the server.
int refusal_of(TestHost& host, const std::string& bytes) {
  HttpConnection connection(host.port());
  connection.send_raw(bytes);
  const auto reply = connection.read_reply();
  EXPECT_TRUE(connection.server_closed()) << bytes.substr(0, 60);
  return reply.status;
}

TEST(MalformedRequests, AreAnsweredThenClosed) {
  TestHost host(options());
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"request line", "GARBAGE\r\n\r\n", 400},
      {"version", "GET / HTTP/7.3\r\nHost: a\r\n\r\n", 400},
      {"header syntax", "GET / HTTP/1.1\r\nHost: a\r\nBad Header: x\r\n\r\n", 400},
      {"content length", "POST /test/raw HTTP/1.1\r\nHost: a\r\nContent-Length: 12x\r\n\r\n", 400},
      {"two content lengths", "POST /test/raw HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       400},
      {"no host", "GET /index.html HTTP/1.1\r\n\r\n", 400},
      {"two hosts", "GET /index.html HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"header too large", "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_of(host, c.bytes), c.status) << c.what;
}

TEST(MalformedRequests, HttpOneZeroNeedsNoHost) {
  TestHost host(options());
  HttpConnection connection(host.port());
  connection.send_raw("GET /index.html HTTP/1.0\r\n\r\n");
  EXPECT_EQ(connection.read_reply().status, 200);
}

TEST(MalformedRequests, AHugeChunkedTrailerIs431NotADroppedConnection) {
  TestHost host(options());
  for (const std::size_t size : {std::size_t{65534}, std::size_t{70000}}) {
    const std::string request =
        "POST /test/raw HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Trailer: " +
        std::string(size, 'a') + "\r\n\r\n";
    EXPECT_EQ(refusal_of(host, request), 431) << size;
  }
  // The host goes on serving.
  EXPECT_EQ(host.get("/index.html").status, 200);
}

TEST(SlowClients, AHeaderThatDoesNotArriveInTimeIs408) {
  auto slow = options();
  slow.transport.header = 200ms;
  TestHost host(slow);
  EXPECT_EQ(refusal_of(host, "GET /index.html HTTP/1.1\r\nHost: a\r\n"), 408);
}

TEST(SlowClients, ABodyThatDoesNotArriveInTimeIs408) {
  auto slow = options();
  slow.transport.body_base = 200ms;
  slow.transport.body_bytes_per_second = 1'000'000'000;
  TestHost host(slow);
  EXPECT_EQ(refusal_of(host, "POST /test/raw HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\nonly a little"), 408);
  EXPECT_EQ(refusal_of(host, "POST /test/raw HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"), 408);
}

TEST(SlowClients, AnIdleKeptAliveConnectionClosesWithoutAnAnswer) {
  auto slow = options();
  slow.transport.idle = 200ms;
  TestHost host(slow);
  HttpConnection connection(host.port());
  EXPECT_EQ(connection.request(testing::HttpCall{"GET", "/index.html", {}, {}}).status, 200);
  EXPECT_TRUE(connection.server_closed());
}

TEST(SlowClients, ALargeBodyInTimeIsServed) {
  TestHost host(options());
  HttpConnection connection(host.port());
  const auto reply = connection.request(testing::HttpCall{"POST", "/test/raw", {}, std::string(2'000'000, 'b')});
  EXPECT_EQ(reply.body, R"({"size":2000000})");
}

// After an answer from the head alone, what the client still sends is
// dropped only up to a bound: a client that goes on sending is cut off.
TEST(EarlyAnswers, WhatTheClientStillSendsIsDroppedOnlyUpToABound) {
  auto bounded = options();
  bounded.transport.linger_bytes = 1 << 20;
  TestHost host(bounded);
  HttpConnection connection(host.port());
  ASSERT_TRUE(connection.send_raw("POST /test/raw HTTP/1.1\r\nHost: a\r\nContent-Length: 100000000\r\n\r\n"));
  const std::string piece(1 << 20, 'b');
  int sent = 0;
  while (sent < 64 && connection.send_raw(piece)) ++sent;
  EXPECT_LT(sent, 64);
}

// A client that sends its whole body before it reads still reads the early
// answer, whichever refusal gave it: the head's, the declared length's, or
// a chunked body's past the limit.
TEST(EarlyAnswers, AreReadAfterTheClientSentItsWholeBody) {
  TestHost host(options());
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"malformed head", "POST /test/raw HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"declared length", "POST /test/raw HTTP/1.1\r\nHost: a\r\nContent-Length: 100000000\r\n\r\n", 413},
      {"chunked body", "POST /test/raw HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n4000000\r\n", 413},
  };
  // Far more than the sockets' buffers hold.
  const std::string piece(1 << 20, 'b');
  for (const auto& c : cases) {
    HttpConnection connection(host.port());
    ASSERT_TRUE(connection.send_raw(c.head)) << c.what;
    for (int mib = 0; mib < 16; ++mib) ASSERT_TRUE(connection.send_raw(piece)) << c.what << ": reset after " << mib;
    EXPECT_EQ(connection.read_reply().status, c.status) << c.what;
    EXPECT_TRUE(connection.server_closed()) << c.what;
  }
}

TEST(StuckScreens, AScreenThatStopsReadingIsClosedAsLagging) {
  auto fast = options();
  fast.transport.websocket_write = 200ms;
  TestHost host(fast);
  TestWebSocket stuck(host.port());
  ASSERT_TRUE(stuck.is_open());
  // The screen reads nothing: once the socket's buffers are full, a write
  // cannot finish and the screen is dropped (a send then finds no receiver).
  const std::string big(1 << 20, 'm');
  bool dropped = false;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!dropped && std::chrono::steady_clock::now() < give_up) {
    dropped = !host.state().live_updates->send(big);
    if (!dropped) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(dropped);
}

TEST(LiveUpdateRing, MessagesAreSharedAndTheRingIsBoundedInBytes) {
  LiveUpdates channel;
  auto first = channel.subscribe();
  auto second = channel.subscribe();
  const std::string big(LiveUpdates::kMaxBytes / 2 + 1, 'x');
  channel.send("small");
  const auto a = first->try_receive();
  const auto b = second->try_receive();
  ASSERT_EQ(a.status, LiveUpdates::Receiver::Status::Message);
  EXPECT_EQ(a.message.get(), b.message.get());  // one copy for every receiver

  // Two large messages exceed the bytes: the older leaves the ring.
  channel.send(big);
  channel.send(big);
  const auto lagged = first->try_receive();
  EXPECT_EQ(lagged.status, LiveUpdates::Receiver::Status::Lagged);
  EXPECT_EQ(lagged.missed, 1u);
  EXPECT_EQ(first->try_receive().text().size(), big.size());
  EXPECT_EQ(first->try_receive().status, LiveUpdates::Receiver::Status::Empty);
}

}  // namespace
}  // namespace brasvel::http
