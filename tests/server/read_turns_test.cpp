// Turns at the long reads' threads go to the waiting device holding the
// fewest; among equals, by arrival (or the last turn given), never by an
// address's text. A read asked by several devices goes with the first of
// them served.
#include "server/read_turns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace brasvel::server {
namespace {

namespace asio = boost::asio;

class ReadTurnsTest : public ::testing::Test {
 protected:
  // A read asked by `party`; once given, its turn is held in `held` and the
  // device it went to noted in `order` (with `name` when given).
  void ask(const std::shared_ptr<ReadParty>& party, const std::string& name = {}) {
    turns->async_take(party, asio::bind_executor(io, [this, name](std::string device) {
                        order.push_back(name.empty() ? device : name);
                        held.push_back(std::make_unique<ReadTurns::Turn>(turns->held(std::move(device))));
                      }));
    settle();
  }
  void ask(const std::string& device) { ask(std::make_shared<ReadParty>(device, nullptr)); }
  // The turn given `index`-th ends.
  void end(std::size_t index) {
    held.at(index).reset();
    settle();
  }
  void settle() {
    io.poll();
    io.restart();
  }

  asio::io_context io;
  std::shared_ptr<ReadTurns> turns = std::make_shared<ReadTurns>(2);
  std::vector<std::string> order;
  std::vector<std::unique_ptr<ReadTurns::Turn>> held;
};

TEST_F(ReadTurnsTest, FreeTurnsGoAtOnceThenToTheDeviceHoldingFewest) {
  for (int i = 0; i < 5; ++i) ask("A");
  EXPECT_EQ(order, (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(turns->running(), 2u);
  EXPECT_EQ(turns->waiting(), 3u);

  ask("B");
  ask("C");
  ask("B");
  end(0);  // B holds none: its first read goes before A's third
  EXPECT_EQ(order.back(), "B");
  end(1);  // A and C hold none: A's third read was asked before C's first
  EXPECT_EQ(order.back(), "A");
  end(2);  // C holds none, A and B one each
  EXPECT_EQ(order.back(), "C");
  end(3);  // A holds none, B was served before A: B's second read
  EXPECT_EQ(order.back(), "B");
  for (std::size_t i = 4; i < held.size(); ++i) end(i);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "A", "B", "A", "C", "B", "A", "A"}));
  held.clear();
  EXPECT_EQ(turns->running(), 0u);
  EXPECT_EQ(turns->waiting(), 0u);
}

TEST_F(ReadTurnsTest, AMovedTurnIsGivenBackOnce) {
  ask("A");
  ask("A");
  ask("A");
  {
    ReadTurns::Turn moved(std::move(*held.at(0)));
    held.at(0).reset();
    settle();
    EXPECT_EQ(order.size(), 2u);  // the moved-from turn gave nothing back
  }
  settle();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(turns->running(), 2u);
}

// Devices that each keep one read going, asking again as soon as it ends
// (they hold no turn and wait for none in between), beside a device that
// asked once: whatever the addresses' order as text, the one waiting is
// served before any of them asks twice.
struct Reloaders {
  const char* name;
  std::vector<std::string> reloading;
  std::string waiting;
};

class ReadTurnsByArrival : public ReadTurnsTest, public ::testing::WithParamInterface<Reloaders> {};

