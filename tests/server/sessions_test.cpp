/*
 * Tests staff sessions kept in a SessionMap. require_bearer_session reads the Authorization
 * header, looks up its token and checks the session's age against an eight-hour limit at a time
 * the caller supplies, and find_session does the same through an ApiState's map. add_session
 * inserts a session and uses the by_creation order to drop sessions past the limit.
 * reconcile_sessions, set_role_of_sessions and end_sessions_of keep sessions in step with users
 * and roles, and new tokens must have version 4 UUID form.
 */
#include "server/sessions.h"

#include <gtest/gtest.h>

#include <set>

namespace brasvel::server {
namespace {

using std::chrono::seconds;

class BearerSessionTest : public ::testing::Test {
 protected:
  // Each fixture test starts from one session, token tok123, created at start; check measures age
  // from that same instant.
  BearerSessionTest() { map.sessions["tok123"] = StaffSession{"u1", "admin", start}; }

  std::optional<StaffSession> check(std::optional<std::string> authorization,
                                    SteadyTime::duration age = SteadyTime::duration::zero()) {
    Headers headers;
    if (authorization) headers.add("Authorization", *authorization);
    return require_bearer_session(headers, map, start + age);
  }

  SteadyTime start = std::chrono::steady_clock::now();
  SessionMap map;
};

TEST_F(BearerSessionTest, AcceptsOnlyTheExactBearerForm) {
  struct Case {
    std::optional<std::string> value;
    bool found;
  };
  // A value is accepted only when it is the word Bearer, one space, then a token of visible ASCII
  // bytes that equals a stored key exactly; other case, spacing, control bytes or non-ASCII bytes
  // fail.
  const Case cases[] = {
      {"Bearer tok123", true},
      {std::nullopt, false},
      {"bearer tok123", false},  // scheme word in lower case
      {"BEARER tok123", false},
      {"Bearer ", false},  // nothing after the scheme
      {"Bearer", false},
      {"Bearer  tok123", false},  // a second blank belongs to the token
      {"Bearer tok123 ", false},  // no trimming
      {"Bearer\ttok123", false},
      {"Bearer tok123\x7f", false},   // byte outside visible ASCII
      {"Bearer tok\xc3\xa9", false},  // byte above 0x7E
      {"Basic tok123", false},
      {"Bearer tok12", false},
      {"Bearer other", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(c.value).has_value(), c.found) << ::testing::PrintToString(c.value);
  }
}

TEST_F(BearerSessionTest, HeaderNameInAnyCaseAndTheFirstOfSeveralCounts) {
  Headers headers;
  headers.add("AUTHORIZATION", "Bearer tok123");
  headers.add("authorization", "Bearer other");
  EXPECT_TRUE(require_bearer_session(headers, map, start));

  // Only the first Authorization header, matched by name in any case, is read: with the wrong
  // token first, the right one after it is never tried.
  Headers reversed;
  reversed.add("authorization", "Bearer other");
  reversed.add("Authorization", "Bearer tok123");
  EXPECT_FALSE(require_bearer_session(reversed, map, start));
}

// 28800 s is eight hours: 28799 s, and one nanosecond short of 28800 s, pass, while 28800 s itself
// fails; the expired session is rejected but left in the map.
TEST_F(BearerSessionTest, ExpiresAtEightHoursAndStaysInTheMap) {
  const auto young = check("Bearer tok123", seconds(28799));
  ASSERT_TRUE(young);
  EXPECT_EQ(young->user_id, "u1");
  EXPECT_EQ(young->role, "admin");
  EXPECT_TRUE(check("Bearer tok123", seconds(28799)) &&
              check("Bearer tok123", seconds(28800) - std::chrono::nanoseconds(1)));
  EXPECT_FALSE(check("Bearer tok123", seconds(28800)));
  EXPECT_FALSE(check("Bearer tok123", seconds(90000)));
  EXPECT_EQ(map.sessions.count("tok123"), 1u);
}

TEST_F(BearerSessionTest, ASessionFromTheFutureCountsAsNew) {
  Headers headers;
  headers.add("authorization", "Bearer tok123");
  // A creation time 10 s after the given now gives a negative age, which still counts as within
  // the limit.
  EXPECT_TRUE(require_bearer_session(headers, map, start - seconds(10)));
}

TEST(FindSession, LocksTheStateMapAndChecks) {
  ApiState state{store::DbHandle(store::Connection()),
                 nullptr,
                 std::make_shared<SessionMap>(),
                 nullptr,
                 nullptr,
                 nullptr,
                 nullptr};
  state.sessions->sessions["abc"] = StaffSession{"u2", "cashier", std::chrono::steady_clock::now()};
  Headers headers;
  headers.add("Authorization", "Bearer abc");
  ASSERT_TRUE(find_session(state, headers));
  EXPECT_EQ(find_session(state, headers)->role, "cashier");
  EXPECT_FALSE(find_session(state, Headers{}));
}

TEST(ReconcileSessions, EndsSessionsOfGoneUsersAndTakesTheNewRoles) {
  SessionMap map;
  const auto now = std::chrono::steady_clock::now();
  map.sessions["a"] = StaffSession{"u1", "admin", now};
  map.sessions["b"] = StaffSession{"u2", "cashier", now};
  map.sessions["c"] = StaffSession{"u2", "cashier", now};
  map.sessions["d"] = StaffSession{"u9", "admin", now};
  // Each user entry ends with its role. Sessions of u9, absent from the list, are removed, and u3,
  // who had no session, gains none.
  reconcile_sessions(map, {{"u1", "Admin", "cashier"}, {"u2", "Tamsel", "admin"}, {"u3", "New", "admin"}});
  ASSERT_EQ(map.sessions.size(), 3u);
  EXPECT_EQ(map.sessions.at("a").role, "cashier");
  EXPECT_EQ(map.sessions.at("b").role, "admin");
  EXPECT_EQ(map.sessions.at("c").role, "admin");
  EXPECT_FALSE(map.sessions.contains("d"));
}

TEST(AddSession, DropsSessionsPastEightHoursFromTheOldestOn) {
  SessionMap map;
  const auto now = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) {
    // Ages run from 28810 s for old0 down to 28801 s for old9, all past eight hours.
    add_session(map, "old" + std::to_string(i), StaffSession{"u2", "cashier", now - seconds(28800 + 10 - i)}, now);
  }
  add_session(map, "young", StaffSession{"u2", "cashier", now - seconds(100)}, now);
  // Only young is left, so all ten old sessions were dropped.
  EXPECT_EQ(map.sessions.size(), 1u);
  add_session(map, "new", StaffSession{"u1", "admin", now}, now);
  EXPECT_EQ(map.sessions.size(), 2u);
  EXPECT_EQ(map.by_creation.size(), 2u);

