// How the HTTP session receives bodies: the content-type test before the
// body, the limit of 2,097,152 bytes, and the plain-text refusals.
#include <gtest/gtest.h>

#include "common/json_body.h"
#include "support/test_host.h"

namespace brasvel::http {

using server::ApiState;
using server::Request;
using server::Response;

namespace {

using testing::bearer;
using testing::HttpCall;
using testing::HttpConnection;
using testing::TestHost;
using testing::TestHostOptions;

// 2,097,152 is 2 × 1024 × 1024. The tests send exactly this many bytes and one byte more, so both
// sides of the boundary are checked.
constexpr std::size_t kLimit = 2'097'152;
// The refusal texts are compared byte for byte with the reply bodies, so a change of wording on
// the server side must be matched here.
constexpr const char* kTooLarge = "Failed to buffer the request body: length limit exceeded";
constexpr const char* kNotJson = "Expected request with `Content-Type: application/json`";

// Answers with the number of body bytes the handler received. A reply of {"size":N} shows that the
// whole body was buffered and not cut short.
asio::awaitable<Response> body_size(const ApiState&, Request& request) {
  co_return Response::json(200, Json{{"size", request.body.size()}});
}

// The Raw route takes a body without asking for a JSON content type: chunked and sized bodies sent
// to it without Content-Type are still read.
TestHostOptions with_raw_route() {
  TestHostOptions options;
  options.extra_routes.push_back(Route{"POST", "/test/raw", BodyKind::Raw, body_size});
  return options;
}

// Builds only the request head, ending in the blank line, with no body. Each line in `fields` must
// end in CRLF, and the fixed Host line meets the HTTP/1.1 rule.
std::string header_block(const std::string& target, const std::string& fields) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

// Encodes `total` bytes of 'a' as chunks of at most 65,536 bytes, with hex sizes, then the
// zero-size last chunk. For kLimit + 1 this gives 32 chunks sized "10000" and then a chunk
// "1\r\na\r\n". A total of 0 yields only "0\r\n\r\n".
std::string chunked(std::size_t total) {
  std::string out;
  const std::size_t piece = 64 * 1024;
  for (std::size_t sent = 0; sent < total;) {
    const std::size_t n = std::min(piece, total - sent);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size;
    out.append(n, 'a');
    out += "\r\n";
    sent += n;
  }
  return out + "0\r\n\r\n";
}

// Refusals made by the transport are plain UTF-8 text rather than the JSON error form that
// handlers use.
void expect_plain(const testing::HttpReply& reply, int status, const std::string& text) {
  EXPECT_EQ(reply.status, status);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, text);
}

// The three heads are a wrong type, no type at all and a near-miss type. Each gets 415 from the
// head alone, and the server then closes the connection, since the announced 100 bytes are never
// read.
TEST(RequestBody, TheContentTypeIsJudgedBeforeTheBodyIsSent) {
  TestHost host;
  for (const std::string type : {"Content-Type: text/plain\r\n", "", "Content-Type: text/json\r\n"}) {
    HttpConnection connection(host.port());
    // Only the header: the answer comes without waiting for the 100 bytes.
    connection.send_raw(header_block("/api/broadcast", type + "Content-Length: 100\r\n"));
    expect_plain(connection.read_reply(), 415, kNotJson);
    EXPECT_TRUE(connection.server_closed());
  }
  // Step 1 comes before the size.
  HttpConnection connection(host.port());
  connection.send_raw(header_block("/api/broadcast", "Content-Length: 3000000\r\n"));
  expect_plain(connection.read_reply(), 415, kNotJson);
}

// The targets are a JSON route, a Raw route, another API route and a path no route names. All four
// get 413 from the declared length alone, before any routing by body kind.
TEST(RequestBody, AContentLengthOverTheLimitIs413AtOnce) {
  TestHost host(with_raw_route());
  for (const std::string target : {"/api/broadcast", "/test/raw", "/api/orders/submit", "/nothing"}) {
    HttpConnection connection(host.port());
    connection.send_raw(header_block(
        target, "Content-Type: application/json\r\nContent-Length: " + std::to_string(kLimit + 1) + "\r\n"));
    expect_plain(connection.read_reply(), 413, kTooLarge);
    EXPECT_TRUE(connection.server_closed()) << target;
  }
}

// A chunked body declares no length, so the server counts bytes as they arrive and refuses once
// the count passes 2,097,152.
TEST(RequestBody, AChunkedBodyStopsAtTheLimit) {
  TestHost host(with_raw_route());
  for (const std::string target : {"/api/broadcast", "/test/raw"}) {
    HttpConnection connection(host.port());
    connection.send_raw(header_block(target, "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
                        chunked(kLimit + 1));
    expect_plain(connection.read_reply(), 413, kTooLarge);
  }
}

// A route's body_limit replaces the default. Its too_large receives the declared length, or an
// empty optional for a chunked body, as the two replies "declared 1001" and "chunked" show.
TEST(RequestBody, ARouteMayWordItsOwnRefusalOfALargeBody) {
  TestHostOptions options;
  Route route{"POST", "/test/small", BodyKind::Raw, body_size};
  route.body_limit = 1000;
  route.too_large = [](std::optional<std::uint64_t> declared) {
    return Response::error(413, declared ? "declared " + std::to_string(*declared) : std::string("chunked"));
  };
  options.extra_routes.push_back(route);
  TestHost host(options);

  HttpConnection declared(host.port());
  declared.send_raw(header_block("/test/small", "Content-Length: 1001\r\n"));
  auto reply = declared.read_reply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, R"({"error":"declared 1001"})");
  EXPECT_TRUE(declared.server_closed());

  HttpConnection chunks(host.port());
  chunks.send_raw(header_block("/test/small", "Transfer-Encoding: chunked\r\n") + chunked(1001));
  reply = chunks.read_reply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, R"({"error":"chunked"})");

