/*
 * Wraps the SQLite C interface in owning types that report failures as DbResult values. Connection
 * owns a handle and registers the row budget function when it opens. Statement reuses prepared
 * handles from the current thread's StatementCache when that cache belongs to the same connection,
 * and hands them back when it is destroyed. The column readers check each column's storage type
 * strictly before converting, and Transaction issues BEGIN and COMMIT, rolling back from its
 * destructor if still open. from_code turns SQLite failures into DbError and also logs failures of
 * the database file itself.
 */
#include "store/database.h"

#include <limits>
#include <utility>

#include "common/log.h"
#include "common/utf8.h"
#include "store/row_budget.h"
#include "store/statement_cache.h"

namespace brasvel::store {

namespace {

// A failure of the database file itself (a full disk, a file that may not
// grow, a failing device) is logged where it is met, whichever route or task
// it ends; every other failure is the caller's to report.
void log_file_failure(int code, const std::string& message) {
  const char* what = nullptr;
  switch (code) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ: what = "Could not read the database file: "; break;
    case SQLITE_FULL:
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_SHMSIZE: what = "Could not write the database file: "; break;
    default:
      // `code & 0xFF` is the primary code, so any other extended I/O code, such as
      // SQLITE_IOERR_LOCK, is logged under the general text; every other code returns unlogged.
      if ((code & 0xFF) != SQLITE_IOERR && (code & 0xFF) != SQLITE_FULL) return;
      what = "Could not use the database file: ";
  }
  log_host_line(what + message + " (SQLite code " + std::to_string(code) + ")");
}

}  // namespace

DbError DbError::from_code(sqlite3* db, int code) {
  DbError e;
  e.kind = Kind::Sqlite;
  e.code = code;
  // sqlite3_errmsg describes the latest failure of this connection (`code`
  // may be its primary or its extended code); fall back to the generic text
  // when there is no connection.
  const bool latest = db != nullptr && (sqlite3_extended_errcode(db) == code || sqlite3_errcode(db) == code);
  e.message = latest ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  // Each error built here passes through the file-failure check once, at construction.
  log_file_failure(code, e.message);
  return e;
}

// Uses SQLITE_DONE as its code, since the step ended without a row rather than failing.
DbError DbError::no_rows() { return DbError{Kind::NoRows, SQLITE_DONE, "Query returned no rows"}; }

DbError parameter_count_error(int given, int needed) {
  return DbError{DbError::Kind::ParameterCount, SQLITE_RANGE,
                 "Wrong number of parameters passed to query. Got " + std::to_string(given) + ", needed " +
                     std::to_string(needed)};
}

// ---------------------------------------------------------------------------

Connection& Connection::operator=(Connection&& other) noexcept {
  // The guard keeps self-assignment from closing the handle this object still uses; otherwise the
  // old handle is closed before the new one is taken over.
  if (this != &other) {
    // sqlite3_close_v2 lets the close wait until statements still held, cached ones included, are
    // finalized.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

DbResult<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  // sqlite3_open_v2 can hand back a handle even when it fails, so the error path below closes db
  // when it is not null.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // Registering the row budget function is part of opening: if it fails, the connection is closed
  // and the open fails.
  if (rc == SQLITE_OK) rc = add_row_budget_function(db);
  if (rc != SQLITE_OK) {
    // The message is taken before the close, because sqlite3_errmsg points into the connection.
    DbError error{DbError::Kind::Sqlite, rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    if (db != nullptr) sqlite3_close_v2(db);
    return fail(std::move(error));
  }
  return Connection(db);
}

// ---------------------------------------------------------------------------

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  // Kept only while its connection is still held on this thread; a statement
  // that outlives its turn is finalized instead.
  if (cache_ != nullptr && current_statement_cache() == cache_) {
    // Resetting and clearing bindings means the next prepare of the same SQL gets a statement with
    // no leftover state or values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    slot_->push_back(stmt_);
    return;
  }
  sqlite3_finalize(stmt_);
}

DbResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  StatementCache* current = current_statement_cache();
  // The cache is used only when it belongs to this very connection; for any other db the statement
  // is prepared fresh and finalized at the end.
  StatementCache* cache = current != nullptr && current->db() == db && db != nullptr ? current : nullptr;
  std::vector<sqlite3_stmt*>* slot = cache != nullptr ? cache->slot(sql) : nullptr;
  if (slot != nullptr && !slot->empty()) {
    // The most recently returned handle is reused first.
    sqlite3_stmt* kept = slot->back();
    slot->pop_back();
    return Statement(db, kept, cache, slot);
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    // The extended code is read from the connection, so from_code pairs it with this failure's
    // message.
    return fail(DbError::from_code(db, sqlite3_extended_errcode(db)));
  }
  if (stmt == nullptr) {
    // Only blanks or comments: nothing to run.
    return fail(DbError{DbError::Kind::Sqlite, SQLITE_MISUSE, "empty statement"});
  }
  // When a slot exists but was empty, the new statement still records it, so the handle returns
  // there on destruction.
  return Statement(db, stmt, slot != nullptr ? cache : nullptr, slot);
}

