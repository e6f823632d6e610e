/*
 * HTTP handlers for linking, unlinking, checking and testing the Telegram connection. Linking
 * saves a fresh code, stops older pollers through the shared link_poll_stop signal and spawns a
 * new telegram_link_poll_loop on its own strand; unlinking signals the same stop before clearing.
 * The test and daily-report handlers read the target with load_target_context in one database step
 * and then send, reporting most outcomes as 200 with an ok flag and a description rather than as
 * HTTP errors.
 */
#include "telegram/routes.h"

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/time.h"
#include "common/utf8.h"
#include "server/db_task.h"
#include "server/failure_replies.h"
#include "server/notify.h"
#include "server/sessions.h"
#include "store/settings.h"
#include "store/telegram_link.h"
#include "telegram/bot_api.h"
#include "telegram/bot_config.h"
#include "telegram/linking.h"
#include "telegram/send.h"
#include "telegram/templates.h"

namespace brasvel::telegram {
namespace {

namespace asio = boost::asio;

// The settings and the notification target, read in one turn of the
// database; no target is looked up when `event` is given and switched off.
struct TargetContext {
  std::optional<NotificationTarget> target;
  Json settings;
};

TargetContext load_target_context(sqlite3* db, std::optional<std::string_view> event) {
  TargetContext context;
  context.settings = store::load_main_settings(db);
  // With no event the target is always looked up, as the test message needs; with an event
  // switched off it stays empty, and callers report that as not connected.
  if (!event || event_switch_on(context.settings, *event)) {
    context.target = telegram_notify_target(context.settings, db);
  }
  return context;
}

using server::unauthorized;

Response admin_auth_required() { return Response::error(401, "Admin auth required"); }

// 500 {"error":"DB error: <text>"} for a link change whose closure or
// database step failed; nothing when both succeeded.
std::optional<Response> link_change_failed(const Result<store::DbResult<void>>& outcome) {
  // A failure of the task and one of the database step both give the same 500.
  if (auto failed = failure_message(outcome)) return Response::error(500, "DB error: " + *failed);
  return std::nullopt;
}

// {"ok":...}, with "description" only when one is given.
Response outcome(int status, bool ok, std::optional<std::string> description = std::nullopt) {
  Json body{{"ok", ok}};
  if (description) body["description"] = std::move(*description);
  return Response::json(status, body);
}

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

asio::awaitable<Response> telegram_link_handler(const ApiState& state, Request& request) {
  if (!server::find_admin_session(state, request.headers)) co_return admin_auth_required();
  auto token = telegram_bot_token();
  if (!token) co_return Response::error(503, "Shared bot not configured — contact support");
  const std::string username = telegram_bot_username();

  std::string code = generate_link_code();
  if (code.empty()) co_return Response::error(500, "Could not make a link code");
  // Five minutes (kLinkCodeLifetime) from now, in the RFC 3339 UTC text that the status handler
  // compares against.
  const std::string expires_at = format_rfc3339_utc(link_code_expiry(now_utc()));
  const std::string deep_link = "https://" + std::string(kDeepLinkHost) + "/" + username + "?start=" + code;

  auto save = [code, expires_at](sqlite3* db) { return store::save_link_code(db, code, expires_at); };
  auto saved = co_await server::run_db(state, std::move(save));
  // The code is stored before any poller starts, so the new poller finds its own code at its first
  // load.
  if (auto failed = link_change_failed(saved)) co_return std::move(*failed);

  // Older pollers that are waiting stop now; a busy one finds the new code
  // at its next cycle and ends there.
  state.link_poll_stop->notify_waiters();
  const auto executor = co_await asio::this_coro::executor;
  // The new poller is spawned only after this short pause, so its stop wait begins after the older
  // waiters were woken.
  asio::steady_timer pause(executor, std::chrono::milliseconds(50));
  boost::system::error_code ignored;
  co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));

  // The token read for this request goes with the poller, so later changes to the environment do
  // not reach it; the timing keeps its defaults.
  LinkPoll poll{code, std::move(*token), state.link_poll_stop, state.db, state.live_updates, {}};
  // A fresh strand for each poller, as telegram_link_poll_loop requires for its timer and stop
  // wait.
  asio::co_spawn(asio::make_strand(executor), telegram_link_poll_loop(std::move(poll)), asio::detached);

  co_return Response::json(200, Json{{"botUsername", username},
                                     {"deepLink", deep_link},
                                     {"expiresAt", expires_at},
                                     {"linkCode", code}});
}