  // 1000 bytes, exactly the route's limit, is still accepted: the limit is inclusive.
  EXPECT_EQ(host.request(HttpCall{"POST", "/test/small", {}, std::string(1000, 'x')}).body, R"({"size":1000})");
}

// The limit is inclusive for both framings: a Content-Length of 2,097,152 and a chunked body of
// the same size are both read in full.
TEST(RequestBody, ExactlyTheLimitIsRead) {
  TestHost host(with_raw_route());
  const std::string body(kLimit, 'b');
  auto reply = host.request(HttpCall{"POST", "/test/raw", {}, body});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"size":2097152})");

  HttpConnection connection(host.port());
  connection.send_raw(header_block("/test/raw", "Transfer-Encoding: chunked\r\n") + chunked(kLimit));
  EXPECT_EQ(connection.read_reply().body, R"({"size":2097152})");

  // A JSON value of exactly the limit reaches the broadcast handler.
  const std::string token = host.add_session("u1", "cashier");
  // kLimit − 2 letters between two quotes make a JSON string of exactly 2,097,152 bytes.
  const std::string json = "\"" + std::string(kLimit - 2, 'j') + "\"";
  reply = host.post_json("/api/broadcast", json, {bearer(token)});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");
}

// Routes that answer without using the body (401 here, or a GET for a file) still consume it.
// Otherwise the next request on the same connection would be parsed from leftover body bytes, and
// the three answers in a row would fail.
TEST(RequestBody, BodiesOfRoutesThatIgnoreThemAreReadAndTheConnectionGoesOn) {
  TestHost host;
  HttpConnection connection(host.port());
  EXPECT_EQ(connection.request(HttpCall{"POST", "/api/orders/accept/po1", {}, std::string(100000, 'x')}).status, 401);
  EXPECT_EQ(connection.request(HttpCall{"GET", "/index.html", {{"content-length", "5"}}, "12345"}).status, 200);
  EXPECT_EQ(connection.request(HttpCall{"GET", "/api/state", {}, {}}).status, 401);
}

// "zz" is not a hex chunk size, so decoding fails. The reply is 400 with the fixed prefix followed
// by the transport's own error text, which is checked only for being present and distinct from the
// size refusal.
TEST(RequestBody, AMalformedBodyIs400WithTheTransportText) {
  TestHost host(with_raw_route());
  HttpConnection connection(host.port());
  connection.send_raw(header_block("/test/raw", "Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n0\r\n\r\n");
  const auto reply = connection.read_reply();
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(reply.body.starts_with("Failed to buffer the request body: ")) << reply.body;
  EXPECT_GT(reply.body.size(), std::string("Failed to buffer the request body: ").size());
  EXPECT_NE(reply.body, kTooLarge);
}

// With Expect: 100-continue the server sends the interim 100 before the client sends its 4 body
// bytes. The final answer is then read as a second reply.
TEST(RequestBody, ExpectContinueIsAnswered) {
  TestHost host(with_raw_route());
  HttpConnection connection(host.port());
  connection.send_raw(header_block("/test/raw", "Expect: 100-continue\r\nContent-Length: 4\r\n"));
  EXPECT_EQ(connection.read_reply().status, 100);
  connection.send_raw("abcd");
  EXPECT_EQ(connection.read_reply().body, R"({"size":4})");
}

// A 415 decided from the head still carries access-control-allow-origin, echoing the request's
// Origin, so a browser page can read the refusal.
TEST(RequestBody, RefusalsCarryTheCrossOriginHeaders) {
  TestHost host;
  HttpConnection connection(host.port());
  connection.send_raw(header_block("/api/broadcast", "Origin: http://localhost:5173\r\nContent-Length: 2\r\n"));
  const auto reply = connection.read_reply();
  EXPECT_EQ(reply.status, 415);
  EXPECT_EQ(reply.header("access-control-allow-origin"), "http://localhost:5173");
}

}  // namespace
}  // namespace brasvel::http
