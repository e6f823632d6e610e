// The SQLite layer of the store: connection, prepared statements with typed
// binding, strict column readers, SQL batches and transactions. The one
// shared connection and its thread are `DbHandle` (store/db_handle.h).
//
// SQL passed here is always constant text; values travel as bound parameters.
// On a connection in use through its `DbHandle` (a task or a lock), every
// statement is prepared once and kept: Statement::prepare then takes the
// kept statement, and gives it back reset and unbound when destroyed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace brasvel::store {

// A database failure: SQLite's own error, the no-row outcome of a single-row
// query, or a column that breaks its reading rule.
struct DbError {
  enum class Kind { Sqlite, NoRows, ColumnType, OutOfRange, Conversion, ParameterCount };
  Kind kind = Kind::Sqlite;
  int code = SQLITE_ERROR;  // SQLite's (extended) result code for Kind::Sqlite
  std::string message;

  bool is_no_rows() const { return kind == Kind::NoRows; }

  // SQLite's failure `code` with its text. A failure of the file itself
  // (I/O error, disk full) is also written to the log.
  static DbError from_code(sqlite3* db, int code);
  static DbError no_rows();
};

template <class T>
using DbResult = Result<T, DbError>;

// One open connection; closed when destroyed.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens `path` with `flags` (SQLITE_OPEN_*), with the store's own SQL
  // functions (store/row_budget.h). On failure nothing stays open.
  static DbResult<Connection> open(const std::filesystem::path& path, int flags);

  sqlite3* get() const { return db_; }
  // Hands the connection over to the caller, who closes it.
  sqlite3* release() { return std::exchange(db_, nullptr); }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  sqlite3* db_ = nullptr;
};

using Blob = std::span<const std::uint8_t>;

class StatementCache;

// A prepared statement; finalized when destroyed, or given back to its
// connection's cache.
class Statement {
 public:
  enum class Step { Row, Done };

  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(other.stmt_), cache_(other.cache_), slot_(other.slot_) {
    other.stmt_ = nullptr;
  }
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  static DbResult<Statement> prepare(sqlite3* db, std::string_view sql);

  DbResult<void> bind_text(int index, std::string_view text);
  DbResult<void> bind_int(int index, std::int64_t value);
  DbResult<void> bind_double(int index, double value);
  DbResult<void> bind_blob(int index, Blob bytes);
  DbResult<void> bind_null(int index);

  // Binds every argument in order from parameter 1. Refuses a count that
  // differs from the statement's parameter count, binding nothing.
  template <class... Args>
  DbResult<void> bind_all(const Args&... args);

  DbResult<Step> step();
  // Steps to the first row of a single-row query; no row is
  // DbError::no_rows().
  DbResult<void> step_row();
  void reset();

  int parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }
  int column_type(int index) const { return sqlite3_column_type(stmt_, index); }
  const char* column_name(int index) const;
  sqlite3_stmt* get() const { return stmt_; }
  sqlite3* db() const { return db_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache = nullptr,
            std::vector<sqlite3_stmt*>* slot = nullptr)
      : db_(db), stmt_(stmt), cache_(cache), slot_(slot) {}

  DbResult<void> bind_one(int index, std::string_view v) { return bind_text(index, v); }
  DbResult<void> bind_one(int index, const std::string& v) { return bind_text(index, v); }
  DbResult<void> bind_one(int index, const char* v) { return bind_text(index, v); }
  DbResult<void> bind_one(int index, std::int64_t v) { return bind_int(index, v); }
  DbResult<void> bind_one(int index, std::int32_t v) { return bind_int(index, v); }
  DbResult<void> bind_one(int index, double v) { return bind_double(index, v); }
  DbResult<void> bind_one(int index, Blob v) { return bind_blob(index, v); }
  DbResult<void> bind_one(int index, std::nullopt_t) { return bind_null(index); }
  DbResult<void> bind_one(int index, bool) = delete;  // store flags as explicit 1 or 0
  template <class T>
  DbResult<void> bind_one(int index, const std::optional<T>& v) {
    if (!v) return bind_null(index);
    return bind_one(index, *v);
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  StatementCache* cache_ = nullptr;            // where it goes back to, when kept
  std::vector<sqlite3_stmt*>* slot_ = nullptr;  // the idle statements of its SQL text
};

DbError parameter_count_error(int given, int needed);

template <class... Args>
DbResult<void> Statement::bind_all(const Args&... args) {
  constexpr int given = static_cast<int>(sizeof...(Args));
  if (given != parameter_count()) return fail(parameter_count_error(given, parameter_count()));
  int index = 0;
  DbResult<void> result;
  ((result.ok() ? (void)(result = bind_one(++index, args)) : (void)0), ...);
  return result;
}

// Prepares `sql`, binds `args` and runs it to completion; returns the number
// of rows changed.
template <class... Args>
DbResult<int> execute(sqlite3* db, std::string_view sql, const Args&... args) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(std::move(stmt).error());
  if (auto bound = stmt->bind_all(args...); !bound) return fail(std::move(bound).error());
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step).error());
    if (*step == Statement::Step::Done) break;
  }
  return sqlite3_changes(db);
}

// Prepares `sql`, binds `args`, steps to the first row and reads it with
// `read(stmt)`, which returns a DbResult<T>. No row is DbError::no_rows().
template <class T, class Read, class... Args>
DbResult<T> query_row(sqlite3* db, std::string_view sql, Read&& read, const Args&... args) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(std::move(stmt).error());
  if (auto bound = stmt->bind_all(args...); !bound) return fail(std::move(bound).error());
  if (auto row = stmt->step_row(); !row) return fail(std::move(row).error());
  return read(static_cast<const Statement&>(*stmt));
}

// Runs a batch of statements: each is prepared and stepped once (a row counts
// as success); the first failure ends the batch with its error, the statements
// before it keep their effect.
DbResult<void> run_batch(sqlite3* db, std::string_view sql);

// Strict column readers: the type is checked before the value is read.
// Text must be TEXT holding valid UTF-8; a 32-bit integer an INTEGER within
// range; a double a REAL or an INTEGER; a blob a BLOB; the optional forms
// also take NULL.
DbResult<std::string> column_text(const Statement& stmt, int index);
DbResult<std::optional<std::string>> column_opt_text(const Statement& stmt, int index);
DbResult<std::int32_t> column_i32(const Statement& stmt, int index);
DbResult<std::optional<std::int32_t>> column_opt_i32(const Statement& stmt, int index);
DbResult<std::int64_t> column_i64(const Statement& stmt, int index);
DbResult<double> column_double(const Statement& stmt, int index);
DbResult<std::vector<std::uint8_t>> column_blob(const Statement& stmt, int index);

// A transaction that rolls back when dropped without commit().
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // A write: takes the write lock as it begins, waiting (busy time-out) for
  // another connection that holds it, such as the checkpoint that empties the
  // log. A deferred transaction that read first would instead fail at once
  // with "database is locked" when its first write found the lock taken.
  static DbResult<Transaction> begin(sqlite3* db);
  // A read of one snapshot, on a connection that writes nothing: the snapshot
  // begins with its first read.
  static DbResult<Transaction> begin_read(sqlite3* db);
  DbResult<void> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace brasvel::store
