// The shared connection: work in arrival order on its own thread, and the
// statements kept per connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "store/db_handle.h"
#include "store/sql_probe.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

template <class F>
class Task final : public DbTask {
 public:
  explicit Task(F f) : f_(std::move(f)) {}
  void run(sqlite3* db) override { f_(db); }

 private:
  F f_;
};

template <class F>
std::unique_ptr<DbTask> task(F f) {
  return std::make_unique<Task<F>>(std::move(f));
}

class Noop final : public DbTask {
 public:
  void run(sqlite3*) override {}
};

class SharedConnectionTest : public ::testing::Test {
 protected:
  SharedConnectionTest() {
    auto opened = Connection::open(dir_ / "h.db", kFlags);
    EXPECT_TRUE(opened.ok());
    handle_.emplace(std::move(opened).value());
    auto lock = handle_->lock();
    EXPECT_TRUE(run_batch(lock.db(), "PRAGMA synchronous=OFF; CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER);").ok());
  }

  std::vector<std::string> keys() {
    auto lock = handle_->lock();
    auto stmt = Statement::prepare(lock.db(), "SELECT k FROM t ORDER BY rowid");
    std::vector<std::string> out;
    while (*stmt->step() == Statement::Step::Row) out.push_back(*column_text(*stmt, 0));
    return out;
  }

  // Runs `f` on the connection's thread and waits for it.
  template <class F>
  auto on_connection(F f) {
    std::promise<std::invoke_result_t<F&, sqlite3*>> done;
    auto result = done.get_future();
    handle_->submit(task([&](sqlite3* db) { done.set_value(f(db)); }));
    return result.get();
  }

  testing::TempDir dir_;
  std::optional<DbHandle> handle_;
};

TEST_F(SharedConnectionTest, WritersCommitInTheOrderTheirWorkArrived) {
  constexpr int kThreads = 8;
  constexpr int kEach = 40;
  std::latch start(kThreads);
  std::vector<std::thread> writers;
  // Each writer gives its next write only after the previous was done, so
  // its own writes arrive in order; a lock taken in between is served in
  // its turn too.
  for (int w = 0; w < kThreads; ++w) {
    writers.emplace_back([&, w] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        const std::string key = std::to_string(w) + ":" + std::to_string(i);
        if (i % 10 == 5) {
          auto lock = handle_->lock();
          ASSERT_TRUE(execute(lock.db(), "INSERT INTO t (k, n) VALUES (?1, ?2)", key, std::int64_t{i}).ok());
          continue;
        }
        const bool written = on_connection([&](sqlite3* db) {
          auto tx = Transaction::begin(db);
          if (!tx) return false;
          if (!execute(db, "INSERT INTO t (k, n) VALUES (?1, ?2)", key, std::int64_t{i})) return false;
          return tx->commit().ok();
        });
        ASSERT_TRUE(written);
      }
    });
  }
  for (auto& writer : writers) writer.join();

  const auto stored = keys();
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& key : stored) {
    const int w = std::stoi(key.substr(0, key.find(':')));
    EXPECT_EQ(key, std::to_string(w) + ":" + std::to_string(next[w])) << "out of order";
    ++next[w];
  }
}

