// POST /api/auth: sign-in, tokens and the lock-out, through a running host
// over the real store.
#include "staff/login.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <regex>
#include <thread>

#include "server/sessions.h"
#include "staff/lockout_entry.h"
#include "staff/login_lockout.h"
#include "store/seed.h"
#include "support/pos_database_host.h"

namespace brasvel::staff {

using server::add_session;

namespace {

using std::chrono::seconds;
using testing::bearer;
using testing::HttpCall;
using testing::HttpConnection;
using testing::TestHost;

constexpr const char* kLocked = R"({"error":"Too many failed attempts. Please wait 60 seconds."})";
constexpr const char* kUserLocked = R"({"error":"Too many failed attempts for this user. Please wait 5 minutes."})";
constexpr const char* kInvalid = R"({"error":"Invalid credentials"})";
constexpr const char* kLoopback = "127.0.0.1";

std::string auth_body(std::string_view user_id, std::string_view pin) {
  return write_json(Json{{"user_id", user_id}, {"pin", pin}});
}

// A host whose connection counts the PIN checks that reach the database.
class SignInTest : public ::testing::Test {
 protected:
  SignInTest() : host(options()) {}

  testing::TestHostOptions options() {
    auto options = testing::pos_database_options();
    options.open_database = [counter = pin_checks](const std::filesystem::path& path) {
      auto connection = testing::open_pos_test_database(path);
      sqlite3_trace_v2(
          connection.get(), SQLITE_TRACE_STMT,
          [](unsigned, void* context, void* statement, void*) {
            const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (sql.starts_with("SELECT id, name, role FROM users WHERE id = ?1 AND pin = ?2")) {
              static_cast<std::atomic<int>*>(context)->fetch_add(1);
            }
            return 0;
          },
          counter.get());
      return connection;
    };
    return options;
  }

  testing::HttpReply sign_in(std::string_view user_id, std::string_view pin) {
    return host.post_json("/api/auth", auth_body(user_id, pin));
  }
  // A sign-in from another device's connection.
  static testing::HttpReply sign_in_from(HttpConnection& device, std::string_view user_id, std::string_view pin) {
    return device.request(HttpCall{"POST", "/api/auth", {{"content-type", "application/json"}}, auth_body(user_id, pin)});
  }

  std::optional<server::LockoutEntry> entry(const std::string& address = kLoopback) {
    return testing::lockout_entry(host.state().failed_logins->by_address, address);
  }

  // Lets the lock of the loopback address run out.
  void end_lock() {
    auto& book = host.state().failed_logins->by_address;
    std::lock_guard lock(book.mutex);
    book.entries.at(kLoopback).locked_until = std::chrono::steady_clock::now() - seconds(1);
  }

  std::shared_ptr<std::atomic<int>> pin_checks = std::make_shared<std::atomic<int>>(0);
  store::InitialPins pins = store::initial_pins();
  TestHost host;
};

TEST_F(SignInTest, TheRightPinGivesATokenAndTheUser) {
  const auto reply = sign_in("u1", pins.admin);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  const auto json = Json::parse(reply.body);
  const std::string token = json["token"];
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << token;
  EXPECT_EQ(reply.body, R"({"token":")" + token + R"(","user":{"id":"u1","name":"Admin","role":"admin"}})");

  auto& map = *host.state().sessions;
  std::lock_guard lock(map.mutex);
  ASSERT_EQ(map.sessions.count(token), 1u);
  EXPECT_EQ(map.sessions.at(token).user_id, "u1");
  EXPECT_EQ(map.sessions.at(token).role, "admin");
}

TEST_F(SignInTest, TwoSignInsGiveTwoWorkingTokens) {
  const auto first = Json::parse(sign_in("u2", pins.cashier).body)["token"].get<std::string>();
  const auto second = Json::parse(sign_in("u2", pins.cashier).body)["token"].get<std::string>();
  EXPECT_NE(first, second);
  for (const auto& token : {first, second}) {
    EXPECT_EQ(host.post_json("/api/broadcast", "{}", {bearer(token)}).status, 200);
  }
}

TEST_F(SignInTest, AWrongPinAndAnUnknownUserGetTheSameAnswer) {
  const auto wrong_pin = sign_in("u1", pins.admin + "0");
  const auto unknown = sign_in("nobody", pins.admin);
  const auto other_users_pin = sign_in("u1", pins.cashier);
  for (const auto& reply : {wrong_pin, unknown, other_users_pin}) {
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, kInvalid);
  }
  EXPECT_EQ(entry()->failed(), 3u);
  // Compared exactly: no trimming.
  EXPECT_EQ(sign_in("u1", " " + pins.admin).status, 401);
  EXPECT_EQ(sign_in("u1 ", pins.admin).status, 401);
}

TEST_F(SignInTest, FourFailuresThenSuccessClearTheCount) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sign_in("u1", "0000x").status, 401);
  EXPECT_EQ(entry()->failed(), 4u);
  EXPECT_EQ(sign_in("u1", pins.admin).status, 200);
  EXPECT_FALSE(entry());
  EXPECT_EQ(sign_in("u1", "0000x").status, 401);
  EXPECT_EQ(entry()->failed(), 1u);
}

