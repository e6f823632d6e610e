// The Telegram routes through a running host over the real store, with the
// fake Bot API on loopback.
#include "telegram/routes.h"

#include <gtest/gtest.h>

#include "common/json_read.h"
#include "common/time.h"
#include "store/snapshots.h"
#include "store/telegram_link.h"
#include "support/pos_database_host.h"
#include "telegram/linking.h"
#include "telegram/telegram_fixture.h"
#include "telegram/templates.h"

namespace brasvel::telegram {
namespace {

using testing::bearer;
using testing::BotEnvironment;
using testing::FakeBotApi;
using testing::HttpCall;
using testing::HttpReply;
using testing::send_body;
using testing::TestHost;
using testing::TestWebSocket;

// Only the daily-report switch is on.
const Json kReportOn = Json{{"dailyReport", true}};

class TelegramRoutesTest : public ::testing::Test {
 protected:
  // Creates one administrator session and one cashier session; their tokens are what the calls
  // pass.
  TelegramRoutesTest() : host(testing::pos_database_options()) {
    admin = host.add_session("u1", "admin");
    cashier = host.add_session("u2", "cashier");
  }

  // An empty token sends no Authorization header, so "" tests a call with no credentials.
  HttpReply call(const std::string& method, const std::string& target, const std::string& token) {
    testing::HeaderList headers;
    if (!token.empty()) headers.push_back(bearer(token));
    return host.request(HttpCall{method, target, headers, {}});
  }
  HttpReply link(const std::string& token) { return call("POST", "/api/telegram/link", token); }
  HttpReply unlink(const std::string& token) { return call("DELETE", "/api/telegram/link", token); }
  HttpReply status(const std::string& token) { return call("GET", "/api/telegram/link/status", token); }
  HttpReply test_message(const std::string& token) { return call("POST", "/api/telegram/test", token); }
  HttpReply report(const std::string& token) { return call("POST", "/api/telegram/daily-report", token); }

  // value() throws when the body is not JSON, which fails the test at that point.
  static Json json(const HttpReply& reply) { return json::parse_json_document(reply.body).value(); }

  store::TelegramConnection row() {
    auto lock = host.state().db.lock();
    return store::load_telegram_connection(lock.db());
  }
  // The administrator's state as served, and as a fresh read of the store
  // writes it.
  std::string served_state() { return host.get("/api/state", {bearer(admin)}).body; }
  // Serialises a fresh load of the store. Comparing it with served_state() shows whether the
  // host's answer reflects the store.
  std::string fresh_state() {
    auto lock = host.state().db.lock();
    return write_json(store::state_snapshot_to_json(store::load_full_state(lock.db()).value()));
  }
  // Turns Telegram on with the given switches and links chat 42.
  void enable(const Json& events) {
    testing::store_settings(host.state().db, testing::telegram_settings(true, events));
    testing::link_chat(host.state().db, "42");
  }

  BotEnvironment env;
  FakeBotApi& bot = env.bot;
  TestHost host;
  std::string admin;
  std::string cashier;
};

// For both link and unlink, each of these tokens gets a 401 with the admin message: no token, a
// cashier's token and an unknown one. With a blank bot token, link answers 503 and stores no code.
// Status stays readable by the cashier and reports botConfigured false.
TEST_F(TelegramRoutesTest, LinkingNeedsAnAdministratorAndABot) {
  for (const std::string& token : {std::string(), cashier, std::string("nope")}) {
    for (const auto& reply : {link(token), unlink(token)}) {
      EXPECT_EQ(reply.status, 401) << token;
      EXPECT_EQ(reply.body, R"({"error":"Admin auth required"})");
    }
  }
  testing::ScopedEnv no_token("VELMOR_TELEGRAM_BOT_TOKEN", " \n");
  const auto reply = link(admin);
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.body, R"({"error":"Shared bot not configured — contact support"})");
  EXPECT_FALSE(row().link_code.has_value());

