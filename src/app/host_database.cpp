/*
 * Keeps one process-wide registry of host databases so the program's end can close each one.
 * Openings register under the mutex until their object is destroyed, and holds register a
 * connection with its file and read connections. close_host_databases sets ending, waits on the
 * condition variable for openings up to the deadline, copies the held entries and closes them
 * outside the lock. Openings and holds take their ids from one shared counter. Once ending is set,
 * new openings are refused, but holds are still recorded.
 */
#include "app/host_database.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/log.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

struct HeldDatabase {
  store::DbHandle db;
  fs::path file;
  std::shared_ptr<store::ReadConnections> reads;
};

struct Held {
  std::mutex mutex;
  std::condition_variable opened;  // an opening ended
  bool ending = false;             // close_host_databases began
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, fs::path> opening;
  std::map<std::uint64_t, HeldDatabase> databases;
};

Held& held() {
  static Held* instance = new Held();  // never destroyed: the program ends with _Exit
  return *instance;
}

}  // namespace

HostDatabaseOpening::HostDatabaseOpening(fs::path file) {
  auto& all = held();
  std::lock_guard lock(all.mutex);
  // After the end began nothing is recorded, so there is nothing to wait for and admitted() stays
  // false.
  if (all.ending) return;
  admitted_ = true;
  id_ = all.next_id++;
  all.opening.emplace(id_, std::move(file));
}

HostDatabaseOpening::~HostDatabaseOpening() {
  if (!admitted_) return;
  auto& all = held();
  {
    std::lock_guard lock(all.mutex);
    all.opening.erase(id_);
  }
  // Notified after the lock is released; the waiter rechecks that no opening is left.
  all.opened.notify_all();
}

HostDatabaseHold::HostDatabaseHold(store::DbHandle db, fs::path file, std::shared_ptr<store::ReadConnections> reads) {
  auto& all = held();
  std::lock_guard lock(all.mutex);
  id_ = all.next_id++;
  all.databases.emplace(id_, HeldDatabase{std::move(db), std::move(file), std::move(reads)});
}

HostDatabaseHold::~HostDatabaseHold() {
  auto& all = held();
  std::lock_guard lock(all.mutex);
  all.databases.erase(id_);
}

void close_host_databases(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<HeldDatabase> databases;
  std::vector<fs::path> still_opening;
  {
    auto& all = held();
    std::unique_lock lock(all.mutex);
    all.ending = true;
    // Waits until every opening ended or the deadline passed; openings still listed are then only
    // logged, with SQLITE_BUSY as the cause.
    all.opened.wait_until(lock, deadline, [&] { return all.opening.empty(); });
    for (auto& [id, file] : all.opening) still_opening.push_back(file);
    // Entries are copied so the closing below runs without the mutex held.
    for (auto& [id, database] : all.databases) databases.push_back(database);
  }
  for (const auto& file : still_opening) {
    log_host_line(unclosed_database_line(
        file, store::DbError{store::DbError::Kind::Sqlite, SQLITE_BUSY, "it was still being opened"}));
  }
  // Time left of the one shared deadline, never negative: a 2000 ms limit with 1500 ms spent
  // waiting leaves 500 ms for all the closes that follow, and 0 once it has passed.
  const auto left = [deadline] {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                    std::chrono::milliseconds(0));
  };
  for (const auto& [db, file, reads] : databases) {
    // A read under way is interrupted: its request is not answered anyway.
    if (reads) (void)reads->close(left());
    auto closed = db.close_for_exit(left());
    if (!closed) log_host_line(unclosed_database_line(file, closed.error()));
  }
}

std::string unclosed_database_line(const fs::path& file, const store::DbError& cause) {
  const std::string name = file.string();
  return "the database's log could not be written into it at exit: " + cause.message + ". " + name + " and " +
         name + "-wal together are the database: keep them together and copy both.";
}

}  // namespace brasvel::app
