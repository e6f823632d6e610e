#include "store/read_connections.h"

#include <algorithm>
#include <utility>

namespace brasvel::store {
namespace {

// Reads only; a read that finds the file locked (a checkpoint that resets
// the log) waits for it as the writer does. The file is read through a
// mapping: its pages are the system's file cache, shared by every reader,
// instead of a private copy in each connection's cache (a walk over two years
// of sales reads every page of the table).
constexpr std::string_view kReaderPragmas =
    "PRAGMA query_only=1; PRAGMA busy_timeout=5000; PRAGMA cache_size=-8192; PRAGMA mmap_size=1073741824;";

DbResult<Connection> open_reader(const std::filesystem::path& file) {
  auto opened = Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!opened) return opened;
  if (auto set = run_batch(opened->get(), kReaderPragmas); !set) return fail(std::move(set).error());
  return opened;
}

DbError closed_error() { return DbError{DbError::Kind::Sqlite, SQLITE_MISUSE, "the database is closed"}; }

}  // namespace

ReadConnections::ReadConnections(std::filesystem::path file, std::size_t idle)
    : file_(std::move(file)), idle_limit_(idle) {}

ReadConnections::~ReadConnections() = default;

ReadConnections::Lease::Lease(Lease&& other) noexcept
    : owner_(std::move(other.owner_)), db_(std::exchange(other.db_, nullptr)) {}

ReadConnections::Lease::~Lease() {
  if (owner_ && db_ != nullptr) owner_->give_back(db_);
}

DbResult<ReadConnections::Lease> ReadConnections::lease() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return fail(closed_error());
    if (!idle_.empty()) {
      sqlite3* db = idle_.back().get();
      (void)idle_.back().release();
      idle_.pop_back();
      lent_.push_back(db);
      return Lease(shared_from_this(), db);
    }
  }
  auto opened = open_reader(file_);
  if (!opened) return fail(std::move(opened).error());
  std::lock_guard lock(mutex_);
  if (closed_) return fail(closed_error());
  sqlite3* db = opened->release();
  lent_.push_back(db);
  return Lease(shared_from_this(), db);
}

void ReadConnections::give_back(sqlite3* db) {
  Connection returned(db);  // closed here unless kept
  // One left inside a transaction would go on reading its old snapshot.
  const bool clean = sqlite3_get_autocommit(db) != 0;
  {
    std::lock_guard lock(mutex_);
    lent_.erase(std::remove(lent_.begin(), lent_.end(), db), lent_.end());
    if (clean && !closed_ && idle_.size() < idle_limit_) idle_.push_back(std::move(returned));
  }
  returned_.notify_all();
}

bool ReadConnections::close(std::chrono::milliseconds limit) {
  std::vector<Connection> closing;
  std::unique_lock lock(mutex_);
  closed_ = true;
  closing.swap(idle_);
  for (sqlite3* db : lent_) sqlite3_interrupt(db);
  const bool all = returned_.wait_for(lock, limit, [this] { return lent_.empty(); });
  return all;  // `closing` closes the idle ones on the way out
}

}  // namespace brasvel::store
