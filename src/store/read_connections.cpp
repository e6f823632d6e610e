#include "store/read_connections.h"

#include <algorithm>
#include <string>
#include <utility>

#include "store/log_bound.h"

namespace brasvel::store {
namespace {

// A read that finds the file locked (the writer's checkpoint that resets the
// log) waits for it as the writer does. The file is read through each
// connection's own bounded cache, never mapped: a page that cannot be read
// (a failing disk, a file cut short or replaced underneath) then fails that
// read with SQLite's error instead of ending the program.
constexpr std::string_view kReaderPragmas = "PRAGMA busy_timeout=5000; PRAGMA cache_size=-8192;";

// Read-only: such a connection can neither write the file nor checkpoint the
// log.
constexpr int kOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// After an emptying that failed, the next try comes this much later, twice
// as late after each further failure, up to the longest.
constexpr std::chrono::milliseconds kRetryFirst{1000};
constexpr std::chrono::milliseconds kRetryLongest{30000};

// How often (in virtual machine steps) a reader's statement looks whether
// the connections are closing.
constexpr int kStopCheckSteps = 1000;

DbError closed_error() { return DbError{DbError::Kind::Sqlite, SQLITE_MISUSE, "the database is closed"}; }

int stop_requested(void* stopping) { return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0; }

}  // namespace

// The writer's own task that empties the log when no commit comes to do it.
class ReadConnections::EmptyLogTask final : public DbTask {
 public:
  explicit EmptyLogTask(std::weak_ptr<ReadConnections> reads) : reads_(std::move(reads)) {}
  void run(sqlite3* db) override {
    if (auto reads = reads_.lock()) reads->writer_turn(db, "main");
  }

 private:
  std::weak_ptr<ReadConnections> reads_;
};

ReadConnections::ReadConnections(std::filesystem::path file, std::size_t idle)
    : file_(std::move(file)), idle_limit_(idle), keeper_([this] { keep_log(); }) {}

ReadConnections::~ReadConnections() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    stopping_ = true;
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
  {
    std::lock_guard guard(reads->mutex_);
    reads->writer_ = writer.weak();
  }
  sqlite3_wal_hook(db, &ReadConnections::on_commit, reads.get());
  writer.keep_until_closed(reads);
  return reads;
}

int ReadConnections::on_commit(void* self, sqlite3* writer, const char* name, int frames) {
  auto* reads = static_cast<ReadConnections*>(self);
  // The reads are paused and out: the writer empties the log itself,
  // between two of its commits.
  if (reads->writer_asked_.load(std::memory_order_acquire)) {
    reads->writer_turn(writer, name);
    return SQLITE_OK;
  }
  if (frames >= kAutoCheckpointFrames) (void)sqlite3_wal_checkpoint_v2(writer, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  const std::int64_t at = kLogEmptyAtBytes / reads->frame_bytes_;
  if (frames < at) {
    reads->next_request_frames_ = at;
  } else if (frames >= reads->next_request_frames_) {
    // Asked again only once it has grown a quarter as much more: a log that
    // could not be emptied (another program reads the file) does not pause
    // every read, and one that grows fast is tried again well before the
    // bound.
    reads->next_request_frames_ = frames + at / 4;
    reads->empty_log_soon();
  }
  return SQLITE_OK;
}

void ReadConnections::writer_turn(sqlite3* writer, const char* name) {
  if (!writer_asked_.exchange(false, std::memory_order_acq_rel)) return;
  const bool emptied = truncate_log_as_writer(writer, name);
  {
    std::lock_guard lock(mutex_);
    writer_done_ = true;
    writer_emptied_ = emptied;
  }
  changed_.notify_all();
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

void ReadConnections::close_unlocked(Connection connection, std::unique_lock<std::mutex>& lock) {
  ++closing_;
  lock.unlock();
  connection = Connection();
  lock.lock();
  --closing_;
}

bool ReadConnections::out_before(std::uint64_t round) const {
  return std::any_of(out_.begin(), out_.end(), [round](const Out& out) { return out.round < round; });
}

DbResult<ReadConnections::Lease> ReadConnections::lease() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kReadPauseLimit, [this] { return closed_ || !paused_; });
  if (closed_) return fail(closed_error());
  const std::uint64_t ticket = next_ticket_++;
  if (!idle_.empty()) {
    sqlite3* db = idle_.back().release();
    idle_.pop_back();
    out_.push_back(Out{ticket, db, round_, std::chrono::steady_clock::now()});
    return Lease(shared_from_this(), db);
  }
  out_.push_back(Out{ticket, nullptr, round_, std::chrono::steady_clock::now()});
  lock.unlock();
  auto opened = open_reader();
  lock.lock();
  const auto place = std::find_if(out_.begin(), out_.end(), [ticket](const Out& out) { return out.ticket == ticket; });
  if (opened && !closed_) {
    place->db = opened->get();
    return Lease(shared_from_this(), opened->release());
  }
  out_.erase(place);
  DbError error = opened ? closed_error() : opened.error();
  if (opened) close_unlocked(std::move(opened).value(), lock);
  lock.unlock();
  changed_.notify_all();
  return fail(std::move(error));
}

