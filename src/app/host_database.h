// The databases of the running hosts, kept so that the program's end leaves
// each one as a single complete file: its write-ahead log written into it and
// its connection closed, after every write already acknowledged.
#pragma once

#include <chrono>
#include <cstdint>

#include "store/db_handle.h"

namespace brasvel::app {

// Holds `db` from the host's start to its end (destroying the hold lets go).
class HostDatabaseHold {
 public:
  explicit HostDatabaseHold(store::DbHandle db);
  ~HostDatabaseHold();
  HostDatabaseHold(const HostDatabaseHold&) = delete;
  HostDatabaseHold& operator=(const HostDatabaseHold&) = delete;

 private:
  std::uint64_t id_;
};

// Closes every held database for the program's end (DbHandle::close_for_exit),
// within `limit` in all; what fails is logged. Requests that reach a database
// afterwards are never answered.
void close_host_databases(std::chrono::milliseconds limit);

}  // namespace brasvel::app
