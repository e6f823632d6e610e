// Sending one message to the linked chat, and the module's log lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/json_write.h"
#include "common/result.h"
#include "store/database.h"

namespace brasvel::telegram {

// Where notifications go: the bot token and the linked chat.
struct NotificationTarget {
  std::string token;
  std::string chat_id;
};

// The target when `telegram.enabled` is the JSON literal true, a bot token
// is configured and a chat is linked. Runs inside the caller's database
// closure (the caller holds the lock).
std::optional<NotificationTarget> telegram_notify_target(const Json& settings, sqlite3* db);

// Sends `text` (HTML) to the chat within the send time limit. Failures are
// logged and returned as a description for callers that report them; the
// token is never part of either.
boost::asio::awaitable<Result<void>> telegram_send_message(std::string token, std::string chat_id, std::string text);

// Writes one line (a line feed is added) to standard error.
void log_line(std::string_view text);

}  // namespace brasvel::telegram
