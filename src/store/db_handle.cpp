#include "store/db_handle.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "store/statement_cache.h"

namespace brasvel::store {

namespace {

template <class F>
class FunctionTask final : public DbTask {
 public:
  explicit FunctionTask(F f) : f_(std::move(f)) {}
  void run(sqlite3* db) override { f_(db); }

 private:
  F f_;
};

template <class F>
std::unique_ptr<DbTask> function_task(F f) {
  return std::make_unique<FunctionTask<F>>(std::move(f));
}

// The connection whose thread this is.
thread_local const void* t_running_core = nullptr;

}  // namespace

std::int64_t change_count(sqlite3* db) { return db != nullptr ? sqlite3_total_changes64(db) : 0; }

struct DbHandle::Core {
  explicit Core(Connection c)
      : connection(std::move(c)), cache(connection.get()), published(change_count(connection.get())) {}

  // Called by whoever holds the connection, after each task or lock.
  void publish() {
    if (connection) published.store(change_count(connection.get()), std::memory_order_release);
  }

  // The connection's thread: takes the queued tasks in batches and runs
  // them in order until stopped with nothing left to do.
  void run_loop() {
    t_running_core = this;
    enter_statement_cache(&cache);
    std::deque<std::unique_ptr<DbTask>> batch;
    for (;;) {
      {
        std::unique_lock lock(mutex);
        while (!stopping && (queue.empty() || busy || closed)) {
          idle = true;
          wake.wait(lock);
          idle = false;
        }
        if (queue.empty() || closed) break;
        batch.swap(queue);
        busy = true;
      }
      for (auto& task : batch) {
        if (!connection) {
          // Closed for the program's end by an earlier task of this batch:
          // the rest waits, never run.
          std::lock_guard lock(mutex);
          queue.push_back(std::move(task));
          continue;
        }
        try {
          task->run(connection.get());
        } catch (...) {
          // Tasks report their own failures; nothing may end this thread.
        }
        publish();
        try {
          task->finish();
        } catch (...) {
        }
        task.reset();
      }
      batch.clear();
      std::lock_guard lock(mutex);
      busy = false;
    }
    enter_statement_cache(nullptr);
    t_running_core = nullptr;
  }

  std::vector<std::shared_ptr<const void>> kept;  // declared first: outlives the connection
  Connection connection;
  StatementCache cache;  // declared after the connection: finalized before it closes
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::unique_ptr<DbTask>> queue;
  bool busy = false;  // a batch runs on the thread, or a caller runs a task itself
  bool idle = false;  // the thread waits for work
  bool stopping = false;
  bool closed = false;  // close_for_exit ended the connection's work
  std::atomic<std::int64_t> published;
};

// Open while a copy of the handle is left: work given through a Weak
// reaches the connection's queue only then.
struct DbHandle::Weak::Door {
  std::mutex mutex;
  Core* core = nullptr;
};

struct DbHandle::Shared {
  ~Shared() {
    {
      std::lock_guard lock(door->mutex);
      door->core = nullptr;
    }
    {
      std::lock_guard lock(core->mutex);
      core->stopping = true;
    }
    core->wake.notify_one();
    // The last copy may go with a task's closure, on the thread itself.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }

  std::shared_ptr<Core> core;
  std::shared_ptr<Weak::Door> door = std::make_shared<Weak::Door>();
  std::thread thread;
};

struct DbHandle::Lock::Turn {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool finished = false;
};

DbHandle::DbHandle(Connection connection) : shared_(std::make_shared<Shared>()) {
  shared_->core = std::make_shared<Core>(std::move(connection));
  shared_->door->core = shared_->core.get();
  shared_->thread = std::thread([core = shared_->core] { core->run_loop(); });
}

void DbHandle::enqueue(Core& core, std::unique_ptr<DbTask> task) {
  bool notify = false;
  {
    std::lock_guard lock(core.mutex);
    core.queue.push_back(std::move(task));
    notify = core.idle;
  }
  if (notify) core.wake.notify_one();
}

void DbHandle::submit(std::unique_ptr<DbTask> task) const { enqueue(*shared_->core, std::move(task)); }

DbHandle::Weak DbHandle::weak() const { return Weak(shared_->door); }

bool DbHandle::Weak::submit(std::unique_ptr<DbTask> task) const {
  if (!door_) return false;
  std::lock_guard lock(door_->mutex);
  if (door_->core == nullptr) return false;
  enqueue(*door_->core, std::move(task));
  return true;
}

bool DbHandle::run_if_idle(DbTask& task) const {
  Core& core = *shared_->core;
  {
    std::lock_guard lock(core.mutex);
    if (core.busy || core.closed || !core.queue.empty()) return false;
    core.busy = true;
  }
  const void* previous_core = std::exchange(t_running_core, &core);
  StatementCache* previous_cache = enter_statement_cache(&core.cache);
  try {
    task.run(core.connection.get());
  } catch (...) {
    // Tasks report their own failures.
  }
  core.publish();
  try {
    task.finish();
  } catch (...) {
  }
  enter_statement_cache(previous_cache);
  t_running_core = previous_core;
  bool notify = false;
  {
    std::lock_guard lock(core.mutex);
    core.busy = false;
    notify = core.idle && !core.queue.empty();
  }
  if (notify) core.wake.notify_one();
  return true;
}

DbHandle::Lock DbHandle::lock() const {
  if (t_running_core == shared_->core.get()) return Lock(shared_, nullptr);
  // A task that holds the connection's thread until the lock is dropped.
  auto turn = std::make_shared<Lock::Turn>();
  submit(function_task([turn](sqlite3*) {
    std::unique_lock lock(turn->mutex);
    turn->started = true;
    turn->changed.notify_all();
    turn->changed.wait(lock, [&] { return turn->finished; });
  }));
  std::unique_lock lock(turn->mutex);
  turn->changed.wait(lock, [&] { return turn->started; });
  lock.unlock();
  return Lock(shared_, std::move(turn));
}

DbHandle::Lock::Lock(std::shared_ptr<Shared> shared, std::shared_ptr<Turn> turn)
    : shared_(std::move(shared)), turn_(std::move(turn)) {
  previous_cache_ = enter_statement_cache(&shared_->core->cache);
}

DbHandle::Lock::Lock(Lock&& other) noexcept
    : shared_(std::move(other.shared_)), turn_(std::move(other.turn_)), previous_cache_(other.previous_cache_) {}

void DbHandle::keep_until_closed(std::shared_ptr<const void> object) const {
  Core& core = *shared_->core;
  std::lock_guard lock(core.mutex);
  core.kept.push_back(std::move(object));
}

std::int64_t DbHandle::changes() const { return shared_->core->published.load(std::memory_order_acquire); }

DbHandle::Lock::~Lock() {
  if (!shared_) return;
  shared_->core->publish();
  enter_statement_cache(previous_cache_);
  if (turn_) {
    std::lock_guard lock(turn_->mutex);
    turn_->finished = true;
    turn_->changed.notify_all();
  }
}

namespace {

// What the checkpoint leaves of close_for_exit's limit for closing the
// connection and handing back the outcome.
constexpr std::chrono::milliseconds kCloseReserve{300};

// A failure `rc`, in SQLite's words `message`, that names other connections
// when they caused it.
DbError checkpoint_error(int rc, std::string message) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    message += " (another connection, such as another program reading the database, kept it in use)";
  }
  return DbError{DbError::Kind::Sqlite, rc, std::move(message)};
}

// The last task of close_for_exit as its caller sees it, and its outcome.
struct ExitClose {
  enum class Stage {
    Queued,         // earlier work still holds the connection
    Started,        // rolling back, or writing the log into the file
    WaitedForLock,  // the checkpoint was kept waiting by another connection
  };
  std::mutex mutex;
  std::condition_variable done;
  Stage stage = Stage::Queued;
  std::optional<DbResult<void>> checkpointed;  // once the checkpoint returned
  bool closed = false;  // the connection is closed: the task's work is done

