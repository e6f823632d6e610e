// The write-ahead log's bound. The host's writer keeps SQLite's own passive
// checkpoint every 1000 frames, which lets the log start over once no reader
// holds an older snapshot; while read connections hold snapshots one after
// another it cannot. Once the log passes kLogEmptyAtBytes the read
// connections pause lending and the writer empties the log between two of
// its commits (store/read_connections.h); the same once the commits pause
// with more than kLogKeptBytes in it. Only the writer checkpoints. The
// file is cut back to kLogKeptBytes whenever the log starts over.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>

// Text of the writer's journal_size_limit pragma (store/schema.cpp).
#define BRASVEL_LOG_KEPT_BYTES 4194304

namespace brasvel::store {

// What the log may reach while screens read: the size at which it is
// emptied, plus the commits made while the reads already out finish.
inline constexpr std::int64_t kLogBoundBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t kLogEmptyAtBytes = std::int64_t{16} << 20;
inline constexpr std::int64_t kLogKeptBytes = BRASVEL_LOG_KEPT_BYTES;
static_assert(kLogKeptBytes <= kLogEmptyAtBytes && kLogEmptyAtBytes * 2 <= kLogBoundBytes);

// Once commits pause this long with more than kLogKeptBytes left in the log,
// it is emptied too, so that a quiet shop keeps no large log.
inline constexpr std::chrono::milliseconds kLogQuietAfter{1000};

// SQLite's own automatic checkpoint, which a commit hook of the writer's
// replaces.
inline constexpr int kAutoCheckpointFrames = 1000;

// How long the writer's emptying of the log waits for another program's
// reader.
inline constexpr std::chrono::milliseconds kLogWriterWait{100};

// The writer's busy time-out (its connection pragmas, store/schema.cpp).
inline constexpr std::chrono::milliseconds kWriterBusyTimeout{5000};

// By the writer, between two of its commits: what is left of the log written
// into the file and the log emptied, waiting at most kLogWriterWait for
// another program's reader. True when the log was emptied.
bool truncate_log_as_writer(sqlite3* writer, const char* name);

}  // namespace brasvel::store
