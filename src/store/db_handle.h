// `DbHandle`: the host's one shared connection, owned by one thread that runs
// the work given to it in arrival order, and the tasks it runs.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "store/database.h"

namespace brasvel::store {

// Work for the connection's thread: run with the connection, on that thread.
// finish() follows run() once the connection's changes are published (see
// DbHandle::changes): a task hands its outcome on there, so that whoever it
// wakes already sees what it changed.
class DbTask {
 public:
  virtual ~DbTask() = default;
  virtual void run(sqlite3* db) = 0;
  virtual void finish() {}
};

// Rows this connection has inserted, changed or deleted since it was opened
// (changes rolled back included): it moves with every write and never goes
// back.
std::int64_t change_count(sqlite3* db);

// The shared handle of the host's one connection. Copies share the
// connection and its thread. Work is done in arrival order, one piece at a
// time: tasks given to submit() run on the connection's thread (or at once
// on the caller's through run_if_idle, when nothing else is waiting); lock()
// blocks the calling thread until its turn and then lends it the connection
// until the lock is dropped (on the connection's thread itself, during a
// task, it lends it at once). The thread ends when the last copy is gone,
// after the work already given, unless close_for_exit ended it first.
class DbHandle {
 public:
  class Lock;

  explicit DbHandle(Connection connection);

  Lock lock() const;
  void submit(std::unique_ptr<DbTask> task) const;
  // Runs `task` at once on the calling thread when the connection is idle
  // (nothing queued or running), in its turn like any other; false, and
  // nothing run, when it is not (the caller then submits).
  bool run_if_idle(DbTask& task) const;

  // Keeps `object` at least as long as the connection stays open: what the
  // connection's hooks point to.
  void keep_until_closed(std::shared_ptr<const void> object) const;

  // A way to give the connection work without keeping it open, for what the
  // connection itself keeps (keep_until_closed).
  class Weak;
  Weak weak() const;

  // change_count() of the connection as of the end of the last task or lock
  // (published before the task's finish() and before the lock is given
  // back), readable from any thread without waiting for a turn. A reply sent
  // after a write therefore finds it moved; what was read at an equal count
  // still holds.
  std::int64_t changes() const;

  // Ends the connection's work for good, for the program's end: a last task,
  // in its turn after the work already given, rolls back a transaction left
  // open, writes the write-ahead log into the database file (leaving the
  // log empty), and closes the connection, which removes the log. Work given
  // after it never runs. Waits for it at most `limit`, the checkpoint's own
  // wait for other connections included: the checkpoint's failure (the log
  // is then kept beside the file), or, when the limit passes first, what the
  // last task was held by: earlier work that still runs, another connection
  // its checkpoint waits for (in the words of the checkpoint's own failure),
  // or the log still being written into the file.
  DbResult<void> close_for_exit(std::chrono::milliseconds limit) const;

 private:
  struct Core;
  struct Shared;
  static void enqueue(Core& core, std::unique_ptr<DbTask> task);
  std::shared_ptr<Shared> shared_;
};

class DbHandle::Weak {
 public:
  Weak() = default;
  // As DbHandle::submit while a copy of the handle is left; false, and
  // `task` dropped unrun, once the last one is gone.
  bool submit(std::unique_ptr<DbTask> task) const;

 private:
  friend class DbHandle;
  struct Door;
  explicit Weak(std::shared_ptr<Door> door) : door_(std::move(door)) {}
  std::shared_ptr<Door> door_;
};

class DbHandle::Lock {
 public:
  Lock(Lock&& other) noexcept;
  Lock& operator=(Lock&&) = delete;
  ~Lock();

  sqlite3* db() const;

 private:
  friend class DbHandle;
  struct Turn;
  Lock(std::shared_ptr<Shared> shared, std::shared_ptr<Turn> turn);
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Turn> turn_;  // none when lent on the connection's own thread
  StatementCache* previous_cache_ = nullptr;
};

}  // namespace brasvel::store
