// The Telegram link row (row 1 of `telegram_connection`), its writers, and
// the day's sales totals that the daily report sends.
//
// Every function expects its caller to hold the connection for the call; each
// write is one statement, without a transaction or a revision bump.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"

namespace brasvel::store {

struct TelegramConnection {
  std::string chat_id;   // empty when no chat is linked
  std::string username;  // "@name", a first name, or empty
  std::optional<std::string> connected_at;
  std::optional<std::string> link_code;
  std::optional<std::string> link_expires;
  std::int64_t update_offset = 0;
};

// The row; the defaults (nothing linked, no code, offset 0) when it is
// missing, unreadable or an optional column holds neither text nor NULL.
TelegramConnection load_telegram_connection(sqlite3* db);

// The linked chat id: a non-empty `chat_id` with a `connected_at`. Nothing
// otherwise, also on any database error.
std::optional<std::string> load_linked_chat_id(sqlite3* db);

DbResult<void> save_link_code(sqlite3* db, std::string_view code, std::string_view expires);

// Moves `update_offset` forward to `offset`; a smaller value changes nothing.
DbResult<void> save_update_offset(sqlite3* db, std::int64_t offset);

// Links the chat and clears the code in one statement, only while `code` is
// still the stored link code. False when it is not (the code was replaced or
// cancelled): nothing is written then.
DbResult<bool> save_linked_chat(sqlite3* db, std::string_view code, std::string_view chat_id,
                                std::string_view username, std::string_view connected_at, std::int64_t offset);

// Clears the link code and its expiry while `code` is still the stored one.
DbResult<void> clear_link_code(sqlite3* db, std::string_view code);

// Forgets the linked chat and any pending code; keeps `update_offset`.
DbResult<void> clear_telegram_link(sqlite3* db);

struct DailyTotals {
  std::uint64_t count = 0;
  double sum = 0;
  double average = 0;
};

// The sales whose stored `datetime` text begins with `date` (YYYY-MM-DD).
// Zero figures when the query cannot be prepared or bound.
DailyTotals load_daily_totals(sqlite3* db, std::string_view date);

}  // namespace brasvel::store