TEST_F(SignInTest, FiveFailuresLockTheAddressForAMinute) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in("u1", "0000x").status, 401) << i;
  ASSERT_TRUE(entry()->locked_until);
  EXPECT_EQ(*pin_checks, 5);

  // Within the minute even the right PIN is refused, without a database check.
  const auto refused = sign_in("u1", pins.admin);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, kLocked);
  EXPECT_EQ(*pin_checks, 5);
  const int retry_after = std::stoi(refused.header("retry-after").value_or("0"));
  EXPECT_GE(retry_after, 1);
  EXPECT_LE(retry_after, 60);
  EXPECT_EQ(entry()->failed(), 5u);

  // Once it has run out, the next request starts counting again.
  end_lock();
  EXPECT_EQ(sign_in("u1", "0000x").status, 401);
  EXPECT_EQ(entry()->failed(), 1u);
  EXPECT_FALSE(entry()->locked_until);

  for (int i = 0; i < 4; ++i) sign_in("u1", "0000x");
  end_lock();
  EXPECT_EQ(sign_in("u1", pins.admin).status, 200);
  EXPECT_FALSE(entry());
}

TEST_F(SignInTest, ABodyThatCannotBeReadIsNeverCounted) {
  const std::string bodies[] = {R"({"user_id":"u1"})", R"({"user_id":"u1","pin":1234})", "{", "[]"};
  for (const auto& body : bodies) {
    const auto reply = host.post_json("/api/auth", body);
    EXPECT_TRUE(reply.status == 400 || reply.status == 422) << body;
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  }
  EXPECT_EQ(host.request(HttpCall{"POST", "/api/auth", {}, auth_body("u1", "9")}).status, 415);
  EXPECT_FALSE(entry());

  for (int i = 0; i < 5; ++i) sign_in("u1", "0000x");
  const auto before = entry();
  const auto reply = host.post_json("/api/auth", R"({"user_id":"u1"})");
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.body, "Failed to deserialize the JSON body into the target type: missing field `pin` at line 1 column 16");
  EXPECT_EQ(entry()->failed(), before->failed());
  EXPECT_EQ(entry()->locked_until, before->locked_until);
  EXPECT_EQ(*pin_checks, 5);
}

TEST_F(SignInTest, ParallelGuessesReachTheDatabaseAtMostFiveTimes) {
  constexpr int kGuesses = 20;
  std::vector<std::unique_ptr<HttpConnection>> connections;
  for (int i = 0; i < kGuesses; ++i) connections.push_back(std::make_unique<HttpConnection>(host.port()));
  std::vector<int> statuses(kGuesses);
  std::latch ready(kGuesses);
  std::vector<std::thread> threads;
  for (int i = 0; i < kGuesses; ++i) {
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      statuses[i] = connections[i]
                        ->request(HttpCall{"POST", "/api/auth", {{"content-type", "application/json"}},
                                           auth_body("u1", "9" + std::to_string(1000 + i))})
                        .status;
    });
  }
  for (auto& thread : threads) thread.join();

  const auto count = [&](int status) { return std::count(statuses.begin(), statuses.end(), status); };
  EXPECT_EQ(count(401), 5);
  EXPECT_EQ(count(429), kGuesses - 5);
  EXPECT_EQ(*pin_checks, 5);
  EXPECT_EQ(entry()->failed(), 5u);
  EXPECT_EQ(entry()->in_flight, 0u);
  EXPECT_TRUE(entry()->locked_until);
  EXPECT_EQ(sign_in("u1", pins.admin).status, 429);
}

