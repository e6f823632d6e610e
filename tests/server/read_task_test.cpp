// Long reads and blocking work on pools of their own: neither waits behind
// the other.
#include "server/read_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>

#include "server/read_turns.h"
#include "server/shared_reads.h"
#include "common/json_write.h"
#include "store/database.h"
#include "store/log_bound.h"
#include "store/read_connections.h"
#include "store/sale_instants.h"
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
  // Reads in slices of five sales, so that a few dozen take many slices.
  static testing::TestHostOptions options() {
    auto options = testing::pos_database_options();
    options.prepare_state = [](ApiState& state) { state.read_slice_sales = 5; };
    return options;
  }

  ReadTaskTest() : host(options()) {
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
    return start(io, run_read(host.state(), std::make_shared<ReadParty>(device, nullptr), std::move(read)));
  }
  std::future<Result<std::monostate>> held_blocking() {
    auto work = [this] { gate.wait(); };
    return start(io, run_blocking(*host.state().blocking, std::move(work)));
  }

  // `count` sales of total 1, created an hour apart, with their instants.
  void store_sales(int count) {
    const auto lock = host.state().db.lock();
    ASSERT_TRUE(store::execute(lock.db(),
                               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
                               "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method) "
                               "SELECT 's' || i, strftime('%Y-%m-%dT%H:%M:%S+00:00', 1767225600 + i * 3600, "
                               "'unixepoch'), '[]', 1, 0, 1, 'cash' FROM n",
                               count)
                    .ok());
    ASSERT_TRUE(store::fill_sale_instants(lock.db()).ok());
  }
  // Both read threads held by another device (127.0.0.7), with `more` of its
  // reads waiting behind them.
  std::vector<std::future<Result<store::DbResult<std::int64_t>>>> hold_the_read_threads(std::size_t more) {
    std::vector<std::future<Result<store::DbResult<std::int64_t>>>> held;
    for (std::size_t i = 0; i < 2 + more; ++i) held.push_back(held_read("127.0.0.7"));
    EXPECT_TRUE(gate.wait_for_arrivals(2));
    EXPECT_TRUE(eventually([&] { return host.state().read_turns->waiting() == more; }));
    return held;
  }
  // One of those reads ends: its thread goes to the figures read that waits
  // (its device holds none), whose first slice runs; the thread then goes
  // back to the other device, and the figures' next slice waits.
  void let_the_first_slice_run(std::size_t waiting_after) {
    gate.let_one();
    ASSERT_TRUE(gate.wait_for_arrivals(3));
    ASSERT_TRUE(eventually([&] { return host.state().read_turns->waiting() == waiting_after; }))
        << host.state().read_turns->waiting() << " " << host.state().read_turns->running();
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


TEST_F(ReadTaskTest, AReadSharedWithADeviceWhoseLineIsLongGoesInTheOtherDevicesTurn) {
  auto flood = hold_the_read_threads(58);
  ReadTurns& turns = *host.state().read_turns;
  SharedReads& shared = *host.state().shared_reads;
  const std::string staff = host.add_session("u2", "cashier");
  const auto ask = [&](const std::string& device) {
    return std::async(std::launch::async, [&, device] {
      testing::HttpConnection screen(host.port(), device);
      return screen.request({"GET", "/api/orders/summary", {testing::bearer(staff)}});
    });
  };
  // The busy device asks for today's figures at the back of its line; the
  // tablet asks for the same, and waits for that read.
  auto busy = ask("127.0.0.7");
  ASSERT_TRUE(eventually([&] { return turns.waiting() == 59; }));
  auto tablet = ask("127.0.0.8");
  ASSERT_TRUE(eventually([&] { return shared.waiting() == 1; }));
  EXPECT_EQ(turns.waiting(), 59u);

  // A thread frees: the tablet holds none, so the shared read goes at once,
  // ahead of the 58 the busy device keeps waiting.
  gate.let_one();
  const bool answered = tablet.wait_for(kPatience) == std::future_status::ready &&
                        busy.wait_for(kPatience) == std::future_status::ready;
  const std::size_t still_waiting = turns.waiting();
  gate.open();
  ASSERT_TRUE(answered);
  EXPECT_GE(still_waiting, 57u);
  const auto reply = tablet.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(busy.get().body, reply.body);
  for (auto& read : flood) EXPECT_TRUE(read.get().ok());
}

TEST_F(ReadTaskTest, ABackupImportDuringAReadInSlicesGivesTheNewShopsFigures) {
  store_sales(40);
  auto flood = hold_the_read_threads(8);
  const std::string staff = host.add_session("u2", "cashier");
  const std::string admin = host.add_session("u1", "admin");
  auto figures = std::async(std::launch::async, [&] {
    testing::HttpConnection screen(host.port(), "127.0.0.8");
    return screen.request({"GET", "/api/orders/summary", {testing::bearer(staff)}});
  });
  ASSERT_TRUE(eventually([&] { return host.state().read_turns->waiting() == 9; }));
  let_the_first_slice_run(8);

  // The first slice read the shop of 40; another shop of two sales comes in.
  const auto imported = host.post_json(
      "/api/backup/import",
      R"({"version":2,"settings":{},"users":[{"id":"u1","name":"A","pin":"1234","role":"admin"}],"orders":[)"
      R"({"id":"b1","datetime":"2026-02-01T10:00:00+00:00","items_json":"[]","subtotal":7,"tax":0,"total":7,)"
      R"("payment_method":"cash"},)"
      R"({"id":"b2","datetime":"2026-02-02T10:00:00+00:00","items_json":"[]","subtotal":5,"tax":0,"total":5,)"
      R"("payment_method":"card"}]})",
      {testing::bearer(admin)});
  ASSERT_EQ(imported.status, 200) << imported.body;
  gate.open();
  ASSERT_EQ(figures.wait_for(kPatience), std::future_status::ready);
  const auto reply = figures.get();
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json read = Json::parse(reply.body);
  EXPECT_EQ(read["orders"], 2);
  EXPECT_EQ(read["revenue"], 12.0);
  for (auto& held : flood) EXPECT_TRUE(held.get().ok());
}

TEST_F(ReadTaskTest, AReadWhoseClientWentAwayStopsAtItsNextSlice) {
  store_sales(200);  // 40 slices and more for the whole read
  auto flood = hold_the_read_threads(8);
  store::ReadConnections& reads = *host.state().reads;
  const std::string staff = host.add_session("u2", "cashier");

  // A client that asks for every sale's figures, then leaves unanswered.
  asio::io_context client_io;
  asio::ip::tcp::socket client(client_io);
  client.open(asio::ip::tcp::v4());
  client.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.8"), 0));
  client.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), host.port()));
  asio::write(client, asio::buffer("GET /api/orders/summary HTTP/1.1\r\nhost: pos\r\nauthorization: Bearer " + staff +
                                   "\r\n\r\n"));
  ASSERT_TRUE(eventually([&] { return host.state().read_turns->waiting() == 9; }));
  let_the_first_slice_run(8);
  client.close();
  SharedReads& shared = *host.state().shared_reads;
  ASSERT_TRUE(eventually([&] { return shared.under_way() == 1 && shared.wanted() == 0; }));
  gate.open();
  for (auto& held : flood) EXPECT_TRUE(held.get().ok());
  ASSERT_TRUE(eventually([&] { return shared.under_way() == 0; }));
  // The ten reads of the other device and the slice read before the client
  // left: never the rest.
  EXPECT_EQ(reads.leases(), 10u + 1u);

  // The next read is answered as usual.
  EXPECT_EQ(host.get("/api/orders/summary", {testing::bearer(staff)}).status, 200);
}

