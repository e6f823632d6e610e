// The live-update WebSocket, through a running host.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>
#include <thread>

#include "http/desktop_origin.h"
#include "http/router.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "support/test_host.h"

namespace brasvel::http {

using server::ApiState;
using server::broadcast_state_changed;
using server::Request;
using server::Response;

namespace {

using testing::bearer;
using testing::HttpCall;
using testing::TestHost;
using testing::TestWebSocket;

// The "before" message is sent while no socket exists, so the screen's first frame must be the
// later broadcast; the channel keeps nothing for subscribers who join afterwards.
TEST(LiveUpdateSocket, DeliversChannelMessagesSentAfterTheUpgrade) {
  TestHost host;
  host.state().live_updates->send("before");  // nobody listens yet: lost
  TestWebSocket screen(host.port());
  ASSERT_TRUE(screen.is_open());
  // 101 is Switching Protocols, the status of a completed WebSocket upgrade.
  EXPECT_EQ(screen.handshake_status(), 101);

  // The expected text has its keys in alphabetical order (domains, revision, type), keeps the
  // domains in the order given, and writes revision 42 as a bare number.
  broadcast_state_changed(*host.state().live_updates, 42, {"products", "modifier_groups"});
  host.state().live_updates->send("second");
  EXPECT_EQ(screen.read_text(), R"({"domains":["products","modifier_groups"],"revision":42,"type":"state_changed"})");
  EXPECT_EQ(screen.read_text(), "second");
}

// A phone on the shop's network cannot hold every connection of the host.
TEST(LiveUpdateSocket, ADeviceHoldsAtMost32SocketsAtOnce) {
  TestHost host;
  std::vector<std::unique_ptr<TestWebSocket>> screens;
  for (int i = 0; i < 32; ++i) {
    // All 32 sockets come from kOtherDevice, so they all count against one device's limit; the
    // index streamed into the failure message shows which opening failed.
    screens.push_back(std::make_unique<TestWebSocket>(host.port(), testing::HeaderList{}, "/api/ws",
                                                      testing::kOtherDevice));
    ASSERT_TRUE(screens.back()->is_open()) << i;
  }
  // The 33rd socket from the same device is refused during the handshake with 429 Too Many
  // Requests.
  TestWebSocket refused(host.port(), {}, "/api/ws", testing::kOtherDevice);
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(refused.handshake_status(), 429);
  // A raw request with the upgrade headers is sent because the socket client only reports the
  // status; this shows the body and content type of the refusal.
  testing::HttpConnection raw(host.port(), testing::kOtherDevice);
  const auto reply = raw.request(HttpCall{"GET", "/api/ws",
                                          {{"connection", "Upgrade"},
                                           {"upgrade", "websocket"},
                                           {"sec-websocket-version", "13"},
                                           {"sec-websocket-key", "dGhlIHNhbXBsZSBub25jZQ=="}}});
  EXPECT_EQ(reply.status, 429);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, "Too many live connections from this device");

  // Other devices, and the host's own machine without a limit, still get in.
  TestWebSocket other(host.port(), {}, "/api/ws", "127.0.0.3");
  EXPECT_TRUE(other.is_open());
  std::vector<std::unique_ptr<TestWebSocket>> counter;
  // Forty is more than the 32-socket ceiling, so every one of these opening shows that the default
  // test address is not counted against that limit.
  for (int i = 0; i < 40; ++i) {
    counter.push_back(std::make_unique<TestWebSocket>(host.port()));
    EXPECT_TRUE(counter.back()->is_open()) << i;
  }
  // Every screen still gets the messages.
  host.state().live_updates->send("hello");
  // The first socket of the limited device and the last unlimited one both read the same frame, so
  // the limit only affects opening a socket, not delivery.
  EXPECT_EQ(screens.front()->read_text(), "hello");
  EXPECT_EQ(counter.back()->read_text(), "hello");