namespace {

DbResult<void> check_bind(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return {};
  return fail(DbError::from_code(db, rc));
}

}  // namespace

DbResult<void> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call, and the
  // explicit length means it need not be null-terminated.
  return check_bind(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

DbResult<void> Statement::bind_int(int index, std::int64_t value) {
  return check_bind(db_, sqlite3_bind_int64(stmt_, index, value));
}

DbResult<void> Statement::bind_double(int index, double value) {
  return check_bind(db_, sqlite3_bind_double(stmt_, index, value));
}

DbResult<void> Statement::bind_blob(int index, Blob bytes) {
  // A zero-length blob still binds as a blob, not as NULL.
  static const std::uint8_t kEmpty = 0;
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  return check_bind(db_, sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
}

DbResult<void> Statement::bind_null(int index) { return check_bind(db_, sqlite3_bind_null(stmt_, index)); }

DbResult<Statement::Step> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  // Any result other than a row or done is a failure; the extended code gives the log its detail.
  return fail(DbError::from_code(db_, sqlite3_extended_errcode(db_)));
}

DbResult<void> Statement::step_row() {
  auto stepped = step();
  if (!stepped) return fail(std::move(stepped).error());
  // A query expected to give a row that finishes without one becomes NoRows, kept apart from
  // SQLite errors.
  if (*stepped == Step::Done) return fail(DbError::no_rows());
  return {};
}

// Reset keeps the bindings, so the same values can be stepped again.
void Statement::reset() { sqlite3_reset(stmt_); }

const char* Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  // An empty name keeps the type error text from being built from a null pointer.
  return name != nullptr ? name : "";
}

// ---------------------------------------------------------------------------

DbResult<void> run_batch(sqlite3* db, std::string_view sql) {
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    // Each pass prepares only the first statement of the remaining text, and next marks where the
    // following one starts.
    int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &stmt, &next);
    if (rc != SQLITE_OK) {
      if (stmt != nullptr) sqlite3_finalize(stmt);
      return fail(DbError::from_code(db, sqlite3_extended_errcode(db)));
    }
    // If SQLite gives no position, or one that does not move forward, the rest of the text is
    // dropped so the loop cannot repeat.
    if (next == nullptr || next <= tail) next = end;
    tail = next;
    if (stmt == nullptr) continue;  // blanks or a trailing comment
    // Each statement is stepped once, so any rows after the first are never read.
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // Statements already run before a failure keep their effect.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(DbError::from_code(db, sqlite3_extended_errcode(db)));
  }
  return {};
}

// ---------------------------------------------------------------------------

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

DbError column_type_error(const Statement& stmt, int index) {
  return DbError{DbError::Kind::ColumnType, SQLITE_MISMATCH,
                 std::string("Invalid column type ") + type_name(stmt.column_type(index)) + " at index: " +
                     std::to_string(index) + ", name: " + stmt.column_name(index)};
}

std::string_view raw_text(const Statement& stmt, int index) {
  // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the
  // text form just produced.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), index));
  const int size = sqlite3_column_bytes(stmt.get(), index);
  return data == nullptr ? std::string_view() : std::string_view(data, static_cast<std::size_t>(size));
}

}  // namespace