TEST_F(SharedConnectionTest, TasksRunInTheOrderTheyWereGiven) {
  std::vector<int> order;
  std::promise<void> last;
  for (int i = 0; i < 100; ++i) {
    handle_->submit(task([&order, i](sqlite3*) { order.push_back(i); }));
  }
  handle_->submit(task([&](sqlite3*) { last.set_value(); }));
  last.get_future().get();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(SharedConnectionTest, ATaskRunsAtOnceOnlyWhenNothingElseIsWaitingOrRunning) {
  bool ran = false;
  auto here = task([&](sqlite3* db) { ran = db != nullptr; });
  // The fixture's lock has just been given back: the thread becomes idle
  // once it has noticed.
  while (!handle_->run_if_idle(*here)) std::this_thread::yield();
  EXPECT_TRUE(ran);

  ran = false;
  std::promise<void> release;
  std::promise<void> holding;
  std::thread holder([&] {
    auto lock = handle_->lock();
    holding.set_value();
    release.get_future().get();
  });
  holding.get_future().get();
  EXPECT_FALSE(handle_->run_if_idle(*here));  // the connection is lent out
  EXPECT_FALSE(ran);
  release.set_value();
  holder.join();
}

// A task that notes the published count when it hands its outcome on.
class CountingTask final : public DbTask {
 public:
  CountingTask(const DbHandle& handle, std::string sql, std::promise<std::int64_t>& done)
      : handle_(handle), sql_(std::move(sql)), done_(done) {}
  void run(sqlite3* db) override { (void)run_batch(db, sql_); }
  void finish() override { done_.set_value(handle_.changes()); }

 private:
  const DbHandle& handle_;
  std::string sql_;
  std::promise<std::int64_t>& done_;
};

TEST_F(SharedConnectionTest, EveryWriteMovesThePublishedChangesBeforeItsOutcomeIsHandedOn) {
  const std::int64_t start = handle_->changes();
  // Reads leave it where it is.
  EXPECT_EQ(keys().size(), 0u);
  EXPECT_EQ(handle_->changes(), start);

  // A task on the connection's thread: moved before finish() runs.
  std::promise<std::int64_t> seen;
  handle_->submit(std::make_unique<CountingTask>(*handle_, "INSERT INTO t (k, n) VALUES ('a', 1)", seen));
  EXPECT_EQ(seen.get_future().get(), start + 1);

  // A task run at once on the caller's thread, and a lock.
  std::promise<std::int64_t> seen_here;
  CountingTask here(*handle_, "UPDATE t SET n = 2 WHERE k = 'a'", seen_here);
  while (!handle_->run_if_idle(here)) std::this_thread::yield();
  EXPECT_EQ(seen_here.get_future().get(), start + 2);
  {
    auto lock = handle_->lock();
    ASSERT_TRUE(run_batch(lock.db(), "DELETE FROM t").ok());
  }
  EXPECT_EQ(handle_->changes(), start + 3);

  // A write rolled back moves it too; one that matches no row does not.
  {
    auto lock = handle_->lock();
    auto tx = Transaction::begin(lock.db());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(run_batch(lock.db(), "INSERT INTO t (k, n) VALUES ('b', 1); UPDATE t SET n = 0 WHERE k = 'none'").ok());
  }
  EXPECT_EQ(handle_->changes(), start + 4);
  EXPECT_EQ(keys().size(), 0u);
}

TEST_F(SharedConnectionTest, ALockTakenInsideATaskLendsTheConnectionAtOnce) {
  const bool same = on_connection([&](sqlite3* db) {
    auto lock = handle_->lock();
    return lock.db() == db;
  });
  EXPECT_TRUE(same);
}

TEST_F(SharedConnectionTest, AStatementIsPreparedOnceAndGivenBackUnbound) {
  auto lock = handle_->lock();
  sqlite3_stmt* first = nullptr;
  {
    auto stmt = Statement::prepare(lock.db(), "SELECT ?1");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(stmt->bind_all(std::int64_t{7}).ok());
    ASSERT_EQ(*stmt->step(), Statement::Step::Row);
    first = stmt->get();
  }
  auto again = Statement::prepare(lock.db(), "SELECT ?1");
  EXPECT_EQ(again->get(), first);
  ASSERT_EQ(*again->step(), Statement::Step::Row);
  EXPECT_EQ(again->column_type(0), SQLITE_NULL);  // bindings were cleared

  // The same text in use twice at once gets a second statement.
  auto second = Statement::prepare(lock.db(), "SELECT ?1");
  EXPECT_NE(second->get(), first);
}

TEST_F(SharedConnectionTest, AKeptStatementWorksAgainAfterAFailedStep) {
  auto lock = handle_->lock();
  constexpr const char* kInsert = "INSERT INTO t (k, n) VALUES (?1, ?2)";
  ASSERT_TRUE(execute(lock.db(), kInsert, "a", std::int64_t{1}).ok());
  const auto duplicate = execute(lock.db(), kInsert, "a", std::int64_t{2});
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: t.k");
  EXPECT_EQ(*execute(lock.db(), kInsert, "b", std::int64_t{3}), 1);

  // A failed single-row query too.
  constexpr const char* kSelect = "SELECT n FROM t WHERE k = ?1";
  {
    auto stmt = Statement::prepare(lock.db(), kSelect);
    ASSERT_TRUE(stmt->bind_all("none").ok());
    EXPECT_TRUE(stmt->step_row().error().is_no_rows());
  }
  auto stmt = Statement::prepare(lock.db(), kSelect);
  ASSERT_TRUE(stmt->bind_all("b").ok());
  ASSERT_TRUE(stmt->step_row().ok());
  EXPECT_EQ(*column_i64(*stmt, 0), 3);
}

TEST_F(SharedConnectionTest, AKeptStatementFollowsSchemaChanges) {
  constexpr const char* kSelect = "SELECT * FROM t ORDER BY rowid";
  auto read_all = [&](sqlite3* db) {
    std::vector<std::string> cells;
    auto stmt = Statement::prepare(db, kSelect);
    if (!stmt) return std::vector<std::string>{"error: " + stmt.error().message};
    for (;;) {
      auto step = stmt->step();
      if (!step) return std::vector<std::string>{"error: " + step.error().message};
      if (*step == Statement::Step::Done) break;
      for (int i = 0; i < sqlite3_column_count(stmt->get()); ++i) {
        cells.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), i)));
      }
    }
    return cells;
  };
  auto lock = handle_->lock();
  ASSERT_TRUE(execute(lock.db(), "INSERT INTO t (k, n) VALUES ('a', 1)").ok());
  EXPECT_EQ(read_all(lock.db()), (std::vector<std::string>{"a", "1"}));

  // A column more: the kept statement is prepared anew (SQLITE_SCHEMA).
  ASSERT_TRUE(run_batch(lock.db(), "ALTER TABLE t ADD COLUMN c TEXT DEFAULT 'z'").ok());
  EXPECT_EQ(read_all(lock.db()), (std::vector<std::string>{"a", "1", "z"}));

  // The table gone: the statement fails, and works again once it is back.
  ASSERT_TRUE(run_batch(lock.db(), "DROP TABLE t").ok());
  EXPECT_EQ(read_all(lock.db()), (std::vector<std::string>{"error: no such table: t"}));
  ASSERT_TRUE(run_batch(lock.db(), "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('back')").ok());
  EXPECT_EQ(read_all(lock.db()), (std::vector<std::string>{"back"}));
}

