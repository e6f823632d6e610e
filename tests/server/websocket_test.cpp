// The live-update WebSocket and the broadcast route, through a running host.
#include <gtest/gtest.h>

#include "server/desktop_origin.h"
#include "server/live_updates.h"
#include "support/test_host.h"

namespace brasvel::server {
namespace {

using testing::bearer;
using testing::HttpCall;
using testing::TestHost;
using testing::TestWebSocket;

// Messages reach the open socket in the order they are sent: the state_changed frame is read first
// and "second" after it, so the message sent before the socket opened never arrives.
TEST(LiveUpdateSocket, DeliversChannelMessagesSentAfterTheUpgrade) {
  TestHost host;
  host.state().live_updates->send("before");  // nobody listens yet: lost
  TestWebSocket screen(host.port());
  ASSERT_TRUE(screen.is_open());
  EXPECT_EQ(screen.handshake_status(), 101);

  // The expected frame at the next read shows how it is built: compact JSON with keys sorted
  // (domains, revision, type), 42 as a number, and the domains kept in the order given.
  broadcast_state_changed(*host.state().live_updates, 42, {"products", "modifier_groups"});
  host.state().live_updates->send("second");
  EXPECT_EQ(screen.read_text(), R"({"domains":["products","modifier_groups"],"revision":42,"type":"state_changed"})");
  EXPECT_EQ(screen.read_text(), "second");
}

TEST(LiveUpdateSocket, AllowedOriginsAndNoOriginAreAccepted) {
  TestHost host;
  // The accepted origins are the host's own loopback address with its live port, localhost on port
  // 1420, and kDesktopOrigin. Each one opens its own socket.
  const std::string origins[] = {"http://127.0.0.1:" + std::to_string(host.port()), "http://localhost:1420",
                                 std::string(kDesktopOrigin)};
  for (const auto& origin : origins) {
    TestWebSocket screen(host.port(), {{"origin", origin}});
    EXPECT_TRUE(screen.is_open()) << origin;
  }
}

TEST(LiveUpdateSocket, AForeignOriginIsRefused) {
  TestHost host;
  // A refused upgrade leaves the socket closed, and the handshake is answered 403 instead of 101.
  TestWebSocket screen(host.port(), {{"origin", "http://evil.example"}});
  EXPECT_FALSE(screen.is_open());
  EXPECT_EQ(screen.handshake_status(), 403);
}

TEST(LiveUpdateSocket, APlainRequestIsRefused) {
  TestHost host;
  // A GET to the socket path without upgrade headers gets a plain-text 400 instead of a handshake.
  const auto reply = host.get("/api/ws");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, "Expected a WebSocket upgrade request");
}

TEST(LiveUpdateSocket, TextFramesOfASignedInClientReachEveryScreen) {
  TestHost host;
  const std::string token = host.add_session("u1", "cashier");
  TestWebSocket staff(host.port(), {bearer(token)});
  TestWebSocket screen(host.port());
  ASSERT_TRUE(staff.is_open() && screen.is_open());

  // The binary frame goes first, yet both sides read the JSON text as their first frame. So a
  // binary frame is dropped without closing the socket.
  ASSERT_TRUE(staff.send_binary("ignored"));
  ASSERT_TRUE(staff.send_text(R"({"b":1, "a":2})"));
  EXPECT_EQ(screen.read_text(), R"({"b":1, "a":2})");  // byte for byte
  EXPECT_EQ(staff.read_text(), R"({"b":1, "a":2})");   // the sender too
}

TEST(LiveUpdateSocket, TextFramesWithoutAValidSessionReachNobody) {
  TestHost host;
  const std::string expired = host.add_session("u1", "admin", std::chrono::seconds(28800));
  TestWebSocket screen(host.port());
  // Three clients send one text frame each: one with no credentials, one with a token that has no
  // session, and one with the session made with the 28800-second argument.
  for (const auto& headers : {testing::HeaderList{}, testing::HeaderList{bearer("no-such-token")},
                              testing::HeaderList{bearer(expired)}}) {
    TestWebSocket client(host.port(), headers);
    ASSERT_TRUE(client.is_open());
    ASSERT_TRUE(client.send_text("should not pass"));
    client.close();  // the server has handled the frame when its close answer arrives
  }
  // The marker is the screen's first text, which shows that none of the three frames was relayed.
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
}

TEST(LiveUpdateSocket, RelayStopsWhenTheSessionIsGone) {
  TestHost host;
  const std::string token = host.add_session("u1", "admin");
  TestWebSocket staff(host.port(), {bearer(token)});
  TestWebSocket screen(host.port());
  ASSERT_TRUE(staff.send_text("one"));
  EXPECT_EQ(screen.read_text(), "one");

  {
    // The token is erased from the session map under its mutex while the socket stays open. The
    // next frame, "two", must then not be relayed, as the marker read afterwards shows.
    std::lock_guard lock(host.state().sessions->mutex);
    host.state().sessions->sessions.erase(token);
  }
  ASSERT_TRUE(staff.send_text("two"));
  staff.close();
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
}

TEST(LiveUpdateSocket, AClientMessageOver64KiBClosesTheSession) {
  TestHost host;
  const std::string token = host.add_session("u1", "admin");
  TestWebSocket staff(host.port(), {bearer(token)});
  TestWebSocket screen(host.port());

  // A text frame of exactly 64 * 1024 bytes is still relayed. One byte more ends the sender's
  // connection with close code 1009, and the screen's next text is the marker, not the oversized
  // frame.
  const std::string largest(64 * 1024, 'a');
  ASSERT_TRUE(staff.send_text(largest));
  EXPECT_EQ(screen.read_text(), largest);

  staff.send_text(std::string(64 * 1024 + 1, 'b'));
  std::optional<std::string> next;
  while ((next = staff.read_text())) EXPECT_EQ(*next, largest);  // its own relay may still be queued
  EXPECT_EQ(staff.close_code(), 1009);
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
}

TEST(LiveUpdateSocket, AClosedClientEndsItsSession) {
  TestHost host;
  {
    // The socket opened and closed in this scope must not stop a later socket from receiving
    // channel sends.
    TestWebSocket screen(host.port());
    screen.close();
  }
  // The receiver of the ended session is gone once the channel reports no
  // listener; until then sends still find it.
  TestWebSocket other(host.port());
  host.state().live_updates->send("still works");
  EXPECT_EQ(other.read_text(), "still works");
}

TEST(BroadcastRoute, NeedsASession) {
  TestHost host;
  TestWebSocket screen(host.port());
  // Neither a missing bearer nor an unknown one reaches the channel; the marker is the screen's
  // first text.
  auto reply = host.post_json("/api/broadcast", R"({"x":1})");
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.body, R"({"error":"Forbidden"})");
  reply = host.post_json("/api/broadcast", R"({"x":1})", {bearer("unknown")});
  EXPECT_EQ(reply.status, 403);
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
}

