// The write-ahead log's bound. The host's writer keeps SQLite's own passive
// checkpoint every 1000 frames, which lets the log start over once no reader
// holds an older snapshot; while read connections hold snapshots one after
// another it cannot. Once the log passes kLogEmptyAtBytes the read
// connections pause lending, copy the log into the file, and the writer
// empties it between two commits (store/read_connections.h). The file is cut
// back to kLogKeptBytes whenever the log starts over.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>

#include "store/database.h"

// Text of the writer's journal_size_limit pragma (store/schema.cpp).
#define BRASVEL_LOG_KEPT_BYTES 4194304

namespace brasvel::store {

// What the log may reach while screens read: the size at which it is
// emptied, plus the commits made while the reads already out finish.
inline constexpr std::int64_t kLogBoundBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t kLogEmptyAtBytes = std::int64_t{16} << 20;
inline constexpr std::int64_t kLogKeptBytes = BRASVEL_LOG_KEPT_BYTES;
static_assert(kLogKeptBytes <= kLogEmptyAtBytes && kLogEmptyAtBytes * 2 <= kLogBoundBytes);

// SQLite's own automatic checkpoint, which a commit hook of the writer's
// replaces.
inline constexpr int kAutoCheckpointFrames = 1000;

// How long emptying the log may hold the writer's lock back from a commit,
// or wait for the writer's transaction under way.
inline constexpr std::chrono::milliseconds kLogWriterWait{100};

// The writer's busy time-out (its connection pragmas, store/schema.cpp).
inline constexpr std::chrono::milliseconds kWriterBusyTimeout{5000};

// From `db`, a connection of its own to the file that reads nothing
// meanwhile (busy time-out kLogWriterWait), without the writer's lock:
// passive checkpoints while the writer goes on adding, each copying what the
// previous one left into the database file.
DbResult<void> copy_log(sqlite3* db);

// From the same connection: what is left of the log written into the file
// and the log emptied, under the writer's lock. Fails with SQLite's error
// when it could not, the log then left as it was: another program read the
// file, or the writer was busy for longer than the wait.
DbResult<void> truncate_log(sqlite3* db);

// copy_log, then truncate_log.
DbResult<void> empty_log(sqlite3* db);

// The same emptying done by the writer itself, between two of its commits
// (from its commit hook), so that it never contends with a busy writer for
// its lock: waits at most kLogWriterWait for another program's reader.
// True when the log was emptied.
bool truncate_log_as_writer(sqlite3* writer, const char* name);

}  // namespace brasvel::store
