// Long reads and blocking work on pools of their own: neither waits behind
// the other.
#include "server/read_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>

#include "support/pos_database_host.h"

namespace brasvel::server {
namespace {

namespace asio = boost::asio;

// Guards against a hang only; never a measured duration.
constexpr auto kPatience = std::chrono::seconds(20);

// Runs `task` on `io`; its result comes through the future.
template <class T>
std::future<T> start(asio::io_context& io, asio::awaitable<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  auto run = [](asio::awaitable<T> awaited, std::shared_ptr<std::promise<T>> to) -> asio::awaitable<void> {
    T value = co_await std::move(awaited);
    to->set_value(std::move(value));
  };
  asio::co_spawn(io, run(std::move(task), std::move(promise)), asio::detached);
  return future;
}

// Closures that wait at a gate until the test opens it, counting those that
// got there.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool wait_for_arrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

class ReadTaskTest : public ::testing::Test {
 protected:
  ReadTaskTest() : host(testing::pos_database_options()) {
    thread = std::thread([this] { io.run(); });
  }
  ~ReadTaskTest() override {
    gate.open();
    work.reset();
    thread.join();
  }

  // A read that holds its connection, and its thread, at the gate.
  std::future<Result<store::DbResult<std::int64_t>>> held_read() {
    auto read = [this](sqlite3* db) {
      gate.wait();
      return store::query_row<std::int64_t>(db, "SELECT COUNT(*) FROM orders",
                                            [](const store::Statement& row) { return store::column_i64(row, 0); });
    };
    return start(io, run_read(host.state(), "127.0.0.2", std::move(read)));
  }
  std::future<Result<std::monostate>> held_blocking() {
    auto work = [this] { gate.wait(); };
    return start(io, run_blocking(*host.state().blocking, std::move(work)));
  }

  testing::TestHost host;
  Gate gate;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread;
};

TEST_F(ReadTaskTest, BlockingWorkRunsWhileEveryReadThreadIsBusy) {
  ASSERT_TRUE(host.state().reads);
  // More reads than the test host's two read threads: the others wait.
  std::vector<std::future<Result<store::DbResult<std::int64_t>>>> reads;
  for (int i = 0; i < 4; ++i) reads.push_back(held_read());
  ASSERT_TRUE(gate.wait_for_arrivals(2));

  auto ticket = [] { return 7; };
  auto printed = start(io, run_blocking(*host.state().blocking, std::move(ticket)));
  const bool ran = printed.wait_for(kPatience) == std::future_status::ready;
  gate.open();
  ASSERT_TRUE(ran);
  EXPECT_EQ(printed.get().value(), 7);
  for (auto& read : reads) {
    auto outcome = read.get();
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().value(), 0);
  }
}

TEST_F(ReadTaskTest, AReadAnswersWhileEveryBlockingThreadIsBusy) {
  std::vector<std::future<Result<std::monostate>>> busy;
  for (int i = 0; i < 4; ++i) busy.push_back(held_blocking());
  ASSERT_TRUE(gate.wait_for_arrivals(2));  // the test host's two blocking threads

  const std::string staff = host.add_session("u2", "cashier");
  auto history = std::async(std::launch::async, [&] {
    return host.get("/api/orders/history", {testing::bearer(staff)});
  });
  const bool answered = history.wait_for(kPatience) == std::future_status::ready;
  gate.open();
  ASSERT_TRUE(answered);
  const auto reply = history.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"next":null,"orders":[]})");
  for (auto& work : busy) EXPECT_TRUE(work.get().ok());
}

}  // namespace
}  // namespace brasvel::server
