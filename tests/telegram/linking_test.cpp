// Link codes, reading updates, and the link poller against the fake Bot API.
#include "telegram/linking.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "server/blocking.h"
#include "server/live_updates.h"
#include "server/notify.h"
#include "store/telegram_link.h"
#include "telegram/telegram_fixture.h"

namespace brasvel::telegram {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::BotEnvironment;
using testing::FakeBotApi;
using testing::TestStore;

// Draws 200 codes. Each must be eight characters, all from kLinkCodeAlphabet. The seventh
// character (index 6) must also come from the narrower set of sixteen letters listed here. The
// test then compares two fresh codes and checks that a code expires exactly 300 seconds after the
// time it is given.
TEST(TelegramLinkCode, EightCharactersOfTheAlphabet) {
  for (int i = 0; i < 200; ++i) {
    const std::string code = generate_link_code();
    ASSERT_EQ(code.size(), 8u);
    for (const char c : code) EXPECT_NE(kLinkCodeAlphabet.find(c), std::string_view::npos) << code;
    EXPECT_NE(std::string_view("ABCDEFGHJKLMNPQR").find(code[6]), std::string_view::npos) << code;
  }
  // The two codes are compared only once, so an equal pair of draws would fail this line.
  EXPECT_NE(generate_link_code(), generate_link_code());
  const SysTime t = now_utc();
  EXPECT_EQ(link_code_expiry(t) - t, std::chrono::seconds(300));
}

// Builds one getUpdates entry. A null id or message leaves that key out, which lets a case such as
// update(nullptr, ...) test an update with no update_id.
Json update(Json id, Json message) {
  Json out = Json::object();
  if (!id.is_null()) out["update_id"] = std::move(id);
  if (!message.is_null()) out["message"] = std::move(message);
  return out;
}

// The chat id is taken as Json so a case can pass a string id. `from` defaults to an empty object,
// which gives the empty username the cases expect.
Json message(std::string text, Json chat_id, Json from = Json::object()) {
  return Json{{"text", std::move(text)}, {"chat", Json{{"id", std::move(chat_id)}}}, {"from", std::move(from)}};
}

// Each case runs scan_updates on one batch and checks the next offset, whether a chat matched, and
// the name reported. As the cases show, the next offset is one past the largest update_id seen,
// but never below the offset given: id 3 at offset 50 stays 50, and INT64_MAX stays INT64_MAX
// rather than wrapping. The name is "@" plus username, else first_name, else empty.
TEST(TelegramUpdates, WhichMessagesLinkAndHowFarTheOffsetMoves) {
  const std::string code = "ABCD2345";
  struct Case {
    const char* name;
    Json updates;
    std::int64_t offset;
    std::int64_t next;
    std::optional<std::int64_t> chat;
    std::string username;
  };
  const Json from_sam = Json{{"username", "sam"}, {"first_name", "Sam"}};
  // Text is trimmed, then must read exactly "/start CODE" or "/start@<bot name> CODE", with one
  // space and exact case. The capitals, double-space, lower-case code and other-case bot name
  // cases all fail to match, yet each still moves the offset to 6.
  const Case cases[] = {
      {"plain", Json::array({update(5, message("/start ABCD2345", 42, from_sam))}), 0, 6, 42, "@sam"},
      {"white space around", Json::array({update(5, message(" \n/start ABCD2345\t\n", 42, from_sam))}), 0, 6, 42,
       "@sam"},
      {"addressed to the bot", Json::array({update(5, message("/start@VelmorBotBot ABCD2345", 42))}), 0, 6, 42, ""},
      {"first name only", Json::array({update(5, message("/start ABCD2345", 42, Json{{"first_name", "Sam"}}))}), 0, 6,
       42, "Sam"},
      {"group chat", Json::array({update(5, message("/start ABCD2345", -1001234, from_sam))}), 0, 6, -1001234, "@sam"},
      {"capitals", Json::array({update(5, message("/START ABCD2345", 42))}), 0, 6, std::nullopt, ""},
      {"two spaces", Json::array({update(5, message("/start  ABCD2345", 42))}), 0, 6, std::nullopt, ""},
      {"lower-case code", Json::array({update(5, message("/start abcd2345", 42))}), 0, 6, std::nullopt, ""},
      {"bot name in another case", Json::array({update(5, message("/start@velmorbotbot ABCD2345", 42))}), 0, 6,
       std::nullopt, ""},
      {"chat id a string is skipped, the next update still looked at",
       Json::array({update(5, message("/start ABCD2345", "42")), update(6, message("/start ABCD2345", 7))}), 0, 7, 7,
       ""},
      {"the match ends the batch",
       Json::array({update(5, message("/start ABCD2345", 1)), update(9, message("/start ABCD2345", 2))}), 0, 6, 1, ""},
      {"no update_id counts as 0", Json::array({update(nullptr, message("hello", 1))}), 0, 1, std::nullopt, ""},
      {"the offset never moves back", Json::array({update(3, message("hello", 1))}), 50, 50, std::nullopt, ""},
      {"the largest id does not overflow",
       Json::array({update(std::numeric_limits<std::int64_t>::max(), message("hello", 1))}), 0,
       std::numeric_limits<std::int64_t>::max(), std::nullopt, ""},
      {"an id beyond 64 bits counts as 0", Json::array({update(Json(18446744073709551615ull), message("x", 1))}), 0, 1,
       std::nullopt, ""},
      {"no result array", Json::object(), 4, 4, std::nullopt, ""},
  };
  // Array cases are wrapped as {"ok":true,"result":[...]}. The one object case is passed as the
  // whole body, which exercises a response with no result array.
  for (const auto& c : cases) {
    const Json body = c.updates.is_array() ? Json{{"ok", true}, {"result", c.updates}} : c.updates;
    const UpdateScan scan = scan_updates(body, c.offset, code, "VelmorBotBot");
    EXPECT_EQ(scan.next_offset, c.next) << c.name;
    // ASSERT rather than EXPECT, so that *c.chat is never dereferenced when the presence of a
    // match differs from what the case expects.
    ASSERT_EQ(scan.match.has_value(), c.chat.has_value()) << c.name;
    if (scan.match) {
      EXPECT_EQ(scan.match->chat_id, *c.chat) << c.name;
      EXPECT_EQ(scan.match->username, c.username) << c.name;
    }
  }
}

// Each test gets its own bot environment, store, io_context, stop signal and live channel. The
// receiver subscribes in the constructor, before any poller runs, so it catches every
// announcement.
class LinkPollerTest : public ::testing::Test {
 protected:
  LinkPollerTest() { receiver = live->subscribe(); }

