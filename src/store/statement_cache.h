// The idle prepared statements of one connection, kept for the thread that
// holds the connection (a DbHandle task or lock): Statement::prepare takes
// them from the cache current on its thread and gives them back there.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brasvel::store {

// The idle prepared statements of one connection, by SQL text.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  sqlite3* db() const { return db_; }

  // Finalizes every idle statement (before the connection closes).
  void clear() {
    for (auto& [sql, idle] : idle_) {
      for (auto* stmt : idle) sqlite3_finalize(stmt);
    }
    idle_.clear();
  }

  // The idle statements of `sql`; none once too many texts are kept (the
  // statement is then prepared and finalized each time).
  std::vector<sqlite3_stmt*>* slot(std::string_view sql) {
    auto found = idle_.find(sql);
    if (found != idle_.end()) return &found->second;
    if (idle_.size() >= kMaxTexts) return nullptr;
    return &idle_.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first->second;
  }

 private:
  static constexpr std::size_t kMaxTexts = 1024;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  sqlite3* db_;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, Hash, std::equal_to<>> idle_;
};

// The cache of the connection this thread holds now (a task or a lock); none
// when it holds none.
StatementCache* current_statement_cache();

// Makes `cache` the current one of this thread and returns the one before.
StatementCache* enter_statement_cache(StatementCache* cache);

}  // namespace brasvel::store
