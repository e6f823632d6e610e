/*
 * Finds where notifications go and sends one message there. telegram_notify_target checks the
 * settings switch, then the configured bot token, then the linked chat, and gives nothing as soon
 * as one is missing. telegram_send_message runs the blocking Bot API request on the bot request
 * pool. It turns the outcome into a Result, and writes each failure to standard error as well as
 * returning it.
 */
#include "telegram/send.h"

#include <cstdio>
#include <utility>

#include "store/telegram_link.h"
#include "telegram/bot_api.h"
#include "telegram/bot_config.h"
#include "telegram/templates.h"

namespace brasvel::telegram {

std::optional<NotificationTarget> telegram_notify_target(const Json& settings, sqlite3* db) {
  if (!telegram_enabled(settings)) return std::nullopt;
  auto token = telegram_bot_token();
  if (!token) return std::nullopt;
  auto chat = store::load_linked_chat_id(db);
  if (!chat) return std::nullopt;
  return NotificationTarget{std::move(*token), std::move(*chat)};
}

boost::asio::awaitable<Result<void>> telegram_send_message(std::string token, std::string chat_id, std::string text) {
  // The lambda owns moved copies of the three strings, so the request still has its inputs when
  // the pool runs it after this coroutine has suspended.
  auto request = [token = std::move(token), chat_id = std::move(chat_id), text = std::move(text)] {
    return send_message_request(token, chat_id, text, kSendLimit, false);
  };
  auto outcome = co_await server::run_blocking(bot_request_pool(), std::move(request));
  std::string failure;
  // Three kinds of failure are told apart: the pool run itself failing, the request failing (while
  // building the client or while sending), and an HTTP status outside 200 to 299. An empty failure
  // string means none of them happened.
  if (!outcome) {
    failure = "Telegram send failed: " + outcome.error().message;
  } else if (!outcome->ok()) {
    const BotFailure& error = outcome->error();
    failure = (error.kind == BotFailure::Kind::Client ? "Telegram client build failed: " : "Telegram send failed: ") +
              error.message;
  } else if (const long status = outcome->value().status; status < 200 || status > 299) {
    failure = "Telegram send returned HTTP " + std::to_string(status) + " " + reason_phrase(status);
  }
  if (failure.empty()) co_return Result<void>{};
  log_line("[brasvel] " + failure);
  co_return fail(Error{std::move(failure)});
}

void log_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace brasvel::telegram