// Sales stored while a read in slices goes on are each counted once, as
// they stood when a slice read them: the reply is the figures of the store
// as it stands at the end, as a read made afterwards gives them.
struct StoredDuring {
  const char* name;
  std::string query;
  int orders;  // counted in the end
};

class ReadInSlices : public ReadTaskTest, public ::testing::WithParamInterface<StoredDuring> {};

TEST_P(ReadInSlices, CountsOnceEachSaleStoredDuringIt) {
  store_sales(40);
  auto flood = hold_the_read_threads(8);
  const std::string staff = host.add_session("u2", "cashier");
  const std::string target = "/api/orders/summary" + GetParam().query;
  auto figures = std::async(std::launch::async, [&] {
    testing::HttpConnection screen(host.port(), "127.0.0.8");
    return screen.request({"GET", target, {testing::bearer(staff)}});
  });
  ASSERT_TRUE(eventually([&] { return host.state().read_turns->waiting() == 9; }));
  let_the_first_slice_run(8);
  {
    const auto lock = host.state().db.lock();
    // A new sale; one created on 1 January and paid now; one paid at the
    // very time of a sale already read (a tie on its place); an open order
    // cancelled, which is no sale.
    ASSERT_TRUE(store::run_batch(lock.db(),
                                 "INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method, "
                                 "paid_at) VALUES "
                                 "('new', '2026-12-16T10:00:00+00:00', '[{\"name\":\"Atay\",\"qty\":3}]', 8, 0, 8, "
                                 "'card', '2026-12-16T10:00:00+00:00'), "
                                 "('late', '2026-01-01T10:30:00+00:00', '[{\"name\":\"Msemen\",\"qty\":2}]', 16, 0, "
                                 "16, 'cash', '2026-12-16T10:01:00.000Z'), "
                                 "('tie', '2026-01-01T00:00:00+00:00', '[]', 32, 0, 32, 'cash', "
                                 "'2026-01-02T15:00:00+00:00');"
                                 "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, "
                                 "datetime, status) VALUES ('gone', 3, '[]', 64, 0, 64, '2026-01-01T09:00:00+00:00', "
                                 "'cancelled');")
                    .ok());
  }
  gate.open();
  ASSERT_EQ(figures.wait_for(kPatience), std::future_status::ready);
  const auto during = figures.get();
  ASSERT_EQ(during.status, 200) << during.body;
  EXPECT_EQ(Json::parse(during.body)["orders"], GetParam().orders);
  EXPECT_EQ(during.body, host.get(target, {testing::bearer(staff)}).body);
  for (auto& held : flood) EXPECT_TRUE(held.get().ok());
}