void ReadConnections::give_back(sqlite3* db) {
  // One left inside a transaction would go on reading its old snapshot.
  const bool clean = sqlite3_get_autocommit(db) != 0;
  Connection returned(db);
  std::unique_lock lock(mutex_);
  // Out of the list before the lock is let go: close() interrupts what the
  // list holds, and this one may be closed below.
  const auto place = std::find_if(out_.begin(), out_.end(), [db](const Out& out) { return out.db == db; });
  if (place != out_.end()) {
    const auto held = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - place->since);
    if (held.count() > longest_lease_us_.load(std::memory_order_relaxed)) longest_lease_us_.store(held.count());
    out_.erase(place);
  }
  if (clean && !closed_ && idle_.size() < idle_limit_) {
    idle_.push_back(std::move(returned));
  } else {
    close_unlocked(std::move(returned), lock);
  }
  lock.unlock();
  changed_.notify_all();
}

void ReadConnections::empty_log_soon() {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || log_wanted_) return;
    // Reads asked for from this commit on already wait.
    log_wanted_ = true;
    paused_ = true;
  }
  changed_.notify_all();
}

bool ReadConnections::pause_and_empty(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    // Leases from here on wait, at most kReadPauseLimit; those lent after
    // this pause belong to the next round.
    paused_ = true;
    const std::uint64_t round = ++round_;
    const auto until = std::chrono::steady_clock::now() + kReadPauseLimit;
    changed_.wait_until(lock, until, [this] { return closed_ || none_out(); });
    if (closed_) return false;
    if (none_out()) break;
    // Reads that outlast the pause: lending resumes while they finish, then
    // the reads lent meanwhile are paused for in turn.
    paused_ = false;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
    changed_.wait(lock, [&] { return closed_ || !out_before(round); });
    if (closed_) return false;
  }
  // Every read is in: the writer's next commit empties the log, or, while it
  // commits nothing, the task given to it here. Lending stays paused until
  // then, within each lease's limit.
  writer_done_ = false;
  writer_asked_.store(true, std::memory_order_release);
  if (!writer_.submit(std::make_unique<EmptyLogTask>(weak_from_this()))) {
    writer_asked_.store(false, std::memory_order_release);
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kReadPauseLimit;
  if (!changed_.wait_until(lock, until, [this] { return closed_ || writer_done_; })) {
    // The writer is still busy with earlier work: lend meanwhile. A read
    // under way when its turn comes may keep the log from being emptied;
    // it is then tried again later.
    paused_ = false;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
    changed_.wait(lock, [this] { return closed_ || writer_done_; });
  }
  if (!writer_done_) {
    writer_asked_.store(false, std::memory_order_release);
    return false;
  }
  return writer_emptied_;
}

void ReadConnections::keep_log() {
  std::chrono::milliseconds retry{0};
  std::unique_lock lock(mutex_);
  for (;;) {
    // A log that could not be emptied is tried again later, even when no
    // commit asks (the writes may have stopped), less often each time.
    if (retry.count() > 0 &&
        !changed_.wait_for(lock, retry, [this] { return closed_ || log_wanted_; })) {
      log_wanted_ = true;
    }
    changed_.wait(lock, [this] { return closed_ || log_wanted_; });
    if (closed_) break;
    const bool emptied = pause_and_empty(lock);
    if (emptied) ++logs_emptied_;
    retry = emptied ? std::chrono::milliseconds(0) : std::min(std::max(retry * 2, kRetryFirst), kRetryLongest);
    log_wanted_ = false;
    paused_ = false;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
  }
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
  for (const Out& out : out_) {
    if (out.db != nullptr) sqlite3_interrupt(out.db);
  }
  changed_.notify_all();
  lock.unlock();
  closing.clear();
  lock.lock();
  return changed_.wait_for(lock, limit, [this] { return none_out() && keeper_done_; });
}

}  // namespace brasvel::store
