// Read-only connections to the database file for long reads (a period's
// figures, the pages of the sales history, the backup export), lent one at a
// time, so that such a read neither waits for the host's one writing
// connection nor makes it wait: in WAL mode a reader sees the last commit
// made before its statement began, and a commit goes on while it reads.
// They are opened read-only: only the writer writes the file or checkpoints
// the log (SQLite before 3.51.3 can lose commits when one connection
// checkpoints while another commits).
//
// A reader's snapshot keeps the write-ahead log from starting over, so reads
// that follow one another without pause would let it grow for good. The
// writer's commits tell these connections when the log passes its bound
// (store/log_bound.h); lending then pauses, at most kReadPauseLimit for any
// one read, while the reads out finish; the writer then empties the log,
// between two of its commits or in a task of its own when none comes. Reads
// that outlast the pause are waited for with lending resumed, and the reads
// lent meanwhile are paused for in turn. The writer never waits for a read.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "store/database.h"
#include "store/db_handle.h"

namespace brasvel::store {

// The longest a read waits for the log to be emptied before it is lent a
// connection anyway.
inline constexpr std::chrono::milliseconds kReadPauseLimit{500};

class ReadConnections : public std::enable_shared_from_this<ReadConnections> {
 public:
  // Connections to `file` (a database in WAL mode), opened as they are first
  // needed; at most `idle` are kept open between reads.
  explicit ReadConnections(std::filesystem::path file, std::size_t idle = 4);
  ~ReadConnections();
  ReadConnections(const ReadConnections&) = delete;
  ReadConnections& operator=(const ReadConnections&) = delete;

  // Read connections beside `writer`, the host's connection to `file`, which
  // then tells them when its log passes the bound. None (a null pointer)
  // when the writer's journal is not in WAL mode: a reader would then hold
  // the writer's commits back, and long reads go through the writer.
  static std::shared_ptr<ReadConnections> beside(const DbHandle& writer, std::filesystem::path file);

  // A connection of the caller's own until the lease is dropped.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    sqlite3* db() const { return db_; }

   private:
    friend class ReadConnections;
    Lease(std::shared_ptr<ReadConnections> owner, sqlite3* db) : owner_(std::move(owner)), db_(db) {}
    std::shared_ptr<ReadConnections> owner_;
    sqlite3* db_;
  };

  // An idle connection, or a new one. While lending pauses for the log, waits
  // for that (at most kReadPauseLimit, then lends anyway). Fails when the
  // file cannot be opened, and once closed.
  DbResult<Lease> lease();

  // The log has passed its bound: have the writer empty it as soon as the
  // reads out finish. Only takes note (leases from here on wait); called by
  // the writer within its commit.
  void empty_log_soon();

  // For the program's end, before the writing connection's last checkpoint:
  // later leases fail, reads under way or about to start are interrupted,
  // and every connection is closed as soon as it is given back; waits at
  // most `limit` for that. True when none is left open.
  bool close(std::chrono::milliseconds limit);

  // Times the writer has emptied the log when these connections asked.
  std::uint64_t logs_emptied() const { return logs_emptied_.load(); }

  // The longest a lease has been held so far, for tests and figures.
  std::chrono::microseconds longest_lease() const { return std::chrono::microseconds(longest_lease_us_.load()); }

 private:
  class EmptyLogTask;
  // A connection lent, or being opened for a lease (`db` null meanwhile),
  // and the pause round it was lent in.
  struct Out {
    std::uint64_t ticket;
    sqlite3* db;
    std::uint64_t round;
    std::chrono::steady_clock::time_point since;
  };

  DbResult<Connection> open_reader();
  void give_back(sqlite3* db);
  // Closes `connection` outside the lock; close() waits for that.
  void close_unlocked(Connection connection, std::unique_lock<std::mutex>& lock);
  bool none_out() const { return out_.empty() && closing_ == 0; }
  bool out_before(std::uint64_t round) const;
  void keep_log();  // the thread that has the log emptied
  // Pauses lending until the reads out finish and the writer has emptied the
  // log; true when it was. Called and returns with `lock` held.
  bool pause_and_empty(std::unique_lock<std::mutex>& lock);
  // The writer's turn: empties the log when it is asked to (from its commit
  // hook, or the task the keeper gave it).
  void writer_turn(sqlite3* writer, const char* name);
  static int on_commit(void* self, sqlite3* writer, const char* name, int frames);

  const std::filesystem::path file_;
  const std::size_t idle_limit_;
  DbHandle::Weak writer_;  // set by beside()
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  std::atomic<bool> stopping_{false};  // read by the readers' progress handlers
  bool log_wanted_ = false;            // the writer asked for the log to be emptied
  bool paused_ = false;                // lending waits (kReadPauseLimit at most)
  std::uint64_t round_ = 0;            // pause rounds begun
  std::uint64_t next_ticket_ = 0;
  std::vector<Out> out_;
  std::size_t closing_ = 0;  // connections being closed outside the lock
  std::vector<Connection> idle_;
  bool keeper_done_ = false;  // the log's thread has ended
  std::atomic<std::uint64_t> logs_emptied_{0};
  std::atomic<std::int64_t> longest_lease_us_{0};
  std::atomic<bool> writer_asked_{false};  // the writer's next turn empties the log
  bool writer_done_ = false;               // it did, or tried
  bool writer_emptied_ = false;
  // The writer's side, on its thread only: the log's size (in frames) at
  // which the next request is made.
  std::int64_t frame_bytes_ = 4096 + 24;
  std::int64_t next_request_frames_ = 0;
  std::thread keeper_;  // last: started once the rest is set
};

}  // namespace brasvel::store
