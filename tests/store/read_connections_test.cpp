#include "store/read_connections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/db_handle.h"
#include "store/log_bound.h"
#include "store/sql_probe.h"
#include "store/store_test.h"

namespace brasvel::store {
namespace {

using testing::query_value;

class ReadConnectionsTest : public testing::StoreTest {
 protected:
  void add_sale(const std::string& id) {
    run_sql("INSERT INTO orders (id, datetime, items_json, subtotal, total) VALUES ('" + id +
            "', '2026-12-16T10:00:00+00:00', '[]', 1, 1)");
  }
  std::shared_ptr<ReadConnections> reads = std::make_shared<ReadConnections>(dir_ / "pos.db");
};

TEST_F(ReadConnectionsTest, AReadNeitherWaitsForTheWriterNorHoldsItBack) {
  auto reading = reads->lease();
  ASSERT_TRUE(reading.ok()) << reading.error().message;
  ASSERT_TRUE(run_batch(reading->db(), "BEGIN").ok());
  EXPECT_EQ(query_value(reading->db(), "SELECT COUNT(*) FROM orders"), "0");

  add_sale("s1");  // commits while the read holds its snapshot
  EXPECT_EQ(query_value(reading->db(), "SELECT COUNT(*) FROM orders"), "0");
  auto next = reads->lease();
  ASSERT_TRUE(next.ok());
  EXPECT_NE(next->db(), reading->db());
  EXPECT_EQ(query_value(next->db(), "SELECT COUNT(*) FROM orders"), "1");
  ASSERT_TRUE(run_batch(reading->db(), "COMMIT").ok());
}

TEST_F(ReadConnectionsTest, ConnectionsComeBackForTheNextReadWithoutAnOldSnapshot) {
  sqlite3* first = nullptr;
  {
    auto lease = reads->lease();
    ASSERT_TRUE(lease.ok());
    first = lease->db();
  }
  {
    auto lease = reads->lease();
    ASSERT_TRUE(lease.ok());
    EXPECT_EQ(lease->db(), first);  // kept between reads
    // Given back inside a transaction: not lent again.
    ASSERT_TRUE(run_batch(lease->db(), "BEGIN; SELECT COUNT(*) FROM orders;").ok());
  }
  add_sale("s1");
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  EXPECT_EQ(query_value(lease->db(), "SELECT COUNT(*) FROM orders"), "1");
}

TEST_F(ReadConnectionsTest, ReadsCanNeitherWriteNorCheckpoint) {
  add_sale("s1");  // something in the log to copy
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  EXPECT_TRUE(sqlite3_db_readonly(lease->db(), "main"));
  auto written = execute(lease->db(), "DELETE FROM users");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code & 0xFF, SQLITE_READONLY);
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM users"), "2");
  for (const int mode : {SQLITE_CHECKPOINT_PASSIVE, SQLITE_CHECKPOINT_TRUNCATE}) {
    EXPECT_NE(sqlite3_wal_checkpoint_v2(lease->db(), nullptr, mode, nullptr, nullptr), SQLITE_OK) << mode;
  }
}

TEST_F(ReadConnectionsTest, CloseInterruptsAReadUnderWayAndRefusesLaterOnes) {
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  sqlite3* reader = lease->db();
  // Told once the endless read below is running.
  struct Running {
    std::promise<void> promise;
    bool told = false;
  } running;
  auto started = running.promise.get_future();
  sqlite3_progress_handler(
      reader, 1000,
      [](void* context) {
        auto* state = static_cast<Running*>(context);
        if (!state->told) state->promise.set_value();
        state->told = true;
        return 0;
      },
      &running);
  auto read = std::async(std::launch::async, [reader, lease = std::move(lease).value()]() mutable {
    const auto held = std::move(lease);  // given back when the read ends
    auto stmt = Statement::prepare(reader,
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT MAX(i) FROM n");
    if (!stmt) return stmt.error().message;
    auto step = stmt->step();
    return step ? std::string("finished") : step.error().message;
  });
  started.wait();
  EXPECT_TRUE(reads->close(std::chrono::seconds(10)));
  EXPECT_EQ(read.get(), "interrupted");
  EXPECT_FALSE(reads->lease().ok());
}

TEST_F(ReadConnectionsTest, CloseStopsALeaseWhoseStatementStartsAfterIt) {
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  EXPECT_FALSE(reads->close(std::chrono::milliseconds(0)));  // the lease is still out
  // Ten million rows: seconds when nothing stops it.
  auto stmt = Statement::prepare(
      lease->db(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000) SELECT MAX(i) FROM n");
  ASSERT_TRUE(stmt.ok());
  auto step = stmt->step();
  ASSERT_FALSE(step.ok());
  EXPECT_EQ(step.error().code, SQLITE_INTERRUPT);
}

TEST_F(ReadConnectionsTest, CloseReturnsOnlyOnceALentConnectionIsClosed) {
  struct Closing {
    std::atomic<bool> closed{false};
  } closing;
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  // A slow close, so that a close() that returns before it shows.
  sqlite3_trace_v2(
      lease->db(), SQLITE_TRACE_CLOSE,
      [](unsigned, void* context, void*, void*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        static_cast<Closing*>(context)->closed = true;
        return 0;
      },
      &closing);
  std::promise<void> closing_began;
  auto closed = std::async(std::launch::async, [&] {
    closing_began.set_value();
    return reads->close(std::chrono::seconds(10));
  });
  closing_began.get_future().wait();
  while (reads->lease().ok()) {
  }  // close() has begun: the lease can go back
  { const auto given_back = std::move(lease).value(); }
  EXPECT_TRUE(closed.get());
  EXPECT_TRUE(closing.closed);
}

// The writer as the host holds it, with read connections beside it.
class ReadConnectionsBesideWriterTest : public ReadConnectionsTest {
 protected:
  void SetUp() override {
    ReadConnectionsTest::SetUp();
    run_sql("CREATE TABLE filler (b BLOB)");
    auto opened = open_pos_database(dir_ / "pos.db");
    ASSERT_TRUE(opened.ok());
    writer.emplace(std::move(opened).value());
    reads = ReadConnections::beside(*writer, dir_ / "pos.db");
    ASSERT_NE(reads, nullptr);
  }
  // `mib` commits of 1 MiB each by the writer.
  void write_mib(int mib) {
    for (int i = 0; i < mib; ++i) {
      const auto lock = writer->lock();
      ASSERT_TRUE(execute(lock.db(), "INSERT INTO filler (b) VALUES (zeroblob(1048576))").ok());
    }
  }
  std::uintmax_t log_size() { return std::filesystem::file_size(dir_ / "pos.db-wal"); }
  // Waits for the log's thread (a guard against a hang, never a measure).
  template <class Condition>
  static bool wait_until(Condition condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::optional<DbHandle> writer;
};

TEST_F(ReadConnectionsTest, NoneBesideAWriterWhoseJournalIsNotWal) {
  run_sql("PRAGMA journal_mode=DELETE");
  const DbHandle writer(std::move(conn_));
  EXPECT_EQ(ReadConnections::beside(writer, dir_ / "pos.db"), nullptr);
}

TEST_F(ReadConnectionsBesideWriterTest, WithoutReadsTheWritersOwnCheckpointsKeepTheLogSmall) {
  write_mib(40);
  EXPECT_EQ(reads->logs_emptied(), 0u);
  EXPECT_LE(log_size(), static_cast<std::uintmax_t>(kLogEmptyAtBytes));
}

TEST_F(ReadConnectionsBesideWriterTest, TheWriterEmptiesTheLogOnceTheReadsAreIn) {
  auto reading = reads->lease();
  ASSERT_TRUE(reading.ok());
  ASSERT_TRUE(run_batch(reading->db(), "BEGIN; SELECT COUNT(*) FROM filler;").ok());
  // Commits go on while the snapshot keeps the log from starting over.
  write_mib(24);
  EXPECT_GT(log_size(), static_cast<std::uintmax_t>(kLogEmptyAtBytes));
  EXPECT_EQ(reads->logs_emptied(), 0u);

  // Once the read is in, the writer, which commits nothing more, empties the
  // log in a task of its own.
  ASSERT_TRUE(run_batch(reading->db(), "COMMIT").ok());
  { const auto given_back = std::move(reading).value(); }
  ASSERT_TRUE(wait_until([&] { return reads->logs_emptied() == 1u; }));
  EXPECT_EQ(log_size(), 0u);
  auto next = reads->lease();
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(query_value(next->db(), "SELECT COUNT(*) FROM filler"), "24");
  write_mib(1);
  EXPECT_LE(log_size(), static_cast<std::uintmax_t>(kLogKeptBytes));
}

TEST_F(ReadConnectionsBesideWriterTest, AReadThatOutlastsThePauseHoldsNoOtherAndTheLogIsEmptiedAfterIt) {
  auto reading = reads->lease();
  ASSERT_TRUE(reading.ok());
  ASSERT_TRUE(run_batch(reading->db(), "BEGIN; SELECT COUNT(*) FROM filler;").ok());
  write_mib(24);

  // Short reads are lent while the long one goes on, each within the pause
  // limit (a guard against a hang here, not a measured bound).
  for (int i = 0; i < 3; ++i) {
    auto next = std::async(std::launch::async, [this] {
      auto lease = reads->lease();
      return lease.ok() ? query_value(lease->db(), "SELECT COUNT(*) FROM filler") : lease.error().message;
    });
    ASSERT_EQ(next.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(next.get(), "24");
  }
  EXPECT_EQ(reads->logs_emptied(), 0u);

  ASSERT_TRUE(run_batch(reading->db(), "COMMIT").ok());
  { const auto given_back = std::move(reading).value(); }
  ASSERT_TRUE(wait_until([&] { return reads->logs_emptied() == 1u; }));
  EXPECT_EQ(log_size(), 0u);
}

TEST_F(ReadConnectionsBesideWriterTest, TheLogIsEmptiedWhileReadsKeepComing) {
  std::atomic<bool> writing{true};
  auto reader = [&] {
    int reads_done = 0;
    while (writing) {
      // Each holds its snapshot a moment, so that the two between them keep
      // the log from starting over by itself.
      auto lease = reads->lease();
      if (!lease.ok() || !run_batch(lease->db(), "BEGIN; SELECT COUNT(*) FROM filler;").ok()) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!run_batch(lease->db(), "COMMIT").ok()) return -1;
      ++reads_done;
    }
    return reads_done;
  };
  auto first = std::async(std::launch::async, reader);
  auto second = std::async(std::launch::async, reader);
  std::uintmax_t largest = 0;
  for (int i = 0; i < 8; ++i) {
    write_mib(10);
    largest = std::max(largest, log_size());
  }
  writing = false;
  EXPECT_GT(first.get(), 0);
  EXPECT_GT(second.get(), 0);
  EXPECT_GE(reads->logs_emptied(), 1u);
  EXPECT_LE(largest, static_cast<std::uintmax_t>(kLogBoundBytes));
}

// A log left above what is kept (its reads held it from starting over) is
// emptied once the commits pause, though it never reached the size that
// asks for it.
TEST_F(ReadConnectionsBesideWriterTest, ALogLeftLargeIsEmptiedOnceTheCommitsPause) {
  {
    auto reading = reads->lease();
    ASSERT_TRUE(reading.ok());
    ASSERT_TRUE(run_batch(reading->db(), "BEGIN; SELECT COUNT(*) FROM filler;").ok());
    write_mib(8);
    ASSERT_TRUE(run_batch(reading->db(), "COMMIT").ok());
  }
  ASSERT_GT(log_size(), static_cast<std::uintmax_t>(kLogKeptBytes));
  ASSERT_LT(log_size(), static_cast<std::uintmax_t>(kLogEmptyAtBytes));
  ASSERT_TRUE(wait_until([&] { return reads->logs_emptied() == 1u; }));
  EXPECT_EQ(log_size(), 0u);
  auto next = reads->lease();
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(query_value(next->db(), "SELECT COUNT(*) FROM filler"), "8");
}

TEST_F(ReadConnectionsTest, LeasesGivenBackWhileTheConnectionsCloseAreNeverTouchedAfterClosing) {
  // Connections given back, some inside a transaction (closed rather than
  // kept), while close() interrupts those out: run under the sanitizers.
  for (int round = 0; round < 20; ++round) {
    auto connections = std::make_shared<ReadConnections>(dir_ / "pos.db", 1);
    std::atomic<int> started{0};
    auto borrower = [&](bool dirty) {
      ++started;
      for (;;) {
        auto lease = connections->lease();
        if (!lease.ok()) return;
        if (dirty) (void)run_batch(lease->db(), "BEGIN; SELECT COUNT(*) FROM orders;");
      }
    };
    std::vector<std::thread> borrowers;
    for (int i = 0; i < 4; ++i) borrowers.emplace_back(borrower, i % 2 == 1);
    while (started < 4) std::this_thread::yield();
    EXPECT_TRUE(connections->close(std::chrono::seconds(20)));
    for (auto& thread : borrowers) thread.join();
  }
}

}  // namespace
}  // namespace brasvel::store
