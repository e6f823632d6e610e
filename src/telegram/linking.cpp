/*
 * Makes the one-time link code and runs the poller that watches the bot's updates for it. Each
 * poll cycle pauses in stopped_during, checks the deadline, reloads the stored connection to
 * confirm the code is still its own, fetches updates on bot_request_pool() and hands the body to
 * scan_updates. The stored update offset is shared state: a cycle reads it and writes back the
 * offset that confirms what it saw, with or without a match. Database steps go through run_db and
 * the request through run_blocking, so the coroutine itself does not block.
 */
#include "telegram/linking.h"

#include <limits>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/json_read.h"
#include "common/white_space.h"
#include "server/blocking.h"
#include "server/db_task.h"
#include "server/live_updates.h"
#include "server/notify.h"
#include "server/sessions.h"
#include "store/telegram_link.h"
#include "telegram/bot_api.h"
#include "telegram/bot_config.h"
#include "telegram/send.h"

namespace brasvel::telegram {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// An integer that fits a signed 64-bit value.
std::optional<std::int64_t> as_i64(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Signed integers pass as they are and unsigned ones only up to the int64 maximum; floats,
  // strings and null give nothing.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::string text_of(const Json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// One pause of the poller: its timer, and whether the stop signal ended it.
struct StopWait {
  StopWait(asio::any_io_executor ex, std::chrono::milliseconds pause) : executor(ex), timer(ex, pause) {}
  // The poller's own executor, so the stop handler can post its work back onto it.
  asio::any_io_executor executor;
  asio::steady_timer timer;
  bool signalled = false;
  asio::cancellation_signal cancel;
};

// True when the stop signal came before the pause ended. The signal's
// waiter holds only a weak reference and no executor of the poller, so a
// wait left behind never outlives the I/O objects it refers to.
asio::awaitable<bool> stopped_during(server::Notify& stop, std::chrono::milliseconds pause) {
  const auto executor = co_await asio::this_coro::executor;
  auto wait = std::make_shared<StopWait>(executor, pause);
  // Only a weak reference: when the pause already ended and the StopWait is gone, a late signal
  // does nothing; an error code, such as a cancellation, is ignored as well.
  auto on_stop = [weak = std::weak_ptr(wait)](boost::system::error_code ec) {
    if (ec) return;
    auto woken = weak.lock();
    if (!woken) return;
    // The flag and the timer cancel are posted to the poller's executor, so they run on the strand
    // of the coroutine that reads them; the posted task holds a strong reference until it runs.
    asio::post(woken->executor, [woken] {
      woken->signalled = true;
      woken->timer.cancel();
    });
  };
  stop.async_wait(asio::bind_cancellation_slot(wait->cancel.slot(), std::move(on_stop)));
  boost::system::error_code ignored;
  co_await wait->timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  // The pause ended by itself, so the stop wait is cancelled through its bound slot rather than
  // left waiting for a later signal.
  if (!wait->signalled) wait->cancel.emit(asio::cancellation_type::all);
  co_return wait->signalled;
}

}  // namespace

std::string generate_link_code() {
  const auto bytes = server::new_uuid_v4();
  if (!bytes) return {};
  std::string code;
  // Each of the first 8 UUID bytes keeps its low 5 bits, an index from 0 to 31 into the
  // 32-character alphabet.
  for (std::size_t i = 0; i < 8; ++i) code.push_back(kLinkCodeAlphabet[(*bytes)[i] & 0x1F]);
  return code;
}

SysTime link_code_expiry(SysTime now) { return now + kLinkCodeLifetime; }

UpdateScan scan_updates(const Json& body, std::int64_t offset, std::string_view code, std::string_view bot_username) {
  UpdateScan scan{offset, std::nullopt};
  const Json* updates = member(body, "result");
  if (updates == nullptr || !updates->is_array()) return scan;
  const std::string plain = "/start " + std::string(code);
  const std::string addressed = "/start@" + std::string(bot_username) + " " + std::string(code);
  for (const Json& update : *updates) {
    // An update without a usable id counts as 0, so it still raises the offset to at least 1.
    const std::int64_t id = as_i64(member(update, "update_id")).value_or(0);
    // The offset confirms the update; at the largest id it stays there.
    const std::int64_t next = id == std::numeric_limits<std::int64_t>::max() ? id : id + 1;
    // E.g. offset 10 and updates 10 and 11 give 12, confirming both.
    scan.next_offset = std::max(scan.next_offset, next);

    const Json* message = member(update, "message");
    if (message == nullptr) continue;
    const std::string raw = text_of(member(*message, "text"));
    const std::string_view text = trim_white_space(raw);
    // Only the whole trimmed text counts, "/start CODE" or "/start@botname CODE"; a message with
    // extra words does not match.
    if (text != plain && text != addressed) continue;
    const Json* chat = member(*message, "chat");
    const auto chat_id = chat == nullptr ? std::nullopt : as_i64(member(*chat, "id"));
    // A matching message without a chat id is skipped, though its update stays confirmed.
    if (!chat_id) continue;

    LinkMatch match{*chat_id, {}};
    if (const Json* from = member(*message, "from")) {
      if (const Json* name = member(*from, "username"); name != nullptr && name->is_string()) {
        match.username = "@" + name->get<std::string>();
      } else {
        match.username = text_of(member(*from, "first_name"));
      }
    }
    scan.match = std::move(match);
    // Scanning stops at the match, so updates after it stay unconfirmed for a later getUpdates.
    break;
  }
  return scan;
}

asio::awaitable<void> telegram_link_poll_loop(LinkPoll poll) {
  // The deadline counts from the poller's start, not from the stored expiry.
  const auto deadline = Clock::now() + poll.timing.lifetime;
  for (;;) {
    const bool stopped = co_await stopped_during(*poll.stop, poll.timing.pause);
    if (stopped) {
      log_line("[telegram] Link polling stopped by signal");
      co_return;
    }

    if (Clock::now() >= deadline) {
      // Only its own code: a newer request's code stays.
      auto clear = [code = poll.code](sqlite3* db) { return store::clear_link_code(db, code); };
      auto cleared = co_await server::run_db(poll.db, std::move(clear));
      (void)cleared;
      log_line("[telegram] Link code expired — polling stopped");
      co_return;
    }

    auto load = [](sqlite3* db) { return store::load_telegram_connection(db); };
    auto row = co_await server::run_db(poll.db, std::move(load));
    // A failed load, a cleared code or a newer request's code ends this poller without a log line.
    if (!row || !row->link_code || *row->link_code != poll.code) co_return;
    const std::int64_t offset = row->update_offset;

    auto request = [token = poll.token, offset] { return get_updates_request(token, offset, kGetUpdatesLimit); };
    auto reply = co_await server::run_blocking(bot_request_pool(), std::move(request));
    // A failed request is logged and retried at the next cycle with the same stored offset.
    if (auto failed = failure_message(reply)) {
      log_line("[telegram] getUpdates error: " + *failed);
      continue;
    }
    // The HTTP status is not checked: a body without a "result" array scans to no match and leaves
    // the offset where it was.
    auto body = json::parse_json_document(reply->value().body);
    if (!body) {
      log_line("[telegram] getUpdates parse error: " + body.error().message);
      continue;
    }

    // The username is read afresh each cycle, so the addressed "/start@" form follows the current
    // configuration.
    UpdateScan scan = scan_updates(*body, offset, poll.code, telegram_bot_username());
    if (!scan.match) {
      // Nothing is written when the batch confirmed no new update.
      if (scan.next_offset > offset) {
        auto save = [next = scan.next_offset](sqlite3* db) { return store::save_update_offset(db, next); };
        auto saved = co_await server::run_db(poll.db, std::move(save));
        (void)saved;
      }
      continue;
    }

    const std::string chat_id = std::to_string(scan.match->chat_id);
    const std::string username = scan.match->username;
    // Linking and confirming run in one database closure, keyed by this poller's code.
    auto link = [code = poll.code, chat_id, username, next = scan.next_offset](sqlite3* db) {
      auto linked = store::save_linked_chat(db, code, chat_id, username, now_rfc3339_utc(), next);
      // A code replaced or cancelled since it was read links nothing; the
      // updates seen are still confirmed.
      if (linked && !*linked) (void)store::save_update_offset(db, next);
      return linked;
    };
    auto linked = co_await server::run_db(poll.db, std::move(link));
    if (auto failed = failure_message(linked)) {
      log_line("[telegram] Could not save the linked chat: " + *failed);
      co_return;
    }
    // False means the stored code no longer matched, so nothing is announced.
    if (!linked->value()) co_return;

    // A poller without live updates still links the chat; only the announcement is skipped.
    if (poll.live_updates) {
      (void)poll.live_updates->send(write_json(Json{{"type", "telegram_connected"}, {"username", username}}));
    }
    log_line("[telegram] Linked to chat " + chat_id + " (" + username + ")");
    co_return;
  }
}

}  // namespace brasvel::telegram
