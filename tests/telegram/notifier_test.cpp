// Order notifications sent to the fake Bot API: texts, switches, targets,
// and a failing or hanging Telegram that never holds up the order flow.
#include "telegram/notifier.h"

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "server/blocking.h"
#include "telegram/telegram_fixture.h"
#include "telegram/templates.h"

namespace brasvel::telegram {
namespace {

namespace asio = boost::asio;
using testing::BotEnvironment;
using testing::FakeBotApi;
using testing::send_body;
using testing::TestStore;

// Every switch is the JSON boolean true. Other tests show that values such as "true" or 1 do not
// count as on.
const Json kAllEvents = Json{{"orderCreated", true}, {"orderReady", true},     {"orderCancelled", true},
                             {"paymentReceived", true}, {"lowStock", true}, {"dailyReport", true}};

class NotifierTest : public ::testing::Test {
 protected:
  // Seeds one paid order at table 7. Its item name and payment method contain <, > and &, so every
  // message text also checks HTML escaping. The zone is fixed to UTC0, so the stored 09:05 UTC
  // time reads as 09:05 in the texts.
  NotifierTest() {
    testing::exec_sql(store.db,
                      "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, "
                      "payment_method) VALUES ('po17', 7, "
                      "'[{\"name\":\"Tarte <citron> & co\",\"qty\":2,\"price\":3.5}]', 7, 0, 7, "
                      "'2026-12-14T09:05:00+00:00', 'paid', 'Carte & <cash>')");
  }

  // Runs every started task to its end.
  void finish() {
    // After run() has returned, io stays stopped until it is restarted.
    io.restart();
    // run() returns only when no work is left, so every send started before this call has
    // completed.
    io.run();
  }
  // Bodies of the sendMessage requests only, in the order they arrived.
  std::vector<std::string> sent_bodies() {
    std::vector<std::string> out;
    for (const auto& request : bot.requests_ending("sendMessage")) out.push_back(request.body);
    return out;
  }