TEST_F(SignInTest, ParallelRightPinsFromOneAddressAllSignIn) {
  constexpr int kStaff = 10;
  std::vector<std::unique_ptr<HttpConnection>> connections;
  for (int i = 0; i < kStaff; ++i) connections.push_back(std::make_unique<HttpConnection>(host.port()));
  std::vector<int> statuses(kStaff);
  std::latch ready(kStaff);
  std::vector<std::thread> threads;
  for (int i = 0; i < kStaff; ++i) {
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      statuses[i] = connections[i]
                        ->request(HttpCall{"POST", "/api/auth", {{"content-type", "application/json"}},
                                           i % 2 == 0 ? auth_body("u1", pins.admin) : auth_body("u2", pins.cashier)})
                        .status;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kStaff);
  EXPECT_EQ(*pin_checks, kStaff);
  EXPECT_FALSE(entry());
}

TEST_F(SignInTest, ABusyAddressWaitsForAPlaceThenCountsTheOutcome) {
  // Four failures and one attempt held in flight: the next attempt waits.
  for (int i = 0; i < 4; ++i) sign_in("u1", "0000x");
  auto attempt = std::make_unique<SignInAttempt>(host.state().failed_logins, kLoopback, "u1");
  ASSERT_TRUE(attempt->granted());
  std::thread right([&] { EXPECT_EQ(sign_in("u2", pins.cashier).status, 200); });
  // Once it waits, the held attempt succeeds: the counts are cleared and the
  // waiting one goes in.
  for (;;) {
    auto& book = host.state().failed_logins->by_address;
    std::lock_guard lock(book.mutex);
    if (!book.entries.at(kLoopback).waiting.empty()) break;
    std::this_thread::yield();
  }
  attempt->succeeded();
  right.join();
  // The held attempt's success forgot its own user's failures.
  EXPECT_FALSE(entry());
}

// A cashier who knows their own PIN cannot clear the address's count between
// guesses at the administrator's.
TEST_F(SignInTest, ACashiersOwnPinDoesNotClearTheirGuessesAtAnotherUser) {
  HttpConnection device(host.port(), testing::kOtherDevice);
  int guesses = 0;
  int status = 0;
  for (int round = 0; round < 100 && status != 429; ++round) {
    for (int i = 0; i < 4 && status != 429; ++i, ++guesses) {
      status = sign_in_from(device, "u1", std::to_string(1000 + guesses)).status;
    }
    if (status != 429) status = sign_in_from(device, "u2", pins.cashier).status;
  }
  EXPECT_EQ(status, 429);
  EXPECT_LE(guesses, 10);
  // The cashier's own failures are the ones a success forgets.
  const auto failures = entry(testing::kOtherDevice)->failures;
  EXPECT_TRUE(std::all_of(failures.begin(), failures.end(), [](const auto& f) { return f.other_key == "u1"; }));
}

// Four guesses from each of many devices cannot find a PIN: ten failures of
// one user lock that user everywhere but on the host's own machine.
TEST_F(SignInTest, TenFailuresOfOneUserFromManyDevicesLockThatUser) {
  for (int i = 0; i < 11; ++i) {
    HttpConnection device(host.port(), "127.0.0." + std::to_string(2 + i));
    const auto reply = sign_in_from(device, "u1", "0000x");
    EXPECT_EQ(reply.status, i < 10 ? 401 : 429) << i;
    if (i == 10) {
      // The user's lock says its own wait, five minutes.
      EXPECT_EQ(reply.body, kUserLocked);
      const int retry_after = std::stoi(reply.header("retry-after").value_or("0"));
      EXPECT_GE(retry_after, 240);
      EXPECT_LE(retry_after, 300);
    }
  }
  EXPECT_EQ(*pin_checks, 10);
  HttpConnection fresh(host.port(), "127.0.0.20");
  EXPECT_EQ(sign_in_from(fresh, "u1", pins.admin).status, 429);
  EXPECT_EQ(*pin_checks, 10);
  // Other users sign in there, and the counter signs the locked user in.
  EXPECT_EQ(sign_in_from(fresh, "u2", pins.cashier).status, 200);
  EXPECT_EQ(sign_in("u1", pins.admin).status, 200);
  // A user id that names nobody is counted per address only.
  for (int i = 0; i < 11; ++i) {
    HttpConnection device(host.port(), "127.0.1." + std::to_string(2 + i));
    EXPECT_EQ(sign_in_from(device, "nobody", "0000").status, 401) << i;
  }
}