TEST_P(ReadTurnsByArrival, ADeviceAskingAgainRanksBehindOneAlreadyWaiting) {
  const auto& run = GetParam();
  // The two turns held by the first two devices, the others waiting.
  for (const auto& device : run.reloading) ask(device);
  ask(run.waiting);
  ASSERT_EQ(order.size(), 2u);
  // Each read that ends is asked again by its device at once.
  for (std::size_t i = 0; i < held.size() && i < 40; ++i) {
    const std::string device = order.at(i);
    end(i);
    if (device != run.waiting) ask(device);
  }
  // Every device asked once before the waiting one was served: it came
  // after them, and before any of them asked a second time.
  const auto served = std::find(order.begin(), order.end(), run.waiting);
  ASSERT_NE(served, order.end());
  EXPECT_EQ(served - order.begin(), static_cast<std::ptrdiff_t>(run.reloading.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ReadTurnsByArrival,
    ::testing::Values(
        Reloaders{"waiting_sorts_last", {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.9"}, "127.0.0.99"},
        Reloaders{"waiting_sorts_first", {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.9"}, "127.0.0.10"},
        Reloaders{"lan_addresses", {"192.168.1.3", "192.168.1.4", "192.168.1.5"}, "192.168.1.20"},
        Reloaders{"lan_addresses_reversed", {"192.168.1.20", "192.168.1.30", "192.168.1.40"}, "192.168.1.3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps of a line, with the address of each device chosen so that the
// order as text would give the other answer.
TEST_F(ReadTurnsTest, TiesGoByArrivalNeverByTheAddressText) {
  struct Step {
    const char* ask;       // a device that asks
    int end;               // then the turn given that many-th ends (-1: none)
    const char* expected;  // the device the next turn goes to (nullptr: none given)
  };
  // Two turns: .9 and .10 hold them; .2 (sorts between) and .99 wait.
  const std::vector<Step> steps = {
      {"127.0.0.9", -1, "127.0.0.9"},
      {"127.0.0.10", -1, "127.0.0.10"},
      {"127.0.0.99", -1, nullptr},
      {"127.0.0.2", -1, nullptr},
      // .9's read ends and .9 asks again: .99 waited longest.
      {nullptr, 0, "127.0.0.99"},
      {"127.0.0.9", -1, nullptr},
      // .10 ends: .2 is next, then .9 behind it.
      {nullptr, 1, "127.0.0.2"},
      {"127.0.0.10", -1, nullptr},
      {nullptr, 2, "127.0.0.9"},
      {nullptr, 3, "127.0.0.10"},
  };
  for (const auto& step : steps) {
    const std::size_t before = order.size();
    if (step.end >= 0) end(static_cast<std::size_t>(step.end));
    if (step.ask != nullptr) ask(step.ask);
    if (step.expected == nullptr) {
      EXPECT_EQ(order.size(), before) << "after " << (step.ask ? step.ask : "an end");
    } else {
      ASSERT_EQ(order.size(), before + 1) << "after " << (step.ask ? step.ask : "an end");
      EXPECT_EQ(order.back(), step.expected);
    }
  }
}

TEST_F(ReadTurnsTest, ASharedReadGoesWithTheFirstOfItsDevicesInLine) {
  // A holds both turns and keeps four more reads waiting.
  for (int i = 0; i < 6; ++i) ask("A");
  // The tablet's read is the same one A asked last: one read for both.
  auto shared = std::make_shared<ReadParty>("A", nullptr);
  ask(shared, "shared");
  ASSERT_TRUE(turns->join(*shared, "tablet", nullptr));
  EXPECT_EQ(turns->waiting(), 5u);  // one read, waiting in both lines

  end(0);  // the tablet holds none: the shared read goes at once
  EXPECT_EQ(order.back(), "shared");
  EXPECT_EQ(held.back()->device(), "tablet");
  EXPECT_EQ(turns->waiting(), 4u);
  end(1);  // A's own reads go on in their order
  EXPECT_EQ(order.back(), "A");
  end(2);
  EXPECT_EQ(order.back(), "A");
}

TEST_F(ReadTurnsTest, AJoinAfterTheReadWasGivenChangesNoLine) {
  auto party = std::make_shared<ReadParty>("A", nullptr);
  ask(party, "read");
  ASSERT_EQ(order.size(), 1u);
  // The read runs: a later request of it still joins, and stands in no line.
  EXPECT_TRUE(turns->join(*party, "B", nullptr));
  EXPECT_EQ(turns->waiting(), 0u);
  ask("C");
  ask("B");
  EXPECT_EQ(order, (std::vector<std::string>{"read", "C"}));
  end(0);
  EXPECT_EQ(order.back(), "B");
}

TEST_F(ReadTurnsTest, APartyWhoseClientsAllLeftGivesUpAndTakesNoMoreRequests) {
  auto gone = std::make_shared<ClientPresence>();
  auto party = std::make_shared<ReadParty>("A", gone);
  EXPECT_FALSE(party->give_up_if_unwanted());
  auto second = std::make_shared<ClientPresence>();
  ASSERT_TRUE(turns->join(*party, "B", second));
  gone->mark_gone();
  EXPECT_TRUE(party->wanted());  // B still waits
  EXPECT_EQ(party->devices(), (std::vector<std::string>{"B"}));
  EXPECT_FALSE(party->give_up_if_unwanted());
  second->mark_gone();
  EXPECT_TRUE(party->give_up_if_unwanted());
  EXPECT_FALSE(turns->join(*party, "C", nullptr));
}

TEST(ReadDevice, AnAddressIsOneDeviceWhateverItsForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.1.20", "192.168.1.20"},
      {"::ffff:192.168.1.20", "192.168.1.20"},
      {"fe80::1", "fe80::1"},
  };
  for (const auto& [address, device] : cases) {
    Request request;
    request.peer.ip = address;
    EXPECT_EQ(read_device(request), device) << address;
  }
}

}  // namespace
}  // namespace brasvel::server