  const auto shown = status(cashier);
  EXPECT_EQ(shown.status, 200);
  EXPECT_EQ(shown.body, R"({"botConfigured":false,"botUsername":"VelmorBotBot","connected":false,)"
                        R"("connectedAt":null,"linkCode":null,"pending":false,"username":""})");
}

TEST_F(TelegramRoutesTest, ALinkRequestOffersACodeThatANewerRequestReplaces) {
  const SysTime before = now_utc();
  const auto first = link(admin);
  const SysTime after = now_utc();
  ASSERT_EQ(first.status, 200) << first.body;
  const Json reply = json(first);
  // Exactly four keys: linkCode, botUsername, deepLink and expiresAt.
  ASSERT_EQ(reply.size(), 4u);
  const std::string code = reply["linkCode"];
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(reply["botUsername"], "VelmorBotBot");
  EXPECT_EQ(reply["deepLink"], "https://t.me/VelmorBotBot?start=" + code);
  const auto expires = parse_rfc3339(reply["expiresAt"].get<std::string>());
  ASSERT_TRUE(expires.has_value());
  // Comparing against the times before and after the call gives an exact 300-second expiry without
  // depending on the clock.
  EXPECT_GE(*expires, before + std::chrono::seconds(300));
  EXPECT_LE(*expires, after + std::chrono::seconds(300));
  EXPECT_TRUE(reply["expiresAt"].get<std::string>().ends_with("+00:00"));
  EXPECT_EQ(row().link_code, code);
  EXPECT_EQ(row().link_expires, reply["expiresAt"].get<std::string>());

  // Only administrators see the pending code.
  EXPECT_EQ(status(admin).body, R"({"botConfigured":true,"botUsername":"VelmorBotBot","connected":false,)"
                                R"("connectedAt":null,"linkCode":")" + code + R"(","pending":true,"username":""})");
  // The cashier sees the code as null but still sees that a link is pending.
  EXPECT_EQ(json(status(cashier))["linkCode"], nullptr);
  EXPECT_EQ(json(status(cashier))["pending"], true);
  EXPECT_EQ(status("").status, 401);
  EXPECT_EQ(status("").body, R"({"error":"Unauthorized"})");

  const auto second = link(admin);
  ASSERT_EQ(second.status, 200);
  const std::string newer = json(second)["linkCode"];
  EXPECT_NE(newer, code);
  EXPECT_EQ(row().link_code, newer);

  // An expired code is not pending, though it is still stored.
  testing::exec_sql(host.state().db,
                    "UPDATE telegram_connection SET link_expires = '2020-01-01T00:00:00+00:00' WHERE id = 1");
  // The code is still stored, but its expiry is in the past, so status reports nothing pending and
  // a null code.
  const Json expired = json(status(admin));
  EXPECT_EQ(expired["pending"], false);
  EXPECT_EQ(expired["linkCode"], nullptr);
}

TEST_F(TelegramRoutesTest, TheChatThatSendsTheCodeIsLinkedAndAnnounced) {
  // The socket opens before the link, so it is already subscribed when the announcement goes out.
  TestWebSocket screen(host.port());
  ASSERT_EQ(screen.handshake_status(), 101);
  // Starting from offset 100, the queued update 100 is in the first batch. Linking stores 101.
  testing::exec_sql(host.state().db, "UPDATE telegram_connection SET update_offset = 100 WHERE id = 1");
  (void)served_state();  // kept before the link
  const auto linked = link(admin);
  ASSERT_EQ(linked.status, 200);
  const std::string code = json(linked)["linkCode"];
  // first_name is used because no username is given. The announcement carries the name unescaped.
  bot.queue_updates(write_json(Json{
      {"ok", true},
      {"result", Json::array({Json{{"update_id", 100},
                                   {"message", Json{{"text", "/start " + code},
                                                    {"chat", Json{{"id", 987654321}}},
                                                    {"from", Json{{"first_name", "Sam <the> cook"}}}}}}})}}));

  // The poller asks every few seconds; the screen hears of the link.
  EXPECT_EQ(screen.read_text(), R"({"type":"telegram_connected","username":"Sam <the> cook"})");
  const auto after = row();
  EXPECT_EQ(after.chat_id, "987654321");
  EXPECT_EQ(after.update_offset, 101);
  EXPECT_FALSE(after.link_code.has_value());
  const Json shown = json(status(cashier));
  EXPECT_EQ(shown["connected"], true);
  EXPECT_EQ(shown["username"], "Sam <the> cook");
  EXPECT_EQ(shown["connectedAt"], *after.connected_at);
  EXPECT_EQ(shown["pending"], false);
  // The state read before linking must not linger: after the link, the served state must equal a
  // fresh read of the store.
  EXPECT_EQ(served_state(), fresh_state());
}

// Unlinking clears the chat, the username, connected_at and the pending code and expiry, but keeps
// update_offset at 77. A second unlink with nothing linked still answers 200. Dropping the table
// turns unlink into a 500 that carries the database message.
TEST_F(TelegramRoutesTest, UnlinkingForgetsTheChatAndCancelsThePendingCode) {
  testing::link_chat(host.state().db, "42");
  testing::exec_sql(host.state().db, "UPDATE telegram_connection SET update_offset = 77 WHERE id = 1");
  ASSERT_EQ(link(admin).status, 200);
  EXPECT_EQ(json(status(admin))["pending"], true);

  const auto reply = unlink(admin);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");
  const auto after = row();
  EXPECT_EQ(after.chat_id, "");
  EXPECT_EQ(after.username, "");
  EXPECT_FALSE(after.connected_at || after.link_code || after.link_expires);
  EXPECT_EQ(after.update_offset, 77);
  EXPECT_EQ(status(admin).body, R"({"botConfigured":true,"botUsername":"VelmorBotBot","connected":false,)"
                                R"("connectedAt":null,"linkCode":null,"pending":false,"username":""})");
  EXPECT_EQ(unlink(admin).status, 200);  // nothing linked: still fine

  // A row that cannot be cleared is an error, not a success.
  testing::exec_sql(host.state().db, "DROP TABLE telegram_connection");
  const auto failed = unlink(admin);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, R"({"error":"DB error: no such table: telegram_connection"})");
}

