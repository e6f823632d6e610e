/*
 * Reads and stores the revision counter. parse_revision turns stored text into a number with
 * overflow checks, read_revision falls back to 0 on any failure, and bump_revision upserts that
 * value plus one.
 */
#include "store/revision.h"

#include <limits>
#include <string>

namespace brasvel::store {

std::optional<std::int64_t> parse_revision(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate towards the negative side, which holds the whole range.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // This tests value*10 - digit >= kMin without overflowing, relying on division truncating
    // towards zero. For example, "-9223372036854775808" reaches exactly kMin, and any further
    // digit is refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // value == kMin has no positive counterpart; the largest value is refused
  // so that adding one stays in range.
  if (value <= -std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return -value;
}

std::int64_t read_revision(sqlite3* db) {
  auto stmt = Statement::prepare(db, "SELECT value FROM app_meta WHERE key = 'revision'");
  if (!stmt) return 0;
  if (!stmt->step_row()) return 0;
  auto text = column_text(*stmt, 0);
  if (!text) return 0;
  return parse_revision(*text).value_or(0);
}

DbResult<std::int64_t> bump_revision(sqlite3* db) {
  // A missing or unreadable row restarts the count at 1.
  const std::int64_t next = read_revision(db) + 1;
  auto written = execute(db,
                         "INSERT INTO app_meta (key, value) VALUES ('revision', ?1) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                         std::to_string(next));
  if (!written) return fail(std::move(written).error());
  return next;
}

}  // namespace brasvel::store
