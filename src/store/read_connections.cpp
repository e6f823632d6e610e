#include "store/read_connections.h"

#include <algorithm>
#include <string>
#include <utility>

#include "store/log_bound.h"

namespace brasvel::store {
namespace {

// Reads only; a read that finds the file locked (a checkpoint that resets
// the log) waits for it as the writer does. The file is read through each
// connection's own bounded cache, never mapped: a page that cannot be read
// (a failing disk, a file cut short or replaced underneath) then fails that
// read with SQLite's error instead of ending the program.
constexpr std::string_view kReaderPragmas = "PRAGMA query_only=1; PRAGMA busy_timeout=5000; PRAGMA cache_size=-8192;";

// The connection that empties the log: it copies the log into the file, and
// waits for the writer only briefly.
constexpr std::string_view kKeeperPragmas = "PRAGMA busy_timeout=100; PRAGMA cache_size=-64;";
static_assert(kLogWriterWait == std::chrono::milliseconds(100));

// How long a read waits for the log to be emptied before it is lent a
// connection anyway.
constexpr std::chrono::seconds kPauseLimit{5};

// After an emptying that failed, the next try comes this much later, twice
// as late after each further failure, up to the longest.
constexpr std::chrono::milliseconds kRetryFirst{1000};
constexpr std::chrono::milliseconds kRetryLongest{30000};

// How often (in virtual machine steps) a reader's statement looks whether
// the connections are closing.
constexpr int kStopCheckSteps = 1000;

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

DbError closed_error() { return DbError{DbError::Kind::Sqlite, SQLITE_MISUSE, "the database is closed"}; }

int stop_requested(void* stopping) { return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0; }

}  // namespace

ReadConnections::ReadConnections(std::filesystem::path file, std::size_t idle)
    : file_(std::move(file)), idle_limit_(idle), keeper_([this] { keep_log(); }) {}

ReadConnections::~ReadConnections() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    stopping_ = true;
    if (keeper_db_ != nullptr) sqlite3_interrupt(keeper_db_);
  }
  changed_.notify_all();
  keeper_.join();
}

std::shared_ptr<ReadConnections> ReadConnections::beside(const DbHandle& writer, std::filesystem::path file) {
  const auto lock = writer.lock();
  sqlite3* db = lock.db();
  if (db == nullptr) return nullptr;
  const auto text = [](const Statement& row) { return column_text(row, 0); };
  const auto mode = query_row<std::string>(db, "PRAGMA journal_mode", text);
  if (!mode || *mode != "wal") return nullptr;
  const auto page = query_row<std::int64_t>(db, "PRAGMA page_size",
                                            [](const Statement& row) { return column_i64(row, 0); });
  auto reads = std::make_shared<ReadConnections>(std::move(file));
  // A frame of the log: its page and a 24-byte header.
  if (page && *page > 0) reads->frame_bytes_ = *page + 24;
  reads->next_request_frames_ = kLogEmptyAtBytes / reads->frame_bytes_;
  sqlite3_wal_hook(db, &ReadConnections::on_commit, reads.get());
  writer.keep_until_closed(reads);
  return reads;
}

int ReadConnections::on_commit(void* self, sqlite3* writer, const char* name, int frames) {
  auto* reads = static_cast<ReadConnections*>(self);
  // The reads are paused and the log copied: the writer empties it itself,
  // between two of its commits, rather than wait for another connection that
  // holds its lock.
  if (reads->writer_turn_.exchange(false, std::memory_order_acq_rel)) {
    reads->writer_emptied(truncate_log_as_writer(writer, name));
    return SQLITE_OK;
  }
  if (frames >= kAutoCheckpointFrames) (void)sqlite3_wal_checkpoint_v2(writer, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  const std::int64_t at = kLogEmptyAtBytes / reads->frame_bytes_;
  if (frames < at) {
    reads->next_request_frames_ = at;
  } else if (frames >= reads->next_request_frames_) {
    // Asked again only once it has grown a quarter as much more: a log that
    // could not be emptied (another program reads the file, or the writer
    // kept its lock) does not pause every read, and one that grows fast is
    // tried again well before the bound.
    reads->next_request_frames_ = frames + at / 4;
    reads->empty_log_soon();
  }
  return SQLITE_OK;
}

ReadConnections::Lease::Lease(Lease&& other) noexcept
    : owner_(std::move(other.owner_)), db_(std::exchange(other.db_, nullptr)) {}

ReadConnections::Lease::~Lease() {
  if (owner_ && db_ != nullptr) owner_->give_back(db_);
}

DbResult<Connection> ReadConnections::open_reader() {
  auto opened = Connection::open(file_, kOpenFlags);
  if (!opened) return opened;
  if (auto set = run_batch(opened->get(), kReaderPragmas); !set) return fail(std::move(set).error());
  // A read lent just as the connections close stops at its first steps.
  sqlite3_progress_handler(opened->get(), kStopCheckSteps, &stop_requested, &stopping_);
  return opened;
}

DbResult<ReadConnections::Lease> ReadConnections::lease() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kPauseLimit, [this] { return closed_ || !log_wanted_; });
  if (closed_) return fail(closed_error());
  if (!idle_.empty()) {
    sqlite3* db = idle_.back().release();
    idle_.pop_back();
    lent_.push_back(db);
    return Lease(shared_from_this(), db);
  }
  ++opening_;
  lock.unlock();
  auto opened = open_reader();
  lock.lock();
  if (opened && !closed_) {
    --opening_;
    sqlite3* db = opened->release();
    lent_.push_back(db);
    return Lease(shared_from_this(), db);
  }
  DbError error = opened ? closed_error() : opened.error();
  if (opened) {
    // Closed before it stops counting: close() waits for that.
    lock.unlock();
    *opened = Connection();
    lock.lock();
  }
  --opening_;
  lock.unlock();
  changed_.notify_all();
  return fail(std::move(error));
}