  void enter(Stage next) {
    std::lock_guard lock(mutex);
    stage = next;
  }

  // What the caller is told: the checkpoint's outcome once it is known,
  // else what held the connection when the limit passed.
  DbResult<void> outcome() const {
    if (checkpointed) return *checkpointed;
    if (stage == Stage::Queued) {
      return fail(DbError{DbError::Kind::Sqlite, SQLITE_BUSY, "the database was still busy with earlier work"});
    }
    if (stage == Stage::WaitedForLock) return fail(checkpoint_error(SQLITE_BUSY, sqlite3_errstr(SQLITE_BUSY)));
    return fail(DbError{DbError::Kind::Sqlite, SQLITE_BUSY, "the database's log was still being written into it"});
  }
};

// The checkpoint's busy handler: notes that another connection kept it
// waiting, then waits as SQLite's own busy timeout does, until `until`.
struct CheckpointWait {
  ExitClose* close;
  std::chrono::steady_clock::time_point until;

  static int on_busy(void* self, int count) {
    auto& wait = *static_cast<CheckpointWait*>(self);
    wait.close->enter(ExitClose::Stage::WaitedForLock);
    const auto left = wait.until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // SQLite's steps: short at first, for locks held briefly.
    constexpr int kStepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(std::size(kStepsMs));
    const std::chrono::milliseconds step(kStepsMs[std::min(count, kSteps - 1)]);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, left));
    return 1;
  }
};

}  // namespace

DbResult<void> DbHandle::close_for_exit(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto close = std::make_shared<ExitClose>();
  submit(function_task([core = shared_->core, close, deadline](sqlite3* db) {
    close->enter(ExitClose::Stage::Started);
    DbResult<void> result;
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Idle statements would keep the connection from closing.
    core->cache.clear();
    // Other connections are waited for only within what is left of the limit.
    CheckpointWait wait{close.get(), deadline - kCloseReserve};
    sqlite3_busy_handler(db, &CheckpointWait::on_busy, &wait);
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_handler(db, nullptr, nullptr);
    if (rc != SQLITE_OK) result = fail(checkpoint_error(rc, sqlite3_errmsg(db)));
    {
      std::lock_guard lock(close->mutex);
      close->checkpointed = std::move(result);
    }
    {
      std::lock_guard lock(core->mutex);
      core->closed = true;
    }
    // The last connection to close tries the checkpoint once more and
    // removes the log only when it succeeded: a log whose content the file
    // lacks stays beside it.
    core->connection = Connection();
    std::lock_guard lock(close->mutex);
    close->closed = true;
    close->done.notify_all();
  }));
  std::unique_lock lock(close->mutex);
  close->done.wait_until(lock, deadline, [&] { return close->closed; });
  return close->outcome();
}

sqlite3* DbHandle::Lock::db() const { return shared_->core->connection.get(); }

}  // namespace brasvel::store