// A device that is locked itself, asking for a locked user, is told of the
// user's lock: the longer wait, until neither lock holds.
TEST_F(SignInTest, ALockedUserIsToldSoOnALockedDeviceToo) {
  for (int i = 0; i < 10; ++i) {
    HttpConnection device(host.port(), "127.0.4." + std::to_string(2 + i));
    EXPECT_EQ(sign_in_from(device, "u1", "0000x").status, 401) << i;
  }
  HttpConnection tablet(host.port(), "127.0.4.30");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in_from(tablet, "u2", "0000x").status, 401) << i;
  const auto locked_user = sign_in_from(tablet, "u1", pins.admin);
  EXPECT_EQ(locked_user.status, 429);
  EXPECT_EQ(locked_user.body, kUserLocked);
  EXPECT_GE(std::stoi(locked_user.header("retry-after").value_or("0")), 240);
  // Another user there is refused by the device's own lock.
  const auto locked_device = sign_in_from(tablet, "u2", pins.cashier);
  EXPECT_EQ(locked_device.status, 429);
  EXPECT_EQ(locked_device.body, kLocked);
  EXPECT_LE(std::stoi(locked_device.header("retry-after").value_or("0")), 60);
}

// A check the database cannot make is the host's failure: 500 with the
// database's text, counted against neither the device nor the user.
TEST_F(SignInTest, ADatabaseFailureIsNeitherWrongNorCounted) {
  testing::run_sql(host, "ALTER TABLE users RENAME TO users_away");
  HttpConnection tablet(host.port(), "127.0.0.50");
  for (int i = 0; i < 12; ++i) {
    const auto reply = sign_in_from(tablet, "u1", pins.admin);
    EXPECT_EQ(reply.status, 500) << i;
    EXPECT_EQ(reply.body, R"({"error":"no such table: users"})") << i;
  }
  EXPECT_FALSE(entry("127.0.0.50"));
  EXPECT_FALSE(testing::lockout_entry(host.state().failed_logins->by_user, "u1"));
  testing::run_sql(host, "ALTER TABLE users_away RENAME TO users");
  EXPECT_EQ(sign_in_from(tablet, "u1", pins.admin).status, 200);
}

// A pad that tries the 4- and 5-digit prefixes of a six-digit PIN before
// the whole of it: the waiter's shift of sign-ins on one tablet never locks
// their account, and the lock of guesses from many devices still holds.
TEST_F(SignInTest, SignInsAfterFailedPrefixesNeverLockTheUsersOwnDevice) {
  testing::run_sql(host, "INSERT INTO users (id, name, pin, role) VALUES ('u7', 'Samir', '482913', 'cashier')");
  HttpConnection tablet(host.port(), "127.0.0.30");
  for (int shift = 0; shift < 8; ++shift) {
    EXPECT_EQ(sign_in_from(tablet, "u7", "4829").status, 401) << shift;
    EXPECT_EQ(sign_in_from(tablet, "u7", "48291").status, 401) << shift;
    EXPECT_EQ(sign_in_from(tablet, "u7", "482913").status, 200) << shift;
  }
  EXPECT_FALSE(entry("127.0.0.30"));
  EXPECT_FALSE(testing::lockout_entry(host.state().failed_logins->by_user, "u7"));

  for (int i = 0; i < 10; ++i) {
    HttpConnection device(host.port(), "127.0.2." + std::to_string(2 + i));
    EXPECT_EQ(sign_in_from(device, "u7", "1111").status, 401) << i;
  }
  EXPECT_EQ(sign_in_from(tablet, "u7", "482913").status, 429);
}

