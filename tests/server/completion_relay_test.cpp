// Hand-offs of finished database work to the io threads: in order, in
// batches, each on its own executor.
#include "server/completion_relay.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace brasvel::server {
namespace {

namespace asio = boost::asio;

TEST(CompletionRelay, HandOffsMadeBeforeABatchStartsRunInOneBatchInOrder) {
  asio::io_context io;
  std::vector<asio::strand<asio::io_context::executor_type>> strands;
  for (int i = 0; i < 3; ++i) strands.push_back(asio::make_strand(io));
  std::vector<int> ran;
  std::vector<bool> in_strand;
  // Made from another thread, as the connection's thread makes them.
  std::thread([&] {
    for (int i = 0; i < 9; ++i) {
      asio::any_io_executor executor = strands[i % 3];
      auto& strand = strands[i % 3];
      completion_relay_of(executor).hand_off(executor, [&, i] {
        ran.push_back(i);
        in_strand.push_back(strand.running_in_this_thread());
      });
    }
  }).join();
  // One batch was posted; the io_context runs it and nothing else.
  EXPECT_EQ(io.poll_one(), 1u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(in_strand, std::vector<bool>(9, true));
  EXPECT_EQ(io.poll(), 0u);

  // A hand-off after the batch ran starts the next one.
  io.restart();
  asio::any_io_executor executor = strands[0];
  completion_relay_of(executor).hand_off(executor, [&] { ran.push_back(9); });
  EXPECT_EQ(io.poll(), 1u);
  EXPECT_EQ(ran.back(), 9);
}

TEST(CompletionRelay, WaitingHandOffsKeepTheIoContextRunningAndAreDroppedAtShutdown) {
  int ran = 0;
  {
    asio::io_context io;
    asio::any_io_executor executor = io.get_executor();
    completion_relay_of(executor).hand_off(executor, [&] { ++ran; });
    // Outstanding work: run() returns only once the hand-off has run.
    io.run();
    EXPECT_EQ(ran, 1);
    io.restart();
    completion_relay_of(executor).hand_off(executor, [&] { ++ran; });
  }
  // Destroyed with a hand-off waiting: dropped, not run.
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace brasvel::server