  // Later, "young" has run out as well and leaves with the next sign-in.
  const auto later = now + seconds(28800 - 50);
  // later is now plus 28750 s: young, made at now minus 100 s, is then 28850 s old and goes, while
  // new is 28750 s old and stays beside later.
  add_session(map, "later", StaffSession{"u1", "admin", later}, later);
  EXPECT_EQ(map.sessions.count("young"), 0u);
  EXPECT_EQ(map.sessions.size(), 2u);
}

TEST(AddSession, EndedAndReRoledSessions) {
  SessionMap map;
  const auto now = std::chrono::steady_clock::now();
  add_session(map, "a", StaffSession{"u2", "cashier", now}, now);
  add_session(map, "b", StaffSession{"u2", "cashier", now}, now);
  add_session(map, "c", StaffSession{"u3", "cashier", now}, now);
  set_role_of_sessions(map, "u2", "admin");
  EXPECT_EQ(map.sessions.at("a").role, "admin");
  EXPECT_EQ(map.sessions.at("b").role, "admin");
  EXPECT_EQ(map.sessions.at("c").role, "cashier");
  end_sessions_of(map, "u2");
  EXPECT_EQ(map.sessions.size(), 1u);
  // Their places in the expiry order go with the next sign-ins.
  add_session(map, "d", StaffSession{"u3", "cashier", now}, now);
  // Two entries remain, for c and d: a and b no longer hold places in the order once d is added.
  EXPECT_EQ(map.by_creation.size(), 2u);
}

// Thirty-two lower-case hex digits with no hyphens; index 12 is the version digit 4 and index 16
// the variant digit, one of 8, 9, a or b, and all 64 draws must differ.
TEST(SessionToken, IsAVersion4UuidInLowerCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string token = new_session_token();
    ASSERT_EQ(token.size(), 32u);
    for (const char c : token) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << token;
    EXPECT_EQ(token[12], '4') << token;
    EXPECT_NE(std::string("89ab").find(token[16]), std::string::npos) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace brasvel::server
