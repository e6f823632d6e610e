// The router, through a running host: path parameters, failures of
// handlers, the peer address and kept-alive connections.
#include <gtest/gtest.h>

#include <stdexcept>

#include "http/router.h"
#include "support/test_host.h"

namespace brasvel::http {

using server::ApiState;
using server::Request;
using server::Response;

namespace {

using testing::HttpCall;
using testing::HttpConnection;
using testing::TestHost;
using testing::TestHostOptions;

// Echoes the decoded parameters beside the raw path and the target, so a test can compare decoded
// values with the undecoded path. The target keeps the query string and the path drops it.
asio::awaitable<Response> echo_params(const ApiState&, Request& request) {
  Json params = Json::object();
  for (const auto& [name, value] : request.params) params[name] = value;
  co_return Response::json(200, Json{{"params", params}, {"path", request.path}, {"target", request.target}});
}

asio::awaitable<Response> echo_peer(const ApiState&, Request& request) {
  co_return Response::json(200, Json{{"ip", request.peer.ip}, {"port", request.peer.port}});
}

// The co_return after the throw is what makes this function a coroutine.
asio::awaitable<Response> throwing(const ApiState&, Request&) {
  throw std::runtime_error("boom");
  co_return Response{};
}

TestHostOptions with_test_routes() {
  TestHostOptions options;
  options.extra_routes.push_back(Route{"GET", "/test/items/:item/parts/:part", BodyKind::None, echo_params});
  options.extra_routes.push_back(Route{"GET", "/test/peer", BodyKind::None, echo_peer});
  options.extra_routes.push_back(Route{"POST", "/test/throw", BodyKind::None, throwing});
  return options;
}

// "%2F" decodes to "/" inside one parameter, so the path is split into segments before decoding.
// "100%" and "%zz" are malformed escapes, and they are kept as written rather than refused.
TEST(Router, ParametersArePercentDecoded) {
  TestHost host(with_test_routes());
  auto reply = host.get("/test/items/%C3%A9t%C3%A9/parts/a%2Fb%20c?q=1");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"params":{"item":"été","part":"a/b c"},"path":"/test/items/%C3%A9t%C3%A9/parts/a%2Fb%20c",)"
                        R"("target":"/test/items/%C3%A9t%C3%A9/parts/a%2Fb%20c?q=1"})");
  reply = host.get("/test/items/100%/parts/%zz");
  EXPECT_EQ(reply.body, R"({"params":{"item":"100%","part":"%zz"},"path":"/test/items/100%/parts/%zz",)"
                        R"("target":"/test/items/100%/parts/%zz"})");
}

// %FF decodes to a byte that cannot stand alone in UTF-8. The 400 names the parameter that failed.
TEST(Router, AParameterThatIsNotUtf8Is400PlainText) {
  TestHost host(with_test_routes());
  const auto reply = host.get("/test/items/ok/parts/%FF");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, "Invalid URL: the path parameter `part` is not valid UTF-8");
}

// The handler's exception becomes a JSON 500 whose text is "Task failed: task panicked: " followed
// by the exception's message.
TEST(Router, AThrowingHandlerIs500TaskFailed) {
  TestHost host(with_test_routes());
  const auto reply = host.request(HttpCall{"POST", "/test/throw", {}, {}});
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"Task failed: task panicked: boom"})");
  // The host goes on serving.
  EXPECT_EQ(host.get("/test/peer").status, 200);
}

TEST(Router, ThePeerAddressIsAttached) {
  TestHost host(with_test_routes());
  const auto reply = host.get("/test/peer");
  const auto json = Json::parse(reply.body);
  EXPECT_EQ(json["ip"], "127.0.0.1");
  EXPECT_NE(json["port"], 0);
}

// The same peer port on both answers shows the one TCP connection was reused. A 404 and a 401
// leave it open; only Connection: close ends it after the answer.
TEST(Router, ConnectionsAreKeptAlive) {
  TestHost host(with_test_routes());
  HttpConnection connection(host.port());
  const auto first = Json::parse(connection.request(HttpCall{"GET", "/test/peer", {}, {}}).body);
  const auto second = Json::parse(connection.request(HttpCall{"GET", "/test/peer", {}, {}}).body);
  EXPECT_EQ(first["port"], second["port"]);
  EXPECT_EQ(connection.request(HttpCall{"GET", "/api/unknown", {}, {}}).status, 404);
  // Connection: close is honoured.
  EXPECT_EQ(connection.request(HttpCall{"GET", "/api/state", {{"connection", "close"}}, {}}).status, 401);
  EXPECT_TRUE(connection.server_closed());
}

}  // namespace
}  // namespace brasvel::http