  // The tests show what the two timing values do. The first is the pause between polls: at 60s the
  // loop sits waiting. The second is how long the poller may run: at 0ms it expires before making
  // any request.
  LinkPoll poll(std::string code, LinkPollTiming timing = {1ms, 300s}) {
    return LinkPoll{std::move(code), std::string(testing::kBotToken), stop, store.db, live, timing};
  }
  // The loop runs on a strand of io and is detached, so nothing happens until io is run or polled.
  // io.run() returns only once the loop has ended.
  void start(LinkPoll p) { asio::co_spawn(asio::make_strand(io), telegram_link_poll_loop(std::move(p)), asio::detached); }

  // Stores a pending code with an expiry far in the future. Replacing the stored code this way is
  // also how the tests make a running poller end.
  void save_code(const std::string& code) {
    auto lock = store.db.lock();
    ASSERT_TRUE(store::save_link_code(lock.db(), code, "2999-01-01T00:00:00+00:00").ok());
  }
  store::TelegramConnection row() {
    auto lock = store.db.lock();
    return store::load_telegram_connection(lock.db());
  }
  // Never waits. Any status other than Message, including an empty channel, gives nullopt.
  std::optional<std::string> live_message() {
    auto next = receiver->try_receive();
    if (next.status != server::LiveUpdates::Receiver::Status::Message) return std::nullopt;
    return next.text();
  }

