// How many connections one client address may hold at once: a device past
// the limit is closed at once, the host's own machine and other devices
// still get in, and a device's closed connections give their places back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/live_updates.h"
#include "support/test_host.h"

namespace brasvel::http {
namespace {

using testing::HttpCall;
using testing::HttpConnection;
using testing::TestHost;
using testing::TestHostOptions;

constexpr std::size_t kLimit = 4;

// A connection from `source` that was answered, kept open.
std::unique_ptr<HttpConnection> served_from(TestHost& host, const std::string& source) {
  auto connection = std::make_unique<HttpConnection>(host.port(), source);
  if (connection->request(HttpCall{"GET", "/api/health", {}, {}}).status != 200) return nullptr;
  return connection;
}

TEST(ConnectionsPerAddress, ADeviceHoldsAtMostTheLimitAndTheCounterAlwaysGetsIn) {
  TestHostOptions options;
  options.transport.connections_per_address = kLimit;
  options.connection_threads = 2;
  TestHost host(options);

  std::vector<std::unique_ptr<HttpConnection>> device;
  for (std::size_t i = 0; i < kLimit; ++i) {
    device.push_back(served_from(host, testing::kOtherDevice));
    ASSERT_TRUE(device.back()) << i;
  }
  // One more from that device is closed without an answer.
  HttpConnection refused(host.port(), testing::kOtherDevice);
  EXPECT_EQ(refused.request(HttpCall{"GET", "/api/health", {}, {}}).status, 0);

  // The host's own machine has no limit, and another device has its own.
  std::vector<std::unique_ptr<HttpConnection>> counter;
  for (std::size_t i = 0; i < 3 * kLimit; ++i) {
    counter.push_back(served_from(host, testing::kHostMachine));
    EXPECT_TRUE(counter.back()) << i;
  }
  EXPECT_TRUE(served_from(host, "127.0.0.3"));
  // The device's connections are still served.
  EXPECT_EQ(device.front()->request(HttpCall{"GET", "/api/health", {}, {}}).status, 200);

  // Connections that end give their places back (once the host has seen
  // them end).
  device.clear();
  std::size_t back = 0;
  const auto give_up = std::chrono::steady_clock::now() + testing::kClientDeadline;
  while (back < kLimit && std::chrono::steady_clock::now() < give_up) {
    if (auto connection = served_from(host, testing::kOtherDevice)) {
      device.push_back(std::move(connection));
      ++back;
    } else {
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(back, kLimit);
}

// A device's live-update sockets are among its connections, under their
// own lower limit.
TEST(ConnectionsPerAddress, LiveUpdateSocketsCountAmongTheDevicesConnections) {
  TestHostOptions options;
  options.transport.connections_per_address = kLimit;
  options.transport.websockets_per_address = kLimit - 1;
  TestHost host(options);
  std::vector<std::unique_ptr<testing::TestWebSocket>> screens;
  for (std::size_t i = 0; i < kLimit - 1; ++i) {
    screens.push_back(std::make_unique<testing::TestWebSocket>(host.port(), testing::HeaderList{}, "/api/ws",
                                                               testing::kOtherDevice));
    ASSERT_TRUE(screens.back()->is_open()) << i;
  }
  auto last = served_from(host, testing::kOtherDevice);
  ASSERT_TRUE(last);
  HttpConnection refused(host.port(), testing::kOtherDevice);
  EXPECT_EQ(refused.request(HttpCall{"GET", "/api/health", {}, {}}).status, 0);
  host.state().live_updates->send("still here");
  EXPECT_EQ(screens.front()->read_text(), "still here");
}

}  // namespace
}  // namespace brasvel::http