void ReadConnections::give_back(sqlite3* db) {
  // One left inside a transaction would go on reading its old snapshot.
  const bool clean = sqlite3_get_autocommit(db) != 0;
  Connection returned(db);
  std::unique_lock lock(mutex_);
  if (clean && !closed_ && idle_.size() < idle_limit_) {
    idle_.push_back(std::move(returned));
  } else {
    // Closed before it counts as given back: close() waits for that.
    lock.unlock();
    returned = Connection();
    lock.lock();
  }
  lent_.erase(std::remove(lent_.begin(), lent_.end(), db), lent_.end());
  lock.unlock();
  changed_.notify_all();
}

void ReadConnections::empty_log_soon() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    log_wanted_ = true;
  }
  changed_.notify_all();
}

void ReadConnections::writer_emptied(bool emptied) {
  {
    std::lock_guard lock(mutex_);
    writer_done_ = true;
    writer_emptied_ = emptied;
  }
  changed_.notify_all();
}

bool ReadConnections::empty_with(sqlite3* own, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const auto copied = copy_log(own);
  lock.lock();
  if (!copied || closed_) return false;
  // The writer's next commit ends it; while it commits nothing, this
  // connection does.
  writer_done_ = false;
  writer_turn_.store(true, std::memory_order_release);
  changed_.wait_for(lock, kLogWriterWait, [this] { return closed_ || writer_done_; });
  if (writer_turn_.exchange(false, std::memory_order_acq_rel)) {
    if (closed_) return false;
    lock.unlock();
    const auto truncated = truncate_log(own);
    lock.lock();
    return truncated.ok();
  }
  changed_.wait(lock, [this] { return writer_done_; });  // the writer took it
  return writer_emptied_;
}

void ReadConnections::keep_log() {
  Connection own;  // opened when first needed
  std::chrono::milliseconds retry{0};
  std::unique_lock lock(mutex_);
  for (;;) {
    // A log that could not be emptied is tried again later, even when no
    // commit asks (the writes may have stopped), less often each time.
    if (retry.count() > 0 &&
        !changed_.wait_for(lock, retry, [this] { return closed_ || log_wanted_; })) {
      log_wanted_ = true;
    }
    changed_.wait(lock, [this] { return closed_ || (log_wanted_ && lent_.empty() && opening_ == 0); });
    if (closed_) break;
    lock.unlock();
    if (!own) {
      auto opened = Connection::open(file_, kOpenFlags);
      if (opened && run_batch(opened->get(), kKeeperPragmas).ok()) own = std::move(opened).value();
    }
    lock.lock();
    bool emptied = false;
    if (own && !closed_) {
      keeper_db_ = own.get();
      emptied = empty_with(own.get(), lock);
      keeper_db_ = nullptr;
      if (emptied) ++logs_emptied_;
    }
    retry = emptied ? std::chrono::milliseconds(0) : std::min(std::max(retry * 2, kRetryFirst), kRetryLongest);
    log_wanted_ = false;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
  }
  lock.unlock();
  own = Connection();
  lock.lock();
  keeper_done_ = true;
  lock.unlock();
  changed_.notify_all();
}

bool ReadConnections::close(std::chrono::milliseconds limit) {
  std::vector<Connection> closing;
  std::unique_lock lock(mutex_);
  closed_ = true;
  stopping_ = true;
  closing.swap(idle_);
  for (sqlite3* db : lent_) sqlite3_interrupt(db);
  if (keeper_db_ != nullptr) sqlite3_interrupt(keeper_db_);
  changed_.notify_all();
  lock.unlock();
  closing.clear();
  lock.lock();
  return changed_.wait_for(lock, limit, [this] { return lent_.empty() && opening_ == 0 && keeper_done_; });
}

}  // namespace brasvel::store