  // A socket that ends gives its place back (once the host has seen it end).
  screens.back()->close();
  screens.pop_back();
  bool reopened = false;
  // The host frees the slot only after it notices the close, which happens on its own threads, so
  // the open is retried up to 1000 times with a yield in between. Each failed temporary socket is
  // destroyed at the end of its statement and holds no slot.
  for (int attempt = 0; attempt < 1000 && !reopened; ++attempt) {
    reopened = TestWebSocket(host.port(), {}, "/api/ws", testing::kOtherDevice).is_open();
    if (!reopened) std::this_thread::yield();
  }
  EXPECT_TRUE(reopened);
}

TEST(LiveUpdateSocket, AllowedOriginsAndNoOriginAreAccepted) {
  TestHost host;
  // The allowed origins are the host's own loopback address with its port, localhost on port 1420
  // and the desktop origin constant.
  const std::string origins[] = {"http://127.0.0.1:" + std::to_string(host.port()), "http://localhost:1420",
                                 std::string(kDesktopOrigin)};
  for (const auto& origin : origins) {
    TestWebSocket screen(host.port(), {{"origin", origin}});
    EXPECT_TRUE(screen.is_open()) << origin;
  }
}

TEST(LiveUpdateSocket, AForeignOriginIsRefused) {
  TestHost host;
  // Any origin outside the allowed set is answered with 403 Forbidden, and no socket is opened.
  TestWebSocket screen(host.port(), {{"origin", "http://evil.example"}});
  EXPECT_FALSE(screen.is_open());
  EXPECT_EQ(screen.handshake_status(), 403);
}

TEST(LiveUpdateSocket, APlainRequestIsRefused) {
  TestHost host;
  // A GET without upgrade headers gets a plain-text 400 instead of a socket.
  const auto reply = host.get("/api/ws");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, "Expected a WebSocket upgrade request");
}

TEST(LiveUpdateSocket, TextFramesOfASignedInClientReachEveryScreen) {
  TestHost host;
  // add_session returns the bearer token of a new cashier session for user u1.
  const std::string token = host.add_session("u1", "cashier");
  TestWebSocket staff(host.port(), {bearer(token)});
  TestWebSocket screen(host.port());
  ASSERT_TRUE(staff.is_open() && screen.is_open());

  // The binary frame is never relayed: the first frame the screen reads is the text frame sent
  // after it.
  ASSERT_TRUE(staff.send_binary("ignored"));
  // The keys are out of order and there is a space after the comma, so any reparsing or
  // reformatting by the relay would make the comparison fail.
  ASSERT_TRUE(staff.send_text(R"({"b":1, "a":2})"));
  EXPECT_EQ(screen.read_text(), R"({"b":1, "a":2})");  // byte for byte
  EXPECT_EQ(staff.read_text(), R"({"b":1, "a":2})");   // the sender too
}

TEST(LiveUpdateSocket, TextFramesWithoutAValidSessionReachNobody) {
  TestHost host;
  const std::string expired = host.add_session("u1", "admin", std::chrono::seconds(28800));
  TestWebSocket screen(host.port());
  // The three clients send no token, an unknown token and the token made with the 28800-second
  // argument. Each can open a socket, so a session is needed only for relaying text.
  for (const auto& headers :
       {testing::HeaderList{}, testing::HeaderList{bearer("no-such-token")}, testing::HeaderList{bearer(expired)}}) {
    TestWebSocket client(host.port(), headers);
    ASSERT_TRUE(client.is_open());
    ASSERT_TRUE(client.send_text("should not pass"));
    client.close();  // the server has handled the frame when its close answer arrives
  }
  // The marker is sent only after all three clients have closed. Any relayed "should not pass"
  // frame would therefore reach the screen before it.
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
    // The session is erased under the store's own mutex, the way the server reads it, so the
    // relay's next lookup finds no session.
    std::lock_guard lock(host.state().sessions->mutex);
    host.state().sessions->sessions.erase(token);
  }
  ASSERT_TRUE(staff.send_text("two"));
  staff.close();
  host.state().live_updates->send("marker");
  // The screen reads the marker directly, so "two" was dropped: the session is checked for each
  // frame, not only at the upgrade.
  EXPECT_EQ(screen.read_text(), "marker");
}

