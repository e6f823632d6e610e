// The databases of the running hosts, kept so that the program's end leaves
// each one as a single complete file: its write-ahead log written into it and
// its connection closed, after every write already acknowledged.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "store/database.h"
#include "store/db_handle.h"
#include "store/read_connections.h"

namespace brasvel::app {

// A host's database from before its opening until it is held (or the
// opening failed): the program's end waits for it. Once the end has begun,
// the host is refused and opens nothing.
class HostDatabaseOpening {
 public:
  explicit HostDatabaseOpening(std::filesystem::path file);
  ~HostDatabaseOpening();
  HostDatabaseOpening(const HostDatabaseOpening&) = delete;
  HostDatabaseOpening& operator=(const HostDatabaseOpening&) = delete;

  // False when the program's end had begun: nothing may be opened.
  bool admitted() const { return admitted_; }

 private:
  std::uint64_t id_ = 0;
  bool admitted_ = false;
};

// Holds `db`, the connection to `file`, and `reads`, the read-only
// connections to it, from the host's start to its end (destroying the hold
// lets go).
class HostDatabaseHold {
 public:
  HostDatabaseHold(store::DbHandle db, std::filesystem::path file, std::shared_ptr<store::ReadConnections> reads);
  ~HostDatabaseHold();
  HostDatabaseHold(const HostDatabaseHold&) = delete;
  HostDatabaseHold& operator=(const HostDatabaseHold&) = delete;

 private:
  std::uint64_t id_;
};

// Closes every held database for the program's end (DbHandle::close_for_exit),
// within `limit` in all, openings still under way waited for first, and each
// one's read-only connections before its last checkpoint, which they would
// hold back. Each
// database that is not left as one file gets a log line
// (unclosed_database_line). Requests that reach a database afterwards are
// never answered.
void close_host_databases(std::chrono::milliseconds limit);

// The log line for `file` left with its write-ahead log beside it at the
// program's end: the cause, and that the two files together are the
// database.
std::string unclosed_database_line(const std::filesystem::path& file, const store::DbError& cause);

}  // namespace brasvel::app
