/*
 * Reads and writes the single Telegram link row (id 1) with one-statement queries, and totals one
 * day's sales. The link write is conditional on the stored link code, so a code that was replaced
 * or cleared after it was issued makes linking a no-op. The update offset only ever moves forward.
 * The readers turn errors into default values rather than failures.
 */
#include "store/telegram_link.h"

#include <string>
#include <utility>
#include <vector>

#include "store/order_rows.h"

namespace brasvel::store {
namespace {

constexpr std::string_view kSelectConnection =
    "SELECT chat_id, username, connected_at, link_code, link_expires, update_offset\n"
    "         FROM telegram_connection WHERE id = 1";

constexpr std::string_view kSelectLinkedChat =
    "SELECT chat_id FROM telegram_connection WHERE id = 1 AND chat_id != '' AND connected_at IS NOT NULL";

constexpr std::string_view kSaveLinkCode =
    "UPDATE telegram_connection SET link_code = ?1, link_expires = ?2 WHERE id = 1";

// The `update_offset < ?1` guard keeps the offset from moving back: saving 40 after 50 changes
// nothing.
constexpr std::string_view kSaveUpdateOffset =
    "UPDATE telegram_connection SET update_offset = ?1 WHERE id = 1 AND update_offset < ?1";

// `link_code = ?5` lets linking succeed only while that code is still the pending one, and MAX
// keeps the stored offset from moving back.
constexpr std::string_view kSaveLinkedChat =
    "UPDATE telegram_connection SET chat_id = ?1, username = ?2, connected_at = ?3, link_code = NULL, "
    "link_expires = NULL, update_offset = MAX(update_offset, ?4) WHERE id = 1 AND link_code = ?5";

constexpr std::string_view kClearOwnLinkCode =
    "UPDATE telegram_connection SET link_code = NULL, link_expires = NULL WHERE id = 1 AND link_code = ?1";

constexpr std::string_view kClearTelegramLink =
    "UPDATE telegram_connection SET chat_id = '', username = '', connected_at = NULL, link_code = NULL, "
    "link_expires = NULL WHERE id = 1";

// LIKE with the date followed by % matches stored datetime text by its prefix; the ordering does
// not change the totals.
constexpr std::string_view kDailyTotals = "SELECT total FROM orders WHERE datetime LIKE ?1 ORDER BY datetime DESC";

// Text, or "" for any other value.
std::string text_or_empty(const Statement& stmt, int index) {
  auto text = column_text(stmt, index);
  return text ? std::move(text).value() : std::string();
}

// Drops the changed-row count of a write and keeps only its error.
DbResult<void> done(DbResult<int> changed) {
  if (!changed) return fail(std::move(changed).error());
  return {};
}

}  // namespace

TelegramConnection load_telegram_connection(sqlite3* db) {
  auto stmt = Statement::prepare(db, kSelectConnection);
  // A failed prepare, a failing step or a missing row all give the defaults.
  if (!stmt || !stmt->step_row()) return {};
  TelegramConnection row;
  auto connected_at = column_opt_text(*stmt, 2);
  auto link_code = column_opt_text(*stmt, 3);
  auto link_expires = column_opt_text(*stmt, 4);
  // One unreadable optional column discards the whole row instead of keeping a partly read one.
  if (!connected_at || !link_code || !link_expires) return {};
  row.chat_id = text_or_empty(*stmt, 0);
  row.username = text_or_empty(*stmt, 1);
  row.connected_at = std::move(connected_at).value();
  row.link_code = std::move(link_code).value();
  row.link_expires = std::move(link_expires).value();
  auto offset = column_i64(*stmt, 5);
  // An offset that cannot be read as an integer counts as 0.
  row.update_offset = offset ? *offset : 0;
  return row;
}

std::optional<std::string> load_linked_chat_id(sqlite3* db) {
  auto stmt = Statement::prepare(db, kSelectLinkedChat);
  if (!stmt || !stmt->step_row()) return std::nullopt;
  auto chat = column_text(*stmt, 0);
  // An unreadable or empty chat id counts as no link.
  if (!chat || chat->empty()) return std::nullopt;
  return std::move(chat).value();
}

DbResult<void> save_link_code(sqlite3* db, std::string_view code, std::string_view expires) {
  return done(execute(db, kSaveLinkCode, code, expires));
}

DbResult<void> save_update_offset(sqlite3* db, std::int64_t offset) {
  return done(execute(db, kSaveUpdateOffset, offset));
}

DbResult<bool> save_linked_chat(sqlite3* db, std::string_view code, std::string_view chat_id,
                                std::string_view username, std::string_view connected_at, std::int64_t offset) {
  auto changed = execute(db, kSaveLinkedChat, chat_id, username, connected_at, offset, code);
  if (!changed) return fail(std::move(changed).error());
  // Zero changed rows means the code no longer matched; callers see false, not an error.
  return *changed > 0;
}

DbResult<void> clear_link_code(sqlite3* db, std::string_view code) {
  return done(execute(db, kClearOwnLinkCode, code));
}

DbResult<void> clear_telegram_link(sqlite3* db) { return done(execute(db, kClearTelegramLink)); }

DailyTotals load_daily_totals(sqlite3* db, std::string_view date) {
  auto stmt = Statement::prepare(db, kDailyTotals);
  if (!stmt) return {};
  // The pattern is the date followed by %, so every stored datetime text that starts with that day
  // matches.
  const std::string pattern = std::string(date) + "%";
  if (!stmt->bind_all(pattern)) return {};
  const std::vector<double> totals = collect_order_totals(*stmt);
  DailyTotals out;
  out.count = totals.size();
  for (const double total : totals) out.sum += total;
  // With no sales the average stays 0 instead of dividing by zero; totals 10 and 20 give count 2,
  // sum 30 and average 15.
  if (out.count > 0) out.average = out.sum / static_cast<double>(out.count);
  return out;
}

}  // namespace brasvel::store