  BotEnvironment env;
  FakeBotApi& bot = env.bot;
  TestStore store;
  asio::io_context io;
  std::shared_ptr<server::Notify> stop = std::make_shared<server::Notify>();
  std::shared_ptr<server::LiveUpdates> live = std::make_shared<server::LiveUpdates>();
  std::shared_ptr<server::LiveUpdates::Receiver> receiver;
};

// The offset starts at 10. Update 20 carries another code, so it does not match, but the next
// request asks from 21. The non-JSON answer is logged and leaves the offset at 21. In the third
// batch update 21 matches, so the scan stops there and the loop ends: three requests in all, with
// update 22 never confirmed.
TEST_F(LinkPollerTest, LinksTheChatThatSendsTheCodeAndAnnouncesIt) {
  testing::exec_sql(store.db, "UPDATE telegram_connection SET update_offset = 10 WHERE id = 1");
  save_code("ABCD2345");
  // Another installation's code: confirmed, then never seen again.
  bot.queue_updates(write_json(Json{{"ok", true}, {"result", Json::array({update(20, message("/start ZZZZ9999", 1))})}}));
  bot.queue_updates("not json");
  bot.queue_updates(write_json(
      Json{{"ok", true},
           {"result", Json::array({update(21, message("/start ABCD2345", -100123, Json{{"username", "sam"}})),
                                   update(22, message("/start ABCD2345", 5))})}}));
  ::testing::internal::CaptureStderr();
  start(poll("ABCD2345"));
  io.run();
  const std::string log = ::testing::internal::GetCapturedStderr();

  const auto requests = bot.requests_ending("getUpdates");
  ASSERT_EQ(requests.size(), 3u);
  const std::string prefix = "/bot" + std::string(testing::kBotToken) + "/getUpdates?offset=";
  // Each request asks from the stored offset for at most 100 updates, with a zero timeout, so the
  // call returns at once instead of long-polling.
  EXPECT_EQ(requests[0].target, prefix + "10&limit=100&timeout=0");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[1].target, prefix + "21&limit=100&timeout=0");
  EXPECT_EQ(requests[2].target, prefix + "21&limit=100&timeout=0");

  const auto linked = row();
  EXPECT_EQ(linked.chat_id, "-100123");
  EXPECT_EQ(linked.username, "@sam");
  ASSERT_TRUE(linked.connected_at.has_value());
  EXPECT_TRUE(parse_rfc3339(*linked.connected_at).has_value());
  EXPECT_FALSE(linked.link_code.has_value());
  EXPECT_FALSE(linked.link_expires.has_value());
  // 22 is one past the matched update 21. Update 22, in the same batch, is left for a later read.
  EXPECT_EQ(linked.update_offset, 22);
  EXPECT_EQ(live_message(), R"({"type":"telegram_connected","username":"@sam"})");
  EXPECT_NE(log.find("[telegram] getUpdates parse error: "), std::string::npos) << log;
  EXPECT_NE(log.find("[telegram] Linked to chat -100123 (@sam)\n"), std::string::npos) << log;
  // Nothing in the log may contain the bot token.
  EXPECT_EQ(log.find(testing::kBotToken), std::string::npos);
}

// Every getUpdates connection is closed unanswered. The poller logs each failure and tries again
// after 1ms, so it never ends on its own and io has to run on its own thread.
TEST_F(LinkPollerTest, ARequestFailureIsLoggedWithoutTheToken) {
  save_code("ABCD2345");
  bot.set_updates_mode(FakeBotApi::Mode::Close);
  ::testing::internal::CaptureStderr();
  start(poll("ABCD2345", {1ms, 300s}));
  std::thread runner([&] { io.run(); });
  EXPECT_TRUE(bot.wait_for("getUpdates", 2));  // it goes on after the failure
  save_code("NEWCODE2");                        // and ends at its next cycle
  runner.join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[telegram] getUpdates error: "), std::string::npos) << log;
  EXPECT_EQ(log.find(testing::kBotToken), std::string::npos) << log;
  // The poller ends on seeing the new code, and it leaves that code stored instead of clearing it.
  EXPECT_EQ(row().link_code, "NEWCODE2");
}