DbResult<std::string> column_text(const Statement& stmt, int index) {
  // Only a column stored as TEXT is accepted; an integer or blob is a type error and is not
  // converted.
  if (stmt.column_type(index) != SQLITE_TEXT) return fail(column_type_error(stmt, index));
  const auto text = raw_text(stmt, index);
  // Text that is not valid UTF-8 fails instead of being passed on.
  if (!is_valid_utf8(text)) {
    return fail(DbError{DbError::Kind::Conversion, SQLITE_MISMATCH,
                        "Conversion error from type Text at index: " + std::to_string(index) + ", invalid utf-8"});
  }
  return std::string(text);
}

DbResult<std::optional<std::string>> column_opt_text(const Statement& stmt, int index) {
  // NULL is the only value that becomes nothing; any other non-text type still fails through
  // column_text.
  if (stmt.column_type(index) == SQLITE_NULL) return std::optional<std::string>();
  auto text = column_text(stmt, index);
  if (!text) return fail(std::move(text).error());
  return std::optional<std::string>(std::move(text).value());
}

DbResult<std::int64_t> column_i64(const Statement& stmt, int index) {
  if (stmt.column_type(index) != SQLITE_INTEGER) return fail(column_type_error(stmt, index));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt.get(), index));
}

DbResult<std::int32_t> column_i32(const Statement& stmt, int index) {
  auto value = column_i64(stmt, index);
  if (!value) return fail(std::move(value).error());
  // Values outside int32 fail instead of being truncated: 3000000000 gives an OutOfRange error.
  if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
    return fail(DbError{DbError::Kind::OutOfRange, SQLITE_RANGE,
                        "Integer " + std::to_string(*value) + " out of range at index " + std::to_string(index)});
  }
  return static_cast<std::int32_t>(*value);
}

DbResult<std::optional<std::int32_t>> column_opt_i32(const Statement& stmt, int index) {
  if (stmt.column_type(index) == SQLITE_NULL) return std::optional<std::int32_t>();
  auto value = column_i32(stmt, index);
  if (!value) return fail(std::move(value).error());
  return std::optional<std::int32_t>(*value);
}

DbResult<double> column_double(const Statement& stmt, int index) {
  const int type = stmt.column_type(index);
  if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt.get(), index);
  // Integers are widened, so a price stored as 5 reads as 5.0; text, blob and NULL fail.
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt.get(), index));
  return fail(column_type_error(stmt, index));
}

DbResult<std::vector<std::uint8_t>> column_blob(const Statement& stmt, int index) {
  if (stmt.column_type(index) != SQLITE_BLOB) return fail(column_type_error(stmt, index));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt.get(), index));
  const int size = sqlite3_column_bytes(stmt.get(), index);
  // A zero-length blob gives no data pointer, and both that and a size of zero yield an empty
  // vector.
  if (data == nullptr || size <= 0) return std::vector<std::uint8_t>();
  return std::vector<std::uint8_t>(data, data + size);
}

// ---------------------------------------------------------------------------

Transaction::~Transaction() {
  // A transaction that leaves scope without a successful commit is rolled back here, and the
  // result of ROLLBACK is not checked.
  if (db_ != nullptr) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

DbResult<Transaction> Transaction::begin(sqlite3* db) {
  // BEGIN IMMEDIATE takes the write lock at the start, so a writer learns of a busy database here
  // rather than at its first write.
  if (auto r = execute(db, "BEGIN IMMEDIATE"); !r) return fail(std::move(r).error());
  return Transaction(db);
}

DbResult<Transaction> Transaction::begin_read(sqlite3* db) {
  // BEGIN DEFERRED takes no lock yet; the read snapshot starts at the first read inside it.
  if (auto r = execute(db, "BEGIN DEFERRED"); !r) return fail(std::move(r).error());
  return Transaction(db);
}

DbResult<void> Transaction::commit() {
  auto r = execute(db_, "COMMIT");
  if (!r) return fail(std::move(r).error());  // still open: the destructor rolls back
  db_ = nullptr;
  return {};
}

}  // namespace brasvel::store