TEST(BroadcastRoute, SendsTheBodyAsCompactSortedJson) {
  TestHost host;
  const std::string token = host.add_session("u1", "cashier");
  TestWebSocket screen(host.port());
  // Whitespace and unsorted keys in the body come out compact, with keys sorted at every depth and
  // array order kept. A bare JSON string is relayed as well.
  const auto reply = host.post_json("/api/broadcast", "{ \"z\": [1, 2],\n \"a\": {\"d\": null, \"c\": true} }",
                                    {bearer(token)});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body, R"({"success":true})");
  EXPECT_EQ(screen.read_text(), R"({"a":{"c":true,"d":null},"z":[1,2]})");

  EXPECT_EQ(host.post_json("/api/broadcast", "\"text\"", {bearer(token)}).status, 200);
  EXPECT_EQ(screen.read_text(), "\"text\"");
}

TEST(BroadcastRoute, AnUnreadableBodyIsRefusedBeforeTheSessionCheck) {
  TestHost host;
  const std::string token = host.add_session("u1", "cashier");
  // Both calls get 415: the first sends a valid bearer but no content type, the second sends
  // text/plain and no session. So the media type is checked before the session.
  auto reply = host.request(HttpCall{"POST", "/api/broadcast", {bearer(token)}, "{}"});
  EXPECT_EQ(reply.status, 415);
  reply = host.request(HttpCall{"POST", "/api/broadcast", {{"content-type", "text/plain"}}, "{}"});
  EXPECT_EQ(reply.status, 415);
  // Malformed JSON with no session gets 400, not 403, so the body is parsed before the session is
  // checked.
  reply = host.post_json("/api/broadcast", "{not json", {});
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace brasvel::server
