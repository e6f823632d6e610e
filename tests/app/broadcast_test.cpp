// The broadcast route, through a running host.
#include <gtest/gtest.h>

#include <string>

#include "server/live_updates.h"
#include "support/test_host.h"

namespace brasvel::app {
namespace {

using testing::bearer;
using testing::HttpCall;
using testing::TestHost;
using testing::TestWebSocket;

// A refused request must not reach open screens. After the two 403 replies, the first text the
// screen reads has to be the marker sent straight through live_updates, which shows that nothing
// was broadcast before it.
TEST(BroadcastRoute, NeedsASession) {
  TestHost host;
  TestWebSocket screen(host.port());
  auto reply = host.post_json("/api/broadcast", R"({"x":1})");
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.body, R"({"error":"Forbidden"})");
  reply = host.post_json("/api/broadcast", R"({"x":1})", {bearer("unknown")});
  EXPECT_EQ(reply.status, 403);
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
}

// The body is parsed and written again before it is broadcast: whitespace goes and object keys
// come out sorted at every level. A bare JSON string is passed on as well.
TEST(BroadcastRoute, SendsTheBodyAsCompactSortedJson) {
  TestHost host;
  const std::string token = host.add_session("u1", "cashier");
  TestWebSocket screen(host.port());
  const auto reply =
      host.post_json("/api/broadcast", "{ \"z\": [1, 2],\n \"a\": {\"d\": null, \"c\": true} }", {bearer(token)});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body, R"({"success":true})");
  EXPECT_EQ(screen.read_text(), R"({"a":{"c":true,"d":null},"z":[1,2]})");

  EXPECT_EQ(host.post_json("/api/broadcast", "\"text\"", {bearer(token)}).status, 200);
  EXPECT_EQ(screen.read_text(), "\"text\"");
}

// Content type and JSON are checked before the session. A missing or non-JSON content type gives
// 415 even with a valid token, and bad JSON gives a plain-text 400 with no credentials at all.
TEST(BroadcastRoute, AnUnreadableBodyIsRefusedBeforeTheSessionCheck) {
  TestHost host;
  const std::string token = host.add_session("u1", "cashier");
  auto reply = host.request(HttpCall{"POST", "/api/broadcast", {bearer(token)}, "{}"});
  EXPECT_EQ(reply.status, 415);
  reply = host.request(HttpCall{"POST", "/api/broadcast", {{"content-type", "text/plain"}}, "{}"});
  EXPECT_EQ(reply.status, 415);
  reply = host.post_json("/api/broadcast", "{not json", {});
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace brasvel::app
