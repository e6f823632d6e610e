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
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>

#include "server/read_turns.h"
#include "server/shared_reads.h"
#include "store/database.h"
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
    changed_.wait(lock, [this] { return open_ || passes_ > 0; });
    if (!open_) --passes_;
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
  // Lets one closure through.
  void let_one() {
    std::lock_guard lock(mutex_);
    ++passes_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int passes_ = 0;
  bool open_ = false;
};

// Waits for `condition` (a guard against a hang, never a measure).
template <class Condition>
bool eventually(Condition condition) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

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

  // A read from `device` that holds its connection, and its thread, at the
  // gate.
  std::future<Result<store::DbResult<std::int64_t>>> held_read(const char* device = "127.0.0.2") {
    auto read = [this](sqlite3* db) {
      gate.wait();
      return store::query_row<std::int64_t>(db, "SELECT COUNT(*) FROM orders",
                                            [](const store::Statement& row) { return store::column_i64(row, 0); });
    };
    return start(io, run_read(host.state(), device, std::move(read)));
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

TEST_F(ReadTaskTest, AnotherDeviceIsAnsweredWhileOneDeviceKeepsSixtyReadsWaiting) {
  std::vector<std::future<Result<store::DbResult<std::int64_t>>>> flood;
  for (int i = 0; i < 60; ++i) flood.push_back(held_read("127.0.0.7"));
  ASSERT_TRUE(gate.wait_for_arrivals(2));  // both read threads held by that device
  ReadTurns& turns = *host.state().read_turns;
  ASSERT_TRUE(eventually([&] { return turns.waiting() == 58; }));

  const std::string staff = host.add_session("u2", "cashier");
  auto figures = std::async(std::launch::async, [&] {
    testing::HttpConnection tablet(host.port(), "127.0.0.8");
    return tablet.request({"GET", "/api/orders/summary", {testing::bearer(staff)}});
  });
  ASSERT_TRUE(eventually([&] { return turns.waiting() == 59; }));
  // One of the device's reads ends: the thread it frees goes to the tablet,
  // ahead of the 58 that wait.
  gate.let_one();
  const bool answered = figures.wait_for(kPatience) == std::future_status::ready;
  const std::size_t still_waiting = turns.waiting();
  gate.open();
  ASSERT_TRUE(answered);
  EXPECT_EQ(figures.get().status, 200);
  EXPECT_GE(still_waiting, 57u);
  for (auto& read : flood) EXPECT_TRUE(read.get().ok());
}

TEST_F(ReadTaskTest, IdenticalReadsAskedAtOnceAreReadOnceForEachStateOfTheStore) {
  // Both read threads held, so that the figures reads below wait together.
  auto first = held_read();
  auto second = held_read();
  ASSERT_TRUE(gate.wait_for_arrivals(2));
  ReadTurns& turns = *host.state().read_turns;
  SharedReads& shared = *host.state().shared_reads;
  const std::string staff = host.add_session("u2", "cashier");
  const auto ask = [&](int device) {
    return std::async(std::launch::async, [&, device] {
      testing::HttpConnection screen(host.port(), "127.0.0." + std::to_string(20 + device));
      return screen.request({"GET", "/api/orders/summary", {testing::bearer(staff)}});
    });
  };

  std::vector<std::future<testing::HttpReply>> before;
  for (int i = 0; i < 10; ++i) before.push_back(ask(i));
  ASSERT_TRUE(eventually([&] { return shared.waiting() == 9; }));
  EXPECT_EQ(turns.waiting(), 1u);  // one read for the ten
  EXPECT_EQ(shared.under_way(), 1u);

  // A sale recorded meanwhile: the same request now reads again.
  {
    const auto lock = host.state().db.lock();
    ASSERT_TRUE(store::execute(lock.db(),
                               "INSERT INTO orders (id, datetime, items_json, subtotal, total, payment_method, paid_at) "
                               "VALUES ('s1', '2026-12-16T10:00:00.000Z', '[]', 12.5, 12.5, 'cash', "
                               "'2026-12-16T10:00:00.000Z')")
                    .ok());
  }
  auto after = ask(10);
  ASSERT_TRUE(eventually([&] { return turns.waiting() == 2; }));
  EXPECT_EQ(shared.under_way(), 2u);

  gate.open();
  std::vector<testing::HttpReply> replies;
  for (auto& reply : before) replies.push_back(reply.get());
  for (const auto& reply : replies) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, replies.front().body);
  }
  const auto later = after.get();
  EXPECT_EQ(later.status, 200);
  // Asked after the sale, so read after it; the ten may see it too, as
  // their read began after it.
  EXPECT_NE(later.body.find(R"("orders":1)"), std::string::npos) << later.body;
  EXPECT_EQ(shared.under_way(), 0u);
  EXPECT_EQ(shared.waiting(), 0u);
  EXPECT_TRUE(first.get().ok());
  EXPECT_TRUE(second.get().ok());
}

}  // namespace
}  // namespace brasvel::server
