/*
 * Empties the write-ahead log from the writer with a short busy wait, then restores the writer's
 * usual busy time-out.
 */
#include "store/log_bound.h"

namespace brasvel::store {

bool truncate_log_as_writer(sqlite3* writer, const char* name) {
  sqlite3_busy_timeout(writer, static_cast<int>(kLogWriterWait.count()));
  const int rc = sqlite3_wal_checkpoint_v2(writer, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(writer, static_cast<int>(kWriterBusyTimeout.count()));
  return rc == SQLITE_OK;
}

}  // namespace brasvel::store