  testing::LocalZone zone{"UTC0"};
  BotEnvironment env;
  FakeBotApi& bot = env.bot;
  TestStore store;
  asio::io_context io;
  // The pool has two threads. Only the hanging test uses it, to show the database can still be
  // reached.
  std::shared_ptr<server::BlockingPool> pool = std::make_shared<server::BlockingPool>(2);
  // The notifier is bound to io's executor, so nothing is sent until finish() runs io.
  std::shared_ptr<server::OrderNotifier> notifier = make_telegram_notifier(io.get_executor(), store.db);
};

// Each event is sent and finished before the next starts, so the last body recorded belongs to
// that event. The six requests are then checked as POSTs of JSON to the token's sendMessage path.
TEST_F(NotifierTest, SendsEachMessageToTheLinkedChat) {
  testing::store_settings(store.db, testing::telegram_settings(true, kAllEvents));
  testing::link_chat(store.db, "-4242");
  const std::pair<const char*, std::string> events[] = {
      {"orderCreated", "<b>🧾 Nouvelle commande — Table 7</b>\n2x Tarte &lt;citron&gt; &amp; co\nTotal 7.00 MAD\n🕐 09:05"},
      {"orderReady", "<b>✅ Pret — Table 7</b>\nCmd po17\n🕐 09:05"},
      {"orderCancelled", "<b>❌ Annule — Table 7</b>\nCmd po17\n🕐 09:05"},
      {"paymentReceived", "<b>💸 Paiement — Table 7</b>\n💰 7.00 MAD\n✔️ Carte &amp; &lt;cash&gt;\n🕐 09:05"},
  };
  for (const auto& [event, text] : events) {
    notifier->order_event("po17", event);
    finish();
    ASSERT_FALSE(sent_bodies().empty()) << event;
    EXPECT_EQ(sent_bodies().back(), send_body("-4242", text)) << event;
  }
  notifier->low_stock("Jus <orange>", 2);
  finish();
  EXPECT_EQ(sent_bodies().back(), send_body("-4242", "<b>⚠️ Stock bas</b>\nJus &lt;orange&gt;\nReste: 2"));
  // A recorded payment names the counter instead of a table, and its text has no time line.
  // Amounts always show two decimals: 12.5 becomes 12.50.
  notifier->recorded_payment("Espèces & co", 12.5, 0);
  finish();
  EXPECT_EQ(sent_bodies().back(), send_body("-4242", "<b>💸 Paiement — Comptoir</b>\n💰 12.50 MAD\n✔️ Espèces &amp; co"));

  const auto requests = bot.requests();
  ASSERT_EQ(requests.size(), 6u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/bot" + std::string(testing::kBotToken) + "/sendMessage");
    EXPECT_EQ(request.content_type, "application/json");
  }
}

// start_all tries seven sends: the four order events, orderCreated for an order that does not
// exist, one low-stock alert and one recorded payment. Nothing may be sent while Telegram is
// disabled, while every switch is off or not boolean true, while `enabled` is a string, while the
// chat is unlinked, or while the token is blank.
TEST_F(NotifierTest, SendsNothingWhenSwitchedOffNotEnabledOrNotLinked) {
  const auto start_all = [&] {
    for (const char* event : {"orderCreated", "orderReady", "orderCancelled", "paymentReceived"}) {
      notifier->order_event("po17", event);
    }
    notifier->order_event("missing-order", "orderCreated");
    notifier->low_stock("Pain", 1);
    notifier->recorded_payment("cash", 3, 1);
    finish();
  };

  // The seeded settings: Telegram disabled.
  testing::link_chat(store.db, "42");
  start_all();
  // Enabled but every event switched off, or switched on with a non-true value.
  testing::store_settings(store.db, testing::telegram_settings(true, Json{{"orderCreated", false}, {"orderReady", "true"},
                                                                          {"lowStock", 1}}));
  start_all();
  // Every switch on but `enabled` the string "true".
  testing::store_settings(store.db, testing::telegram_settings(false, kAllEvents));
  testing::exec_sql(store.db,
                    "UPDATE settings SET value = json_set(value, '$.telegram.enabled', 'true') WHERE key = 'main'");
  start_all();
  EXPECT_TRUE(bot.requests().empty());

  // Enabled and switched on, but the chat is not linked (no connected_at).
  testing::store_settings(store.db, testing::telegram_settings(true, kAllEvents));
  testing::exec_sql(store.db, "UPDATE telegram_connection SET connected_at = NULL WHERE id = 1");
  start_all();
  EXPECT_TRUE(bot.requests().empty());

  // No bot token.
  testing::link_chat(store.db, "42");
  {
    // A token of spaces counts as missing. The scope restores the token afterwards.
    testing::ScopedEnv no_token("VELMOR_TELEGRAM_BOT_TOKEN", "  ");
    start_all();
  }
  EXPECT_TRUE(bot.requests().empty());

  // Only the switched-on event is sent.
  testing::store_settings(store.db, testing::telegram_settings(true, Json{{"orderReady", true}}));
  // Only orderReady is on, so exactly one of the seven attempts is sent.
  start_all();
  ASSERT_EQ(sent_bodies().size(), 1u);
  EXPECT_EQ(sent_bodies()[0], send_body("42", "<b>✅ Pret — Table 7</b>\nCmd po17\n🕐 09:05"));
}

// A 400 answer is logged with its status and reason phrase. A closed connection is logged with
// neither the token nor the /bot path. The two recorded requests show that each attempt is made
// once.
TEST_F(NotifierTest, FailuresAreLoggedWithoutTheToken) {
  testing::store_settings(store.db, testing::telegram_settings(true, kAllEvents));
  testing::link_chat(store.db, "42");

  bot.set_send_reply(400, R"({"ok":false,"description":"Bad Request: chat not found"})");
  ::testing::internal::CaptureStderr();
  notifier->low_stock("Pain", 1);
  finish();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[brasvel] Telegram send returned HTTP 400 Bad Request\n");

  bot.set_send_mode(FakeBotApi::Mode::Close);
  ::testing::internal::CaptureStderr();
  notifier->low_stock("Pain", 1);
  finish();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.starts_with("[brasvel] Telegram send failed: ")) << log;
  EXPECT_EQ(log.find(testing::kBotToken), std::string::npos) << log;
  EXPECT_EQ(log.find("/bot"), std::string::npos) << log;
  EXPECT_EQ(bot.requests().size(), 2u);
}

// Hold keeps every send open. The work guard keeps io.run() going on its own thread while the
// sends hang. The test waits for four held requests, not all six.
TEST_F(NotifierTest, AHangingTelegramHoldsNeitherTheDatabaseNorItsPool) {
  testing::store_settings(store.db, testing::telegram_settings(true, kAllEvents));
  testing::link_chat(store.db, "42");
  bot.set_send_mode(FakeBotApi::Mode::Hold);
  auto work = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });

  // More hanging sends than there are threads for Bot API requests.
  for (int i = 0; i < 6; ++i) notifier->order_event("po17", "orderCreated");
  ASSERT_TRUE(bot.wait_held(4));

  // The database is free and its pool still runs work.
  std::promise<std::int64_t> counted;
  // This query runs on the pool while the sends hang. Getting the seeded count of 1 shows that the
  // database lock is free and the pool still has a thread available.
  asio::post(pool->executor(), [&] {
    auto lock = store.db.lock();
    auto stmt = store::Statement::prepare(lock.db(), "SELECT COUNT(*) FROM pending_orders");
    (void)stmt->step_row();
    counted.set_value(*store::column_i64(*stmt, 0));
  });
  EXPECT_EQ(counted.get_future().get(), 1);

  // The mode is switched to Answer before release(), so the held requests and any that arrive
  // later are all answered. The test then waits until all six sends have arrived.
  bot.set_send_mode(FakeBotApi::Mode::Answer);
  bot.release();
  EXPECT_TRUE(bot.wait_for("sendMessage", 6));
  // Dropping the guard lets run() return once the answered sends finish, so the join can complete.
  work.reset();
  runner.join();
}

}  // namespace
}  // namespace brasvel::telegram
