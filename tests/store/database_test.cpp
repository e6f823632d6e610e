/*
 * Checks the store's SQLite layer against a fresh file per test: run_batch, execute with bound
 * values, the strict column readers, Transaction, waiting for another connection's write lock,
 * DbHandle's lock across threads and open failures. DatabaseTest opens t.db in a temporary
 * directory and gives table t the single row (1, 'x') before each test, so the counts and
 * concatenations below start from it.
 */
#include "store/database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "store/db_handle.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

// NOMUTEX puts each connection in SQLite's multi-thread mode, without a lock of its own, so each
// connection must be used by one thread at a time; URI allows file: names.
constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_ / "t.db", kFlags);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    conn_ = std::move(opened).value();
    ASSERT_TRUE(run_batch(db(), "CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 'x');").ok());
  }
  sqlite3* db() { return conn_.get(); }

  testing::TempDir dir_;
  Connection conn_;
};

TEST_F(DatabaseTest, BatchStopsAtFirstFailureAndKeepsEarlierEffects) {
  // The batch runs its statements in order and stops at the missing table: (2, 'y') stays and (3,
  // 'z') is never inserted, so t holds the fixture's row plus one, a count of 2.
  auto r = run_batch(db(), "PRAGMA journal_mode=WAL; INSERT INTO t VALUES (2, 'y'); INSERT INTO nope VALUES (1); "
                           "INSERT INTO t VALUES (3, 'z');");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "no such table: nope");
  auto count = Statement::prepare(db(), "SELECT COUNT(*) FROM t");
  ASSERT_TRUE(count.ok());
  ASSERT_EQ(*count->step(), Statement::Step::Row);
  EXPECT_EQ(*column_i64(*count, 0), 2);
  // A batch holding no statement, only a comment, is not a failure.
  EXPECT_TRUE(run_batch(db(), "  -- only a comment\n").ok());
}

TEST_F(DatabaseTest, ExecuteBindsEveryKindAndRefusesAWrongCount) {
  const std::uint8_t bytes[] = {0xFF, 0x00, 0x7F};
  auto n = execute(db(), "INSERT INTO t VALUES (?1, ?2)", std::int64_t{7}, Blob(bytes));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 1);
  // Two placeholders given one value give ParameterCount, with both counts in the message.
  auto wrong = execute(db(), "INSERT INTO t VALUES (?1, ?2)", 1);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().kind, DbError::Kind::ParameterCount);
  EXPECT_EQ(wrong.error().message, "Wrong number of parameters passed to query. Got 1, needed 2");
  std::optional<std::string> none;
  EXPECT_TRUE(execute(db(), "INSERT INTO t VALUES (?1, ?2)", none, 2.5).ok());
  EXPECT_TRUE(execute(db(), "INSERT INTO t VALUES (?1, ?2)", Blob(), std::string("s")).ok());
}