asio::awaitable<Response> telegram_unlink_handler(const ApiState& state, Request& request) {
  if (!server::find_admin_session(state, request.headers)) co_return admin_auth_required();
  // A waiting poller ends at once; a busy one finds the code gone at its next load and ends there.
  state.link_poll_stop->notify_waiters();
  auto clear = [](sqlite3* db) { return store::clear_telegram_link(db); };
  auto cleared = co_await server::run_db(state, std::move(clear));
  if (auto failed = link_change_failed(cleared)) co_return std::move(*failed);
  co_return Response::json(200, Json{{"success", true}});
}

asio::awaitable<Response> telegram_link_status_handler(const ApiState& state, Request& request) {
  const auto session = server::find_session(state, request.headers);
  if (!session) co_return unauthorized();
  auto load = [](sqlite3* db) { return store::load_telegram_connection(db); };
  auto loaded = co_await server::run_db(state, std::move(load));
  // A failed load is shown as an empty connection rather than as an error.
  const store::TelegramConnection row = loaded ? std::move(loaded).value() : store::TelegramConnection{};

  const std::string now = now_rfc3339_utc();
  // The times are compared as text, which orders them correctly while both use the same fixed UTC
  // form; an expired code that is still stored is not pending.
  const bool pending = row.link_code && row.link_expires && *row.link_expires > now;
  // The code links the shop's chat: only administrators see it.
  const bool show_code = pending && session->role == server::kAdminRole;
  // Any session may read this; the token is read afresh, so "botConfigured" follows the current
  // environment.
  co_return Response::json(200, Json{{"botConfigured", telegram_bot_token().has_value()},
                                     {"botUsername", telegram_bot_username()},
                                     {"connected", row.connected_at.has_value()},
                                     {"connectedAt", optional_text(row.connected_at)},
                                     {"linkCode", show_code ? Json(*row.link_code) : Json(nullptr)},
                                     {"pending", pending},
                                     {"username", row.username}});
}

asio::awaitable<Response> telegram_test_handler(const ApiState& state, Request& request) {
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  // No event is given, so the test reaches the chat whatever the event switches say.
  auto load = [](sqlite3* db) { return load_target_context(db, std::nullopt); };
  auto loaded = co_await server::run_db(state, std::move(load));
  if (!loaded) co_return outcome(500, false, "Task error: " + loaded.error().message);
  if (!loaded->target) co_return outcome(400, false, "Telegram not connected or not enabled");

  const NotificationTarget target = loaded->target.value();
  // The body is kept so that a refused send can quote Telegram's answer.
  auto send = [target, text = test_message_text(loaded->settings)] {
    return send_message_request(target.token, target.chat_id, text, kTestSendLimit, true);
  };
  auto sent = co_await server::run_blocking(bot_request_pool(), std::move(send));
  // The blocking task itself failed, which is reported as a network error.
  if (!sent) co_return outcome(200, false, "Network error: " + sent.error().message);
  if (!sent->ok()) {
    const BotFailure& failure = sent->error();
    const char* kind = failure.kind == BotFailure::Kind::Client ? "Client error: " : "Network error: ";
    co_return outcome(200, false, kind + failure.message);
  }
  const BotReply& reply = sent->value();
  // Any 2xx status counts as delivered.
  if (reply.status >= 200 && reply.status <= 299) co_return outcome(200, true);
  // A body that is not valid UTF-8 is dropped, and the token is masked in one that is, giving e.g.
  // "HTTP 400: {...}".
  const std::string body = is_valid_utf8(reply.body) ? redact_token(reply.body, target.token) : std::string();
  co_return outcome(200, false, "HTTP " + std::to_string(reply.status) + ": " + body);
}

asio::awaitable<Response> telegram_daily_report_handler(const ApiState& state, Request& request) {
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  auto load = [](sqlite3* db) { return load_target_context(db, "dailyReport"); };
  auto loaded = co_await server::run_db(state, std::move(load));
  // A failed database task gives ok false with no description.
  if (!loaded) co_return outcome(200, false);
  if (!loaded->target) co_return outcome(200, false, "Not connected");
  const NotificationTarget target = loaded->target.value();
  const Json settings = std::move(loaded->settings);

  const std::string today = local_date_today();
  auto totals_task = [today](sqlite3* db) { return store::load_daily_totals(db, today); };
  auto totals = co_await server::run_db(state, std::move(totals_task));
  // Totals that fail to load are sent as zero figures rather than skipping the report.
  const store::DailyTotals figures = totals ? totals.value() : store::DailyTotals{};

  std::string text = daily_report_text(settings, figures, today);
  auto sent = co_await telegram_send_message(target.token, target.chat_id, std::move(text));
  // The send's own error text becomes the description.
  if (!sent) co_return outcome(200, false, sent.error().message);
  co_return outcome(200, true);
}

}  // namespace brasvel::telegram
