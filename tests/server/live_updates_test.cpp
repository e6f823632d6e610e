/*
 * Checks LiveUpdates as a broadcast channel. send returns false and drops the message when no
 * receiver exists. Each receiver from subscribe gets, in order, only what was sent after it
 * subscribed. The channel holds 256 messages; a receiver further behind gets one Lagged result
 * with the count missed. Wakers run on each send and when the channel is destroyed; after that, a
 * receiver drains what remains and then reads Closed.
 */
#include "server/live_updates.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brasvel::server {
namespace {

using Status = LiveUpdates::Receiver::Status;

TEST(LiveUpdates, SendWithoutReceiversFailsAndIsLost) {
  LiveUpdates channel;
  EXPECT_FALSE(channel.send("lost"));
  auto receiver = channel.subscribe();
  EXPECT_EQ(receiver->try_receive().status, Status::Empty);
  EXPECT_TRUE(channel.send("seen"));
  EXPECT_EQ(receiver->try_receive().text(), "seen");
  // Dropping the last receiver leaves none, so send fails again.
  receiver.reset();
  EXPECT_FALSE(channel.send("lost again"));
}

TEST(LiveUpdates, EveryReceiverGetsWhatWasSentAfterItSubscribed) {
  LiveUpdates channel;
  auto first = channel.subscribe();
  channel.send("a");
  auto second = channel.subscribe();
  channel.send("b");

  EXPECT_EQ(first->try_receive().text(), "a");
  EXPECT_EQ(first->try_receive().text(), "b");
  EXPECT_EQ(first->try_receive().status, Status::Empty);
  const auto next = second->try_receive();
  EXPECT_EQ(next.status, Status::Message);
  EXPECT_EQ(next.text(), "b");
  EXPECT_EQ(second->try_receive().status, Status::Empty);
}

TEST(LiveUpdates, HoldsTheLast256AndReportsALagBeyond) {
  LiveUpdates channel;
  auto exact = channel.subscribe();
  for (int i = 0; i < 256; ++i) channel.send(std::to_string(i));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(exact->try_receive().text(), std::to_string(i));
  EXPECT_EQ(exact->try_receive().status, Status::Empty);

  auto slow = channel.subscribe();
  // 257 sends into a ring of 256 overwrite m0, so one is missed and reading resumes at m1.
  for (int i = 0; i < 257; ++i) channel.send("m" + std::to_string(i));
  const auto lagged = slow->try_receive();
  EXPECT_EQ(lagged.status, Status::Lagged);
  EXPECT_EQ(lagged.missed, 1u);
  // It goes on from the oldest message still held.
  EXPECT_EQ(slow->try_receive().text(), "m1");
}

TEST(LiveUpdates, WakesReceiversOnSendAndOnClose) {
  auto channel = std::make_unique<LiveUpdates>();
  auto receiver = channel->subscribe();
  std::atomic<int> wakes = 0;
  receiver->set_waker([&] { ++wakes; });
  channel->send("x");
  EXPECT_EQ(wakes, 1);
  // Destroying the channel is the second wake; the message sent before stays readable.
  channel.reset();
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(receiver->try_receive().text(), "x");
  EXPECT_EQ(receiver->try_receive().status, Status::Closed);
}

// Keys come out in alphabetical order; domains keep the order given.
TEST(LiveUpdates, StateChangedMessageHasSortedKeysAndTheGivenDomainOrder) {
  EXPECT_EQ(state_changed_message(42, {"products", "modifier_groups"}),
            R"({"domains":["products","modifier_groups"],"revision":42,"type":"state_changed"})");
  EXPECT_EQ(state_changed_message(-1, {}), R"({"domains":[],"revision":-1,"type":"state_changed"})");

  LiveUpdates channel;
  broadcast_state_changed(channel, 7, {"users"});  // no receiver: nothing happens
  auto receiver = channel.subscribe();
  broadcast_state_changed(channel, 8, {"full"});
  EXPECT_EQ(receiver->try_receive().text(), R"({"domains":["full"],"revision":8,"type":"state_changed"})");
}

}  // namespace
}  // namespace brasvel::server
