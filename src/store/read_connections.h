// Read-only connections to the database file for long reads (a period's
// figures, the pages of the sales history), lent one at a time, so that such
// a read neither waits for the host's one writing connection nor makes it
// wait: in WAL mode a reader sees the last commit made before its statement
// began, and a commit goes on while it reads.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "store/database.h"

namespace brasvel::store {

class ReadConnections : public std::enable_shared_from_this<ReadConnections> {
 public:
  // Connections to `file` (a database in WAL mode), opened as they are first
  // needed; at most `idle` are kept open between reads.
  explicit ReadConnections(std::filesystem::path file, std::size_t idle = 4);
  ~ReadConnections();
  ReadConnections(const ReadConnections&) = delete;
  ReadConnections& operator=(const ReadConnections&) = delete;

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

  // An idle connection, or a new one. Fails when the file cannot be opened,
  // and once closed.
  DbResult<Lease> lease();

  // For the program's end, before the writing connection's last checkpoint:
  // later leases fail, reads under way are interrupted, and every connection
  // is closed as soon as it is given back; waits at most `limit` for that.
  // True when none is left open.
  bool close(std::chrono::milliseconds limit);

 private:
  void give_back(sqlite3* db);

  const std::filesystem::path file_;
  const std::size_t idle_limit_;
  std::mutex mutex_;
  std::condition_variable returned_;
  bool closed_ = false;
  std::vector<Connection> idle_;
  std::vector<sqlite3*> lent_;
};

}  // namespace brasvel::store
