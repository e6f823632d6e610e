#include "store/log_bound.h"

#include <thread>

namespace brasvel::store {
namespace {

// Passive checkpoints while the writer goes on committing: each copies what
// the previous one left.
constexpr int kPassiveRounds = 4;
// A checkpoint of the writer's own under way holds the checkpoint lock.
constexpr std::chrono::milliseconds kCheckpointLockRetry{5};
// Tries at the writer's lock, each waiting at most kLogWriterWait: a busy
// writer commits back to back and leaves the lock free only between commits.
constexpr int kTruncateAttempts = 4;

}  // namespace

DbResult<void> copy_log(sqlite3* db) {
  for (int round = 0; round < kPassiveRounds; ++round) {
    int log = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    if (rc == SQLITE_OK && log == copied) break;
    if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_BUSY) return fail(DbError::from_code(db, rc));
    if (rc != SQLITE_OK) std::this_thread::sleep_for(kCheckpointLockRetry);
  }
  return {};
}

DbResult<void> truncate_log(sqlite3* db) {
  int rc = SQLITE_BUSY;
  for (int attempt = 0; attempt < kTruncateAttempts && (rc & 0xFF) == SQLITE_BUSY; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kCheckpointLockRetry);
    rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) return fail(DbError::from_code(db, rc));
  return {};
}

DbResult<void> empty_log(sqlite3* db) {
  if (auto copied = copy_log(db); !copied) return copied;
  return truncate_log(db);
}

bool truncate_log_as_writer(sqlite3* writer, const char* name) {
  sqlite3_busy_timeout(writer, static_cast<int>(kLogWriterWait.count()));
  const int rc = sqlite3_wal_checkpoint_v2(writer, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(writer, static_cast<int>(kWriterBusyTimeout.count()));
  return rc == SQLITE_OK;
}

}  // namespace brasvel::store