// A 0ms deadline makes the poller expire before any request; it then clears its own code and
// expiry. The empty request list at the end covers both runs.
TEST_F(LinkPollerTest, AtItsDeadlineItClearsOnlyItsOwnCode) {
  save_code("ABCD2345");
  ::testing::internal::CaptureStderr();
  start(poll("ABCD2345", {1ms, 0ms}));
  io.run();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[telegram] Link code expired — polling stopped\n"),
            std::string::npos);
  EXPECT_FALSE(row().link_code.has_value());
  EXPECT_FALSE(row().link_expires.has_value());

  // An older poller that missed the stop signal leaves a newer code alone.
  save_code("NEWER234");
  // io stopped when run() returned after the first poller ended, so it must be restarted before
  // more work can run.
  io.restart();
  ::testing::internal::CaptureStderr();
  start(poll("ABCD2345", {1ms, 0ms}));
  io.run();
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(row().link_code, "NEWER234");
  EXPECT_TRUE(bot.requests().empty());
}

// First run: the stored code differs from the poller's, so the poller ends before sending
// anything. Second run: Hold keeps the getUpdates request open while the code is replaced, and
// only then is the queued match released. The match must link nothing, yet its offset (7 + 1 = 8)
// is still stored.
TEST_F(LinkPollerTest, AReplacedCodeEndsThePollerAndCannotLink) {
  save_code("NEWER234");
  start(poll("ABCD2345"));
  io.run();
  EXPECT_TRUE(bot.requests().empty());

  // Replaced while its request was on the way: the match links nothing.
  save_code("ABCD2345");
  bot.set_updates_mode(FakeBotApi::Mode::Hold);
  bot.queue_updates(write_json(Json{{"ok", true}, {"result", Json::array({update(7, message("/start ABCD2345", 42))})}}));
  io.restart();
  start(poll("ABCD2345"));
  std::thread runner([&] { io.run(); });
  // Without a held request the code would be replaced before the request was sent, and the test
  // would only repeat the first run.
  ASSERT_TRUE(bot.wait_held(1));
  save_code("NEWER234");
  bot.release();
  runner.join();
  const auto after = row();
  EXPECT_EQ(after.chat_id, "");
  EXPECT_FALSE(after.connected_at.has_value());
  EXPECT_EQ(after.link_code, "NEWER234");
  EXPECT_EQ(after.update_offset, 8);  // still confirmed
  EXPECT_EQ(live_message(), std::nullopt);
}

// The trigger aborts any write to chat_id. The whole log must be that single line, and neither the
// chat nor an announcement may appear.
TEST_F(LinkPollerTest, AFailedFinalSaveIsLoggedAndNotAnnounced) {
  save_code("ABCD2345");
  testing::exec_sql(store.db,
                    "CREATE TRIGGER refuse_link BEFORE UPDATE OF chat_id ON telegram_connection "
                    "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  bot.queue_updates(write_json(Json{{"ok", true}, {"result", Json::array({update(3, message("/start ABCD2345", 42))})}}));
  ::testing::internal::CaptureStderr();
  start(poll("ABCD2345"));
  io.run();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[telegram] Could not save the linked chat: disk is full\n");
  EXPECT_EQ(row().chat_id, "");
  EXPECT_EQ(live_message(), std::nullopt);
}

// With a 60s pause the loop waits before its first request, which is why no request is recorded.
// The signal ends the loop and leaves the stored code in place.
TEST_F(LinkPollerTest, TheStopSignalEndsAWaitingPoller) {
  save_code("ABCD2345");
  ::testing::internal::CaptureStderr();
  start(poll("ABCD2345", {60s, 300s}));
  io.poll();  // waiting now
  stop->notify_waiters();
  io.run();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[telegram] Link polling stopped by signal\n"),
            std::string::npos);
  EXPECT_TRUE(bot.requests().empty());
  EXPECT_EQ(row().link_code, "ABCD2345");
}

}  // namespace
}  // namespace brasvel::telegram