TEST_F(SharedConnectionTest, AStatementOutlivingItsLockIsFinalizedNotKept) {
  std::optional<Statement> escaped;
  {
    auto lock = handle_->lock();
    auto stmt = Statement::prepare(lock.db(), "SELECT 1");
    escaped.emplace(std::move(stmt).value());
  }
  escaped.reset();  // no cache is held here: finalized
  auto lock = handle_->lock();
  auto stmt = Statement::prepare(lock.db(), "SELECT 1");
  ASSERT_TRUE(stmt.ok());
  EXPECT_EQ(*stmt->step(), Statement::Step::Row);
}

TEST(DbHandleLifetime, TheLastCopyMayGoWithATaskOnTheConnectionThread) {
  testing::TempDir dir;
  auto opened = Connection::open(dir / "l.db", kFlags);
  ASSERT_TRUE(opened.ok());
  std::promise<void> ran;
  {
    DbHandle handle(std::move(opened).value());
    handle.submit(task([copy = handle, &ran](sqlite3*) { ran.set_value(); }));
  }
  ran.get_future().get();
}

// What the connection keeps may give it work without keeping it open: the
// work runs while a copy of the handle is left, and is refused after.
TEST(DbHandleLifetime, WorkGivenThroughAWeakHandleRunsOnlyWhileTheConnectionIsKept) {
  testing::TempDir dir;
  auto opened = Connection::open(dir / "l.db", kFlags);
  ASSERT_TRUE(opened.ok());
  DbHandle::Weak weak;
  EXPECT_FALSE(weak.submit(task([](sqlite3*) {})));
  std::promise<void> ran;
  {
    DbHandle handle(std::move(opened).value());
    weak = handle.weak();
    ASSERT_TRUE(weak.submit(task([&ran](sqlite3*) { ran.set_value(); })));
    ran.get_future().get();
  }
  bool ran_after = false;
  EXPECT_FALSE(weak.submit(task([&ran_after](sqlite3*) { ran_after = true; })));
  EXPECT_FALSE(ran_after);
}