// One row of each kind: each reader accepts only its own storage type, so an INTEGER also reads as
// a double but never as text, and a NULL only through the opt readers, which give an empty
// optional.
TEST_F(DatabaseTest, StrictColumnReaders) {
  ASSERT_TRUE(run_batch(db(), "DELETE FROM t;"
                              "CREATE TABLE v (i, big, r, txt, nul, bl, bad);"
                              "INSERT INTO v VALUES (12, 2147483648, 3.0, 'héllo', NULL, X'FF007F', CAST(X'FF' AS TEXT));")
                  .ok());
  auto s = Statement::prepare(db(), "SELECT i, big, r, txt, nul, bl, bad FROM v");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(*s->step(), Statement::Step::Row);
  const auto& st = *s;

  EXPECT_EQ(*column_i32(st, 0), 12);
  EXPECT_EQ(*column_double(st, 0), 12.0);
  EXPECT_FALSE(column_text(st, 0).ok());

  // 2147483648 is one past the largest 32-bit int, so column_i32 reports OutOfRange while
  // column_i64 reads it.
  ASSERT_FALSE(column_i32(st, 1).ok());
  EXPECT_EQ(column_i32(st, 1).error().kind, DbError::Kind::OutOfRange);
  EXPECT_EQ(*column_i64(st, 1), 2147483648LL);

  EXPECT_FALSE(column_i32(st, 2).ok());  // a REAL is never an integer, even 3.0
  EXPECT_EQ(*column_double(st, 2), 3.0);

  EXPECT_EQ(*column_text(st, 3), "héllo");
  EXPECT_FALSE(column_i32(st, 3).ok());
  EXPECT_FALSE(column_blob(st, 3).ok());

  EXPECT_FALSE(column_text(st, 4).ok());
  EXPECT_EQ(column_text(st, 4).error().message, "Invalid column type Null at index: 4, name: nul");
  EXPECT_FALSE(column_opt_text(st, 4)->has_value());
  EXPECT_FALSE(column_opt_i32(st, 4)->has_value());
  EXPECT_FALSE(column_double(st, 4).ok());

  EXPECT_EQ(*column_blob(st, 5), (std::vector<std::uint8_t>{0xFF, 0x00, 0x7F}));
  EXPECT_FALSE(column_text(st, 5).ok());

  // CAST(X'FF' AS TEXT) stores a byte that is not valid UTF-8, so reading it as text fails with
  // Conversion.
  ASSERT_FALSE(column_text(st, 6).ok());  // invalid UTF-8
  EXPECT_EQ(column_text(st, 6).error().kind, DbError::Kind::Conversion);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  {
    // This transaction is dropped uncommitted, so its row is rolled back and only 'x' and 'kept'
    // remain.
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(execute(db(), "INSERT INTO t VALUES (2, 'dropped')").ok());
  }
  {
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(execute(db(), "INSERT INTO t VALUES (3, 'kept')").ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  auto s = Statement::prepare(db(), "SELECT group_concat(b) FROM t ORDER BY rowid");
  ASSERT_EQ(*s->step(), Statement::Step::Row);
  EXPECT_EQ(*column_text(*s, 0), "x,kept");
}

// Another connection holding the write lock for a moment (the checkpoint
// that empties the log does): a transaction that reads before it writes
// waits for the lock instead of failing its first write at once.
TEST_F(DatabaseTest, ATransactionWaitsForTheWriteLockAnotherConnectionHolds) {
  ASSERT_TRUE(run_batch(db(), "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000;").ok());
  auto other = Connection::open(dir_ / "t.db", kFlags);
  ASSERT_TRUE(other.ok());
  // The other connection takes the write lock, and a thread gives it back after 100 ms, well
  // within the 5000 ms busy timeout set above.
  ASSERT_TRUE(run_batch(other->get(), "BEGIN IMMEDIATE;").ok());
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)run_batch(other->get(), "COMMIT;");
  });
  auto tx = Transaction::begin(db());
  ASSERT_TRUE(tx.ok()) << tx.error().message;
  ASSERT_TRUE(execute(db(), "SELECT COUNT(*) FROM t").ok());
  auto wrote = execute(db(), "INSERT INTO t VALUES (2, 'y')");
  EXPECT_TRUE(wrote.ok()) << wrote.error().message;
  EXPECT_TRUE(tx->commit().ok());
  holder.join();
}

// Eight threads each take the lock 50 times; inside counts the threads holding it, so any overlap
// is seen, and the counter must end at 8 × 50 = 400.
TEST(DbHandleTest, LockGivesExclusiveUseAcrossThreads) {
  testing::TempDir dir;
  auto opened = Connection::open(dir / "h.db", kFlags);
  ASSERT_TRUE(opened.ok());
  DbHandle handle(std::move(opened).value());
  {
    auto lock = handle.lock();
    ASSERT_TRUE(run_batch(lock.db(), "CREATE TABLE c (n INTEGER); INSERT INTO c VALUES (0);").ok());
  }
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread captures its own copy of the handle; all copies lock the one connection.
    threads.emplace_back([&, copy = handle] {
      for (int j = 0; j < 50; ++j) {
        auto lock = copy.lock();
        if (inside.fetch_add(1) != 0) overlap = true;
        (void)execute(lock.db(), "UPDATE c SET n = n + 1");
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  auto lock = handle.lock();
  auto s = Statement::prepare(lock.db(), "SELECT n FROM c");
  ASSERT_EQ(*s->step(), Statement::Step::Row);
  EXPECT_EQ(*column_i64(*s, 0), 400);
}

TEST(ConnectionTest, OpenFailureReportsSqliteText) {
  testing::TempDir dir;
  // The missing directory makes the open fail, and the error carries SQLite's own message.
  auto r = Connection::open(dir / "missing" / "x.db", kFlags);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unable to open database file");
}

}  // namespace
}  // namespace brasvel::store
