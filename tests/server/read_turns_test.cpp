// Turns at the long reads' threads go to the waiting device holding the
// fewest, so one device's queue never stands ahead of another's first read.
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
  // `device` asks for a turn; once given, it is held in `held`.
  void ask(const std::string& device) {
    turns->async_take(device, asio::bind_executor(io, [this, device] {
                        order.push_back(device);
                        held.push_back(std::make_unique<ReadTurns::Turn>(turns->held(device)));
                      }));
    io.poll();
    io.restart();
  }
  // The turn given `index`-th ends.
  void end(std::size_t index) {
    held.at(index).reset();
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
  end(1);  // C's first read
  EXPECT_EQ(order, (std::vector<std::string>{"A", "A", "B", "C"}));
  end(2);  // A and B hold none now: A was served longer ago
  EXPECT_EQ(order.back(), "A");
  end(3);  // B holds none, A one
  EXPECT_EQ(order.back(), "B");
  for (std::size_t i = 4; i < held.size(); ++i) end(i);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "A", "B", "C", "A", "B", "A", "A"}));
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
    io.poll();
    io.restart();
    EXPECT_EQ(order.size(), 2u);  // the moved-from turn gave nothing back
  }
  io.poll();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(turns->running(), 2u);
}

}  // namespace
}  // namespace brasvel::server