// The program's end: the work already given is done, the log is written into
// the file, which then holds everything alone, and nothing given afterwards
// ever runs.
TEST(DbHandleLifetime, CloseForExitLeavesOneCompleteFileAndRunsNothingAfter) {
  testing::TempDir dir;
  const auto path = dir / "w.db";
  auto opened = Connection::open(path, kFlags);
  ASSERT_TRUE(opened.ok());
  bool late_ran = false;
  {
    DbHandle handle(std::move(opened).value());
    const auto insert = [](std::string key) {
      return task([key](sqlite3* db) {
        auto stmt = Statement::prepare(db, "INSERT INTO t (k) VALUES (?1)");
        ASSERT_TRUE(stmt.ok() && stmt->bind_text(1, key).ok() && stmt->step().ok());
      });
    };
    handle.submit(task([](sqlite3* db) {
      ASSERT_TRUE(run_batch(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (k TEXT);").ok());
    }));
    handle.submit(insert("a"));
    // Earlier work still running when the close is asked for.
    std::promise<void> gate;
    handle.submit(task([opened = gate.get_future().share()](sqlite3*) { opened.wait(); }));
    handle.submit(insert("b"));
    auto closing = std::async(std::launch::async, [&] { return handle.close_for_exit(std::chrono::seconds(20)); });
    gate.set_value();
    const auto closed = closing.get();
    EXPECT_TRUE(closed.ok()) << closed.error().message;

    handle.submit(task([&](sqlite3*) { late_ran = true; }));
    Noop noop;
    EXPECT_FALSE(handle.run_if_idle(noop));
  }
  EXPECT_FALSE(late_ran);

  std::error_code ec;
  EXPECT_EQ(std::filesystem::exists(dir / "w.db-wal", ec) ? std::filesystem::file_size(dir / "w.db-wal") : 0u, 0u);
  testing::TempDir elsewhere;
  std::filesystem::copy_file(path, elsewhere / "w.db");
  auto copy = Connection::open(elsewhere / "w.db", kFlags);
  ASSERT_TRUE(copy.ok());
  auto stmt = Statement::prepare(copy->get(), "SELECT group_concat(k) FROM t");
  ASSERT_TRUE(stmt.ok());
  ASSERT_EQ(*stmt->step(), Statement::Step::Row);
  EXPECT_EQ(*column_text(*stmt, 0), "a,b");
}

// A file system that puts obstacles in the way on demand: SQLite's default
// one, except that writes to a main database file fail as on a full disk
// while `disk_full` is set, and that a thread is held where `hold` is armed,
// as on a machine too slow to get past that point in time.
namespace obstacle_vfs {

constexpr const char* kVfsName = "obstacle-test";
std::atomic<bool> disk_full{false};
sqlite3_vfs base_vfs;

enum class HoldAt {
  Nothing,
  MainFileWrite,       // a write into a main database file
  LockFoundHeldTwice,  // a lock found held by another connection, the second time
};

// The first thread to reach the armed point waits there until released.
class Hold {
 public:
  void arm(HoldAt at) {
    std::lock_guard lock(mutex_);
    at_ = at;
    locks_found_held_ = 0;
    reached_ = false;
    released_ = false;
  }

  void pass(HoldAt point) {
    std::unique_lock lock(mutex_);
    if (point != at_ || reached_) return;
    if (point == HoldAt::LockFoundHeldTwice && ++locks_found_held_ < 2) return;
    reached_ = true;
    changed_.wait(lock, [&] { return released_; });
  }

  // Whether a thread is held (or was, before the release).
  bool reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }

  void release() {
    std::lock_guard lock(mutex_);
    at_ = HoldAt::Nothing;
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  HoldAt at_ = HoldAt::Nothing;
  int locks_found_held_ = 0;
  bool reached_ = false;
  bool released_ = false;
};
Hold hold;

struct File {
  sqlite3_file file;  // first: what SQLite sees
  sqlite3_file* real;
  bool main_db;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

template <auto Member, class... Args>
int forward(sqlite3_file* f, Args... args) {
  return (real(f)->pMethods->*Member)(real(f), args...);
}

int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (reinterpret_cast<File*>(f)->main_db) {
    if (disk_full.load()) return SQLITE_FULL;
    hold.pass(HoldAt::MainFileWrite);
  }
  return forward<&sqlite3_io_methods::xWrite>(f, data, amount, offset);
}

int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  const int rc = forward<&sqlite3_io_methods::xShmLock>(f, offset, n, flags);
  if (rc == SQLITE_BUSY) hold.pass(HoldAt::LockFoundHeldTwice);
  return rc;
}

void shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }

const sqlite3_io_methods kMethods = {
    3,
    &forward<&sqlite3_io_methods::xClose>,
    &forward<&sqlite3_io_methods::xRead, void*, int, sqlite3_int64>,
    &write,
    &forward<&sqlite3_io_methods::xTruncate, sqlite3_int64>,
    &forward<&sqlite3_io_methods::xSync, int>,
    &forward<&sqlite3_io_methods::xFileSize, sqlite3_int64*>,
    &forward<&sqlite3_io_methods::xLock, int>,
    &forward<&sqlite3_io_methods::xUnlock, int>,
    &forward<&sqlite3_io_methods::xCheckReservedLock, int*>,
    &forward<&sqlite3_io_methods::xFileControl, int, void*>,
    &forward<&sqlite3_io_methods::xSectorSize>,
    &forward<&sqlite3_io_methods::xDeviceCharacteristics>,
    &forward<&sqlite3_io_methods::xShmMap, int, int, int, void volatile**>,
    &shm_lock,
    &shm_barrier,
    &forward<&sqlite3_io_methods::xShmUnmap, int>,
    &forward<&sqlite3_io_methods::xFetch, sqlite3_int64, int, void**>,
    &forward<&sqlite3_io_methods::xUnfetch, sqlite3_int64, void*>,
};

int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<File*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  const int rc = base_vfs.xOpen(&base_vfs, name, file->real, flags, out_flags);
  file->file.pMethods = file->real->pMethods != nullptr ? &kMethods : nullptr;
  return rc;
}