// A cashier may send the test message. It is refused with 400 until Telegram is enabled and
// linked. After that, the route answers 200 and reports success or failure in the JSON: a Telegram
// refusal returns its HTTP status and body with the token masked as <token>; a closed connection
// gives a network error that shows neither the token nor the path.
TEST_F(TelegramRoutesTest, TheTestMessageReportsWhatTelegramAnswered) {
  EXPECT_EQ(test_message("").status, 401);
  EXPECT_EQ(test_message("").body, R"({"error":"Unauthorized"})");

  auto reply = test_message(cashier);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, R"({"description":"Telegram not connected or not enabled","ok":false})");
  EXPECT_TRUE(bot.requests().empty());

  enable(Json::object());  // the event switches play no part
  reply = test_message(cashier);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true})");
  ASSERT_EQ(bot.requests().size(), 1u);
  EXPECT_EQ(bot.requests()[0].body,
            send_body("42", "✅ <b>Velmor POS — Connected</b>\nBusiness: Chez &lt;Sam&gt; &amp; Co"));

  // Telegram's refusal, with anything that echoes the token masked.
  bot.set_send_reply(403, R"({"ok":false,"description":"Forbidden: bot )" + std::string(testing::kBotToken) + R"("})");
  reply = test_message(cashier);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            R"({"description":"HTTP 403: {\"ok\":false,\"description\":\"Forbidden: bot <token>\"}","ok":false})");

  bot.set_send_mode(FakeBotApi::Mode::Close);
  reply = test_message(cashier);
  EXPECT_EQ(reply.status, 200);
  const Json network = json(reply);
  EXPECT_EQ(network["ok"], false);
  EXPECT_TRUE(network["description"].get<std::string>().starts_with("Network error: ")) << reply.body;
  EXPECT_EQ(reply.body.find(testing::kBotToken), std::string::npos);
  EXPECT_EQ(reply.body.find("/bot"), std::string::npos);

  // A base outside loopback is rejected with a client error before any request goes out, so the
  // count stays at the three sends made earlier.
  testing::ScopedEnv outside("VELMOR_TELEGRAM_API_BASE", "http://example.org");
  reply = test_message(cashier);
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(json(reply)["description"].get<std::string>().starts_with("Client error: VELMOR_TELEGRAM_API_BASE"));
  EXPECT_EQ(bot.requests().size(), 3u);
}

// With Telegram off, or with only other switches on, the report answers "Not connected" and sends
// nothing. Orders a, b and c fall on today; d does not. Order c is written with a space instead of
// T and still counts. That gives 3 orders and 10 + 20 + 30.5 = 60.50. The average is 60.5 / 3 =
// 20.1666…, shown as 20.17.
TEST_F(TelegramRoutesTest, TheDailyReportSendsTodaysFigures) {
  EXPECT_EQ(report("").status, 401);
  EXPECT_EQ(report(cashier).body, R"({"description":"Not connected","ok":false})");
  enable(Json{{"dailyReport", false}, {"orderCreated", true}});
  EXPECT_EQ(report(cashier).body, R"({"description":"Not connected","ok":false})");
  EXPECT_TRUE(bot.requests().empty());

  enable(kReportOn);
  const std::string today = local_date_today();
  testing::run_sql(host, "INSERT INTO orders (id, datetime, items_json, subtotal, total) VALUES "
                         "('a', '" + today + "T01:00:00+00:00', '[]', 10, 10), "
                         "('b', '" + today + "T02:00:00+00:00', '[]', 20, 20), "
                         "('c', '" + today + " 03:00', '[]', 30.5, 30.5), "
                         "('d', '1999-01-01T03:00:00+00:00', '[]', 99, 99)");
  const auto reply = report(cashier);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true})");
  // Rebuilds today's YYYY-MM-DD date as day/month/year from the substrings.
  const std::string shown = today.substr(8, 2) + "/" + today.substr(5, 2) + "/" + today.substr(0, 4);
  ASSERT_EQ(bot.requests().size(), 1u);
  EXPECT_EQ(bot.requests()[0].body, send_body("42", "📊 <b>Rapport du jour — Chez &lt;Sam&gt; &amp; Co</b>\n"
                                                    "🧾 Commandes: 3\n💰 Chiffre: 60.50 MAD\n📈 Moyenne: 20.17 MAD\n"
                                                    "📅 " + shown));

  // A send that failed is reported, not announced as sent.
  bot.set_send_reply(500, "{}");
  ::testing::internal::CaptureStderr();
  // A 500 from Telegram still gives the route a 200, with ok false and the status line as the
  // description. The stderr output is captured and thrown away.
  const auto failed = report(cashier);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body,
            R"({"description":"Telegram send returned HTTP 500 Internal Server Error","ok":false})");
}

}  // namespace
}  // namespace brasvel::telegram