// A user restored from a backup may have an id of any length: it is counted
// and locked per user like any other, and its success forgets its own
// failures from that device.
TEST_F(SignInTest, AUserWithALongIdIsLockedPerUser) {
  const std::string long_id = "imported-" + std::string(67, 'x');
  ASSERT_EQ(long_id.size(), 76u);
  const std::string admin = host.add_session("u1", "admin");
  const Json backup{{"version", 2},
                    {"settings", Json::object()},
                    {"users", Json::array({Json{{"id", "u1"}, {"name", "A"}, {"pin", pins.admin}, {"role", "admin"}},
                                           Json{{"id", long_id}, {"name", "Yuba"}, {"pin", "135790"}, {"role", "cashier"}}})}};
  const auto imported = testing::send_json(host, "POST", "/api/backup/import", write_json(backup), {bearer(admin)});
  ASSERT_EQ(imported.status, 200) << imported.body;

  // A success from a device forgets the user's failures there, in both books.
  HttpConnection tablet(host.port(), "127.0.0.40");
  EXPECT_EQ(sign_in_from(tablet, long_id, "1357").status, 401);
  EXPECT_EQ(sign_in_from(tablet, long_id, "13579").status, 401);
  EXPECT_EQ(sign_in_from(tablet, long_id, "135790").status, 200);
  EXPECT_FALSE(entry("127.0.0.40"));
  EXPECT_FALSE(testing::lockout_entry(host.state().failed_logins->by_user, lockout_user_key(long_id)));

  for (int i = 0; i < 10; ++i) {
    HttpConnection device(host.port(), "127.0.3." + std::to_string(2 + i));
    EXPECT_EQ(sign_in_from(device, long_id, "0000").status, 401) << i;
  }
  HttpConnection eleventh(host.port(), "127.0.3.20");
  const auto refused = sign_in_from(eleventh, long_id, "135790");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, kUserLocked);
  // The counter still signs the user in.
  EXPECT_EQ(sign_in(long_id, "135790").status, 200);
}

TEST_F(SignInTest, ParallelGuessesFromManyDevicesReachTheDatabaseTenTimes) {
  constexpr int kDevices = 11;
  constexpr int kGuessesEach = 3;
  std::vector<std::unique_ptr<HttpConnection>> connections;
  for (int d = 0; d < kDevices; ++d) {
    for (int g = 0; g < kGuessesEach; ++g) {
      connections.push_back(std::make_unique<HttpConnection>(host.port(), "127.0.0." + std::to_string(2 + d)));
    }
  }
  std::vector<int> statuses(connections.size());
  std::latch ready(static_cast<std::ptrdiff_t>(connections.size()));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      statuses[i] = sign_in_from(*connections[i], "u1", "9" + std::to_string(1000 + i)).status;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 10);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), kDevices * kGuessesEach - 10);
  EXPECT_EQ(*pin_checks, 10);
  EXPECT_TRUE(testing::lockout_entry(host.state().failed_logins->by_user, "u1")->locked_until);
}

TEST_F(SignInTest, SignInDropsExpiredSessionsAndRunOutLocks) {
  const std::string old_token = host.add_session("u2", "cashier", seconds(28800));
  const std::string young_token = host.add_session("u2", "cashier", seconds(28790));
  {
    auto& book = host.state().failed_logins->by_address;
    std::lock_guard lock(book.mutex);
    const auto now = std::chrono::steady_clock::now();
    server::LockoutEntry ran_out;
    for (int i = 0; i < 5; ++i) ran_out.failures.push_back({now - seconds(61), "u1"});
    ran_out.locked_until = now - seconds(1);
    server::LockoutEntry below_five;
    for (int i = 0; i < 2; ++i) below_five.failures.push_back({now, "u1"});
    book.entries["10.1.1.1"] = ran_out;
    book.entries["10.1.1.2"] = below_five;
  }
  const auto token = Json::parse(sign_in("u2", pins.cashier).body)["token"].get<std::string>();

  {
    auto& map = *host.state().sessions;
    std::lock_guard lock(map.mutex);
    EXPECT_EQ(map.sessions.count(old_token), 0u);
    EXPECT_EQ(map.sessions.count(young_token), 1u);
    EXPECT_EQ(map.sessions.count(token), 1u);
  }
  EXPECT_FALSE(entry("10.1.1.1"));
  EXPECT_EQ(entry("10.1.1.2")->failed(), 2u);
}

}  // namespace
}  // namespace brasvel::staff