bool install() {
  static const bool installed = [] {
    base_vfs = *sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs = base_vfs;
    vfs.zName = kVfsName;
    vfs.szOsFile = static_cast<int>(sizeof(File)) + base_vfs.szOsFile;
    vfs.xOpen = &open;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  return installed;
}

}  // namespace obstacle_vfs

std::uintmax_t size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// What keeps the last checkpoint from writing the log into the file: put in
// place for the close (given the database's path), taken away after it.
struct CheckpointObstacle {
  const char* name;
  const char* cause;  // in the close's error
  std::function<std::function<void()>(const std::filesystem::path&)> put;
};

void PrintTo(const CheckpointObstacle& obstacle, std::ostream* out) { *out << obstacle.name; }

class CloseForExitBlocked : public ::testing::TestWithParam<CheckpointObstacle> {};

// The connection waits up to 5 s for others, as the host's does; the
// close's shorter limit wins. The log stays beside the file and, with it,
// holds every write; the next opening finds them all.
TEST_P(CloseForExitBlocked, ReportsTheCauseWithinItsLimitAndKeepsTheLog) {
  ASSERT_TRUE(obstacle_vfs::install());
  testing::TempDir dir;
  const auto path = dir / "b.db";
  auto opened = Connection::open("file:" + path.string() + "?vfs=" + obstacle_vfs::kVfsName, kFlags);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  ASSERT_TRUE(run_batch(opened->get(),
                        "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; "
                        "CREATE TABLE t (k TEXT); INSERT INTO t VALUES ('before');")
                  .ok());
  // Taken away however the test ends.
  struct Undo {
    std::function<void()> action;
    void operator()() { std::exchange(action, nullptr)(); }
    ~Undo() {
      if (action) action();
    }
  } take_away;
  {
    DbHandle handle(std::move(opened).value());
    take_away.action = GetParam().put(path);
    {
      auto lock = handle.lock();
      ASSERT_TRUE(run_batch(lock.db(), "INSERT INTO t VALUES ('after'); INSERT INTO t SELECT k || '2' FROM t;").ok());
    }
    const auto closed = handle.close_for_exit(std::chrono::milliseconds(1000));
    ASSERT_FALSE(closed.ok());
    EXPECT_THAT(closed.error().message, ::testing::HasSubstr(GetParam().cause));
  }
  EXPECT_GT(size_or_zero(dir / "b.db-wal"), 0u);
  take_away();

  auto again = Connection::open(path, kFlags);
  ASSERT_TRUE(again.ok());
  EXPECT_THAT(testing::query_column(again->get(), "SELECT k FROM t ORDER BY rowid"),
              ::testing::ElementsAre("before", "after", "before2", "after2"));
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, CloseForExitBlocked,
    ::testing::Values(
        // Another program's read, begun before the last writes.
        CheckpointObstacle{"AnotherReader", "database is locked (another connection",
                           [](const std::filesystem::path& path) -> std::function<void()> {
                             auto reader = std::make_shared<Connection>(
                                 std::move(Connection::open(path, SQLITE_OPEN_READONLY)).value());
                             EXPECT_TRUE(run_batch(reader->get(), "BEGIN; SELECT COUNT(*) FROM t;").ok());
                             return [reader] { EXPECT_TRUE(run_batch(reader->get(), "COMMIT;").ok()); };
                           }},
        CheckpointObstacle{"FullDisk", "database or disk is full",
                           [](const std::filesystem::path&) -> std::function<void()> {
                             obstacle_vfs::disk_full = true;
                             return [] { obstacle_vfs::disk_full = false; };
                           }}),
    [](const ::testing::TestParamInfo<CheckpointObstacle>& info) { return std::string(info.param.name); });