INSTANTIATE_TEST_SUITE_P(
    Periods, ReadInSlices,
    ::testing::Values(StoredDuring{"every_sale", "", 43},
                      // The 40 (hours of 1 and 2 January), the late-paid one
                      // and the tie; the first two days as buckets.
                      StoredDuring{"january",
                                   "?from=1767225600000&to=1769904000000&days=1767225600000,1767312000000,"
                                   "1767398400000",
                                   42}),
    [](const auto& info) { return std::string(info.param.name); });

// Two screens reload every sale's figures without pause, each read in many
// slices of its own, while the writer fills the log: between two slices the
// reads let the log start over or be emptied, and it stays within its bound.
TEST_F(ReadTaskTest, TheLogIsEmptiedWhileLongReadsFollowOneAnotherWithoutPause) {
  store_sales(600);
  std::string log;
  {
    const auto lock = host.state().db.lock();
    ASSERT_TRUE(store::execute(lock.db(), "CREATE TABLE filler (b BLOB)").ok());
    auto file = store::query_row<std::string>(lock.db(), "SELECT file FROM pragma_database_list WHERE name = 'main'",
                                              [](const store::Statement& row) { return store::column_text(row, 0); });
    ASSERT_TRUE(file.ok());
    log = *file + "-wal";
  }
  const std::string staff = host.add_session("u2", "cashier");
  std::atomic<bool> reading{true};
  const auto reload = [&](const std::string& device) {
    testing::HttpConnection screen(host.port(), device);
    int answered = 0;
    while (reading) {
      const auto reply = screen.request({"GET", "/api/orders/summary", {testing::bearer(staff)}});
      if (reply.status != 200 || Json::parse(reply.body)["orders"] != 600) return -1;
      ++answered;
    }
    return answered;
  };
  auto first = std::async(std::launch::async, reload, "127.0.0.20");
  auto second = std::async(std::launch::async, reload, "127.0.0.21");
  // 100 MiB in commits of 4 MiB one after another.
  std::uintmax_t largest = 0;
  for (int i = 0; i < 25; ++i) {
    {
      const auto lock = host.state().db.lock();
      ASSERT_TRUE(store::execute(lock.db(), "INSERT INTO filler (b) VALUES (zeroblob(4194304))").ok());
    }
    largest = std::max(largest, std::filesystem::file_size(log));
  }
  reading = false;
  EXPECT_GT(first.get(), 0);
  EXPECT_GT(second.get(), 0);
  EXPECT_LE(largest, static_cast<std::uintmax_t>(store::kLogBoundBytes));
}

}  // namespace
}  // namespace brasvel::server