TEST(LiveUpdateSocket, AClientMessageOver64KiBClosesTheSession) {
  TestHost host;
  const std::string token = host.add_session("u1", "admin");
  TestWebSocket staff(host.port(), {bearer(token)});
  TestWebSocket screen(host.port());

  // Exactly 64 × 1024 = 65536 bytes is the largest message that is still relayed whole.
  const std::string largest(64 * 1024, 'a');
  ASSERT_TRUE(staff.send_text(largest));
  EXPECT_EQ(screen.read_text(), largest);

  // 65537 bytes is one byte over the limit; the send result is not checked.
  staff.send_text(std::string(64 * 1024 + 1, 'b'));
  std::optional<std::string> next;
  while ((next = staff.read_text())) EXPECT_EQ(*next, largest);  // its own relay may still be queued
  // 1009 is the WebSocket close code for a message that is too big.
  EXPECT_EQ(staff.close_code(), 1009);
  // The marker is the screen's next frame, so the oversized message never reached it.
  host.state().live_updates->send("marker");
  EXPECT_EQ(screen.read_text(), "marker");
}

TEST(LiveUpdateSocket, AClientThatLeavesEndsOnlyItsOwnSession) {
  TestHost host;
  TestWebSocket other(host.port());
  {
    // The leaving socket closes inside its own scope; the other socket still reads afterwards, so
    // one client's close ends only its own session.
    TestWebSocket leaving(host.port());
    leaving.close();
  }
  host.state().live_updates->send("still works");
  EXPECT_EQ(other.read_text(), "still works");
}

namespace lag {

// Holds the host's only I/O thread inside a handler until released, so that
// messages pile up in the channel before any session can take them.
struct Gate {
  // entered is fulfilled when the handler starts running, and release is awaited by the handler.
  // Each promise can be set once, so a Gate serves a single held request.
  std::promise<void> entered;
  std::promise<void> release;
};
// The handler is a plain function with no captures, so it reaches the Gate through this pointer.
// send_while_held sets it for exactly one held request and resets it afterwards.
Gate* gate = nullptr;

// The handler waits on a future synchronously instead of co_awaiting it, so with one I/O thread
// nothing else runs on that thread until release, not even session writers.
asio::awaitable<Response> hold_io_thread(const ApiState&, Request&) {
  gate->entered.set_value();
  gate->release.get_future().wait();
  co_return Response::text(200, "released");
}

// Sends `count` messages while no session can run.
void send_while_held(TestHost& host, int count) {
  Gate held;
  gate = &held;
  // The GET runs on its own thread because it does not return until the gate is released.
  std::thread holder([&] { EXPECT_EQ(host.get("/test/hold").body, "released"); });
  // Sending starts only once the handler holds the thread. Otherwise sessions could take each
  // message as it arrives, and no backlog would form.
  held.entered.get_future().wait();
  // Messages m0, m1, … m(count−1) pile up in the channel in this order.
  for (int i = 0; i < count; ++i) host.state().live_updates->send("m" + std::to_string(i));
  // Release must come before join: the request only returns after release, so joining first would
  // wait forever.
  held.release.set_value();
  holder.join();
  // The pointer is reset before held goes out of scope, so it never points at a destroyed Gate.
  gate = nullptr;
}

testing::TestHostOptions one_io_thread() {
  testing::TestHostOptions options;
  // With a single I/O thread, holding that thread in the handler stops every session at once.
  options.io_threads = 1;
  options.extra_routes.push_back(Route{"GET", "/test/hold", BodyKind::None, hold_io_thread});
  return options;
}

}  // namespace lag

// A backlog of exactly 256 is delivered whole and in order, m0 through m255.
TEST(LiveUpdateSocket, A256MessageBacklogIsDeliveredInFull) {
  TestHost host(lag::one_io_thread());
  TestWebSocket screen(host.port());
  ASSERT_TRUE(screen.is_open());
  lag::send_while_held(host, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(screen.read_text(), "m" + std::to_string(i));
}

TEST(LiveUpdateSocket, AScreenMoreThan256MessagesBehindIsDisconnected) {
  TestHost host(lag::one_io_thread());
  TestWebSocket screen(host.port());
  ASSERT_TRUE(screen.is_open());
  // One more than the 256 delivered above: the screen receives not even the first messages and
  // reads end of stream.
  lag::send_while_held(host, 257);
  EXPECT_EQ(screen.read_text(), std::nullopt);

  // A socket opened after the disconnect receives new messages, so the channel stays usable once
  // the lagging session is dropped.
  TestWebSocket again(host.port());
  host.state().live_updates->send("fresh");
  EXPECT_EQ(again.read_text(), "fresh");
}

}  // namespace
}  // namespace brasvel::http