// What holds the last task of the close when its limit passes: put in place
// for the close (given the database's path and the handle), with the point
// where the connection's thread is held; what it returns lets the task go on.
struct HeldAtTheLimit {
  const char* name;
  const char* cause;  // in the close's error, and none of the others' causes
  obstacle_vfs::HoldAt hold;
  std::function<std::function<void()>(const std::filesystem::path&, const DbHandle&)> put;
};

void PrintTo(const HeldAtTheLimit& held, std::ostream* out) { *out << held.name; }

constexpr const char* kEarlierWork = "the database was still busy with earlier work";
constexpr const char* kAnotherReader =
    "database is locked (another connection, such as another program reading the database, kept it in use)";
constexpr const char* kStillCopying = "the database's log was still being written into it";

class CloseForExitAtItsLimit : public ::testing::TestWithParam<HeldAtTheLimit> {};

// The close's limit passes while its last task is held: the close then
// names what held it, whichever of its limit and the checkpoint's own wait
// a slow machine reaches first, and every write stays.
TEST_P(CloseForExitAtItsLimit, NamesWhatHeldItsLastTask) {
  ASSERT_TRUE(obstacle_vfs::install());
  testing::TempDir dir;
  const auto path = dir / "h.db";
  auto opened = Connection::open("file:" + path.string() + "?vfs=" + obstacle_vfs::kVfsName, kFlags);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  ASSERT_TRUE(run_batch(opened->get(), "PRAGMA journal_mode=WAL; CREATE TABLE t (k TEXT); INSERT INTO t VALUES ('a');")
                  .ok());
  {
    DbHandle handle(std::move(opened).value());
    {
      auto lock = handle.lock();
      ASSERT_TRUE(run_batch(lock.db(), "INSERT INTO t VALUES ('b'); INSERT INTO t SELECT k || '2' FROM t;").ok());
    }
    // Let go before the handle waits for its thread, however the test ends.
    struct LetGo {
      std::function<void()> put_away;
      ~LetGo() {
        obstacle_vfs::hold.release();
        if (put_away) put_away();
      }
    } let_go{GetParam().put(path, handle)};
    obstacle_vfs::hold.arm(GetParam().hold);

    const auto closed = handle.close_for_exit(std::chrono::milliseconds(1000));
    // Held until let go: the close returned at its limit, with the task held there.
    if (GetParam().hold != obstacle_vfs::HoldAt::Nothing) EXPECT_TRUE(obstacle_vfs::hold.reached());
    ASSERT_FALSE(closed.ok());
    for (const char* cause : {kEarlierWork, kAnotherReader, kStillCopying}) {
      if (std::string_view(cause) == GetParam().cause) {
        EXPECT_THAT(closed.error().message, ::testing::HasSubstr(cause));
      } else {
        EXPECT_THAT(closed.error().message, ::testing::Not(::testing::HasSubstr(cause)));
      }
    }
  }

  auto again = Connection::open(path, kFlags);
  ASSERT_TRUE(again.ok());
  EXPECT_THAT(testing::query_column(again->get(), "SELECT k FROM t ORDER BY rowid"),
              ::testing::ElementsAre("a", "b", "a2", "b2"));
}

INSTANTIATE_TEST_SUITE_P(
    HeldBy, CloseForExitAtItsLimit,
    ::testing::Values(
        // A task given before the close still runs.
        HeldAtTheLimit{"EarlierWork", kEarlierWork, obstacle_vfs::HoldAt::Nothing,
                       [](const std::filesystem::path&, const DbHandle& handle) -> std::function<void()> {
                         auto gate = std::make_shared<std::promise<void>>();
                         handle.submit(task([opened = gate->get_future().share()](sqlite3*) { opened.wait(); }));
                         return [gate] { gate->set_value(); };
                       }},
        // Another program's read: the checkpoint waits for it, and is still
        // waiting (held on its next try) when the limit passes.
        HeldAtTheLimit{"CheckpointWaitingForAReader", kAnotherReader, obstacle_vfs::HoldAt::LockFoundHeldTwice,
                       [](const std::filesystem::path& path, const DbHandle&) -> std::function<void()> {
                         auto reader = std::make_shared<Connection>(
                             std::move(Connection::open(path, SQLITE_OPEN_READONLY)).value());
                         EXPECT_TRUE(run_batch(reader->get(), "BEGIN; SELECT COUNT(*) FROM t;").ok());
                         return [reader] { EXPECT_TRUE(run_batch(reader->get(), "COMMIT;").ok()); };
                       }},
        // Nothing in its way: the checkpoint still copies the log into the
        // file (held in a write).
        HeldAtTheLimit{"CheckpointCopying", kStillCopying, obstacle_vfs::HoldAt::MainFileWrite,
                       [](const std::filesystem::path&, const DbHandle&) -> std::function<void()> { return {}; }}),
    [](const ::testing::TestParamInfo<HeldAtTheLimit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brasvel::store
