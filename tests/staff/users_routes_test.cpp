// The staff-user routes through a running host over the real store.
#include "staff/users_routes.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "common/time.h"
#include "server/sessions.h"
#include "store/seed.h"
#include "store/user_writes.h"
#include "support/pos_database_host.h"

namespace brasvel::staff {

using server::add_session;
using server::StaffSession;

namespace {

using std::chrono::seconds;
using testing::bearer;
using testing::HttpCall;
using testing::HttpReply;
using testing::Row;
using testing::TestHost;
using testing::TestWebSocket;

// Each test builds its own fixture and host; the rows the tests rely on are u1, an admin, then u2,
// a cashier named Tamsel, and admin holds a session for u1 made directly rather than through
// sign-in.
class UserRoutesTest : public ::testing::Test {
 protected:
  UserRoutesTest() : host(testing::pos_database_options()) { admin = host.add_session("u1", "admin"); }

  // create, patch and remove send their bodies with only the given token as a bearer header;
  // remove sends no body.
  HttpReply create(const std::string& body, const std::string& token) {
    return host.post_json("/api/users", body, {bearer(token)});
  }
  HttpReply patch(const std::string& id, const std::string& body, const std::string& token) {
    return testing::send_json(host, "PATCH", "/api/users/" + id, body, {bearer(token)});
  }
  HttpReply remove(const std::string& id, const std::string& token) {
    return host.request(HttpCall{"DELETE", "/api/users/" + id, {bearer(token)}, {}});
  }

  // Rows come back in rowid order, so back() is the newest insert and index 1 is u2 for as long as
  // u1 stays.
  std::vector<Row> users() { return testing::sql_rows(host, "SELECT id, name, pin, role FROM users ORDER BY rowid"); }
  // Each successful write raises this stored revision by one, which is why the expected bodies use
  // before + 1.
  std::int64_t revision() { return testing::stored_revision(host); }

  // The session is copied out while the map's mutex is held, so its role can be read after the
  // lock is released.
  std::optional<StaffSession> session(const std::string& token) {
    auto& map = *host.state().sessions;
    std::lock_guard lock(map.mutex);
    auto found = map.sessions.find(token);
    if (found == map.sessions.end()) return std::nullopt;
    return found->second;
  }

  // Replies are compared as whole strings, so the key order written here must match the host's
  // output exactly.
  static std::string success(std::int64_t revision) {
    return R"({"revision":)" + std::to_string(revision) + R"(,"success":true})";
  }
  // The exact text a connected screen receives after any change to the users.
  static std::string users_changed(std::int64_t revision) {
    return R"({"domains":["users"],"revision":)" + std::to_string(revision) + R"(,"type":"state_changed"})";
  }

  TestHost host;
  std::string admin;
  store::InitialPins pins = store::initial_pins();
};

// stale_admin is made 28800 seconds old, old enough to count as expired, and upper_admin shows
// that the role check is case-sensitive.
TEST_F(UserRoutesTest, OnlyAnAdminSessionMayUseTheRoutes) {
  const std::string cashier = host.add_session("u2", "cashier");
  const std::string stale_admin = host.add_session("u1", "admin", seconds(28800));
  const std::string upper_admin = host.add_session("u1", "Admin");
  const auto before = users();
  for (const std::string& token : {std::string(), cashier, stale_admin, upper_admin, std::string("nope")}) {
    // A cashier's bad field is not looked at: 403 comes first.
    for (const auto& reply : {create(R"({"name":"","pin":"1","role":"x"})", token), patch("u2", "{}", token),
                              remove("u2", token)}) {
      // Every way of lacking rights, whether no token, an unknown one, an expired one or the wrong
      // role, gets the same 403 and body.
      EXPECT_EQ(reply.status, 403) << token;
      EXPECT_EQ(reply.body, R"({"error":"Admin required"})");
    }
  }
  EXPECT_EQ(remove("u2", "").status, 403);
  // A request with no authorization header at all is refused the same way as one with an empty
  // token.
  EXPECT_EQ(host.request(HttpCall{"DELETE", "/api/users/u2", {}, {}}).status, 403);
  EXPECT_EQ(users(), before);

  // A body that cannot be read is refused before the session test.
  const auto unreadable = host.post_json("/api/users", R"({"name":"A","pin":"1234"})");
  // This body has no role and no token, yet gets 422 rather than 403: the body is parsed before
  // the session is checked.
  EXPECT_EQ(unreadable.status, 422);
  EXPECT_EQ(unreadable.header("content-type"), "text/plain; charset=utf-8");
  // A one-element array cannot be read; the three-element array used in a later test is taken as
  // name, pin and role.
  EXPECT_EQ(testing::send_json(host, "PATCH", "/api/users/u2", "[null]").status, 422);
}

TEST_F(UserRoutesTest, CreateStoresTheTrimmedNameAndTellsEveryScreen) {
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  // The id is "u" followed by the clock's milliseconds at creation, so it must fall within
  // earliest and latest; if they read 1000 and 1003, only u1000 to u1003 pass.
  const std::int64_t earliest = unix_millis_now();
  // The name is padded with spaces, a no-break space, a tab and a newline, and all of them are
  // trimmed before storing.
  const auto reply = create(R"({"name":" \u00a0 Sara\t\n","pin":"0420","role":"cashier"})", admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::int64_t latest = unix_millis_now();

  const auto json = Json::parse(reply.body);
  const std::string id = json["user"]["id"];
  ASSERT_TRUE(std::regex_match(id, std::regex("u[0-9]+"))) << id;
  const std::int64_t millis = std::stoll(id.substr(1));
  EXPECT_GE(millis, earliest);
  EXPECT_LE(millis, latest);
  EXPECT_EQ(reply.body, R"({"revision":)" + std::to_string(before + 1) + R"(,"success":true,"user":{"id":")" + id +
                            R"(","name":"Sara","role":"cashier"}})");
  EXPECT_EQ(revision(), before + 1);
  EXPECT_EQ(users().back(), (Row{id, "Sara", "0420", "cashier"}));
  // The screen connects before the write, so the first text it reads must be this change's notice.
  EXPECT_EQ(screen.read_text(), users_changed(before + 1));

  // The new user can sign in with the PIN.
  EXPECT_EQ(host.post_json("/api/auth", write_json(Json{{"user_id", id}, {"pin", "0420"}})).status, 200);
}

// A pin must be four to six digits, a name must not be blank once trimmed (an em space and a
// newline count as blank), and a role must be exactly cashier or admin, with no change of case or
// trailing space.
TEST_F(UserRoutesTest, CreateChecksEveryField) {
  struct Case {
    std::string name, pin, role;
    int status;
  };
  const Case cases[] = {
      {"Ana", "123", "cashier", 400},     {"Ana", "1234", "cashier", 200},  {"Ana", "12345", "cashier", 200},
      {"Ana", "123456", "admin", 200},    {"Ana", "1234567", "cashier", 400}, {"Ana", "12a456", "cashier", 400},
      {"Ana", "", "cashier", 400},        {"", "1234", "cashier", 400},     {"   ", "1234", "cashier", 400},
      {"\u2003\n", "1234", "cashier", 400}, {"Ana", "1234", "Admin", 400},  {"Ana", "1234", "manager", 400},
      {"Ana", "1234", "", 400},           {"Ana", "1234", "cashier ", 400},
  };
  for (const auto& c : cases) {
    const std::int64_t before = revision();
    const auto count = users().size();
    const auto reply = create(write_json(Json{{"name", c.name}, {"pin", c.pin}, {"role", c.role}}), admin);
    EXPECT_EQ(reply.status, c.status) << c.name << "/" << c.pin << "/" << c.role;
    // A refused create leaves both the revision and the row count unchanged.
    if (c.status == 400) {
      EXPECT_EQ(reply.body, R"({"error":"Invalid user"})");
      EXPECT_EQ(revision(), before);
      EXPECT_EQ(users().size(), count);
    } else {
      EXPECT_EQ(users().size(), count + 1);
    }
    // Ids come from the clock's milliseconds: the next create starts in a
    // later one.
    const std::int64_t done = unix_millis_now();
    while (unix_millis_now() <= done) std::this_thread::yield();
  }
}

// Inserting u<now> through u<now + 60000> gives 60001 rows, so a create at any millisecond in the
// next minute collides with one of them.
TEST_F(UserRoutesTest, ACreateWhoseIdIsTakenFailsWithTheUniqueText) {
  // Every id the next create can take in the coming minute is taken already.
  const std::int64_t now = unix_millis_now();
  testing::run_sql(host, "WITH RECURSIVE n(x) AS (SELECT " + std::to_string(now) + " UNION ALL SELECT x + 1 FROM n WHERE x < " +
                             std::to_string(now + 60000) +
                             ") INSERT INTO users (id, name, pin, role) SELECT 'u' || x, 'Taken', '1234', 'cashier' FROM n");
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto count = users().size();
  const auto reply = create(R"({"name":"Late","pin":"1234","role":"cashier"})", admin);
  // The database's own constraint text is returned with a 500.
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"UNIQUE constraint failed: users.id"})");
  EXPECT_EQ(revision(), before);
  EXPECT_EQ(users().size(), count);

  // Nothing was sent: the next message is the next change's.
  ASSERT_EQ(patch("u2", "{}", admin).status, 200);
  EXPECT_EQ(screen.read_text(), users_changed(before + 1));
}

TEST_F(UserRoutesTest, ASignInRacingARemovalOrDemotionNeverKeepsTheOldRights) {
  for (int trial = 0; trial < 30; ++trial) {
    const bool demote = trial % 2 == 1;
    // INSERT OR REPLACE restores u9 as an admin on each trial, since the previous trial removed or
    // demoted it.
    testing::run_sql(host, "INSERT OR REPLACE INTO users (id, name, pin, role) VALUES ('u9', 'Racer', '4321', 'admin')");
    std::string token;
    std::thread sign_in([&] {
      const auto reply = host.post_json("/api/auth", R"({"user_id":"u9","pin":"4321"})");
      // If the removal runs first, the sign-in fails and the token stays empty, so the trial is
      // skipped.
      if (reply.status == 200) token = Json::parse(reply.body)["token"].get<std::string>();
    });
    const auto changed = demote ? patch("u9", R"({"role":"cashier"})", admin) : remove("u9", admin);
    sign_in.join();
    ASSERT_EQ(changed.status, 200);
    if (token.empty()) continue;
    const auto kept = session(token);
    // Whichever request runs first, a token that was issued never keeps admin rights: after a
    // demotion its session holds cashier, and after a removal the session is gone.
    if (demote) {
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->role, "cashier") << "trial " << trial;
    } else {
      EXPECT_FALSE(kept) << "trial " << trial;
    }
  }
}

// The writer and the reader use separate connections, so the health revision shows that an
// acknowledged write is already visible to any other request.
TEST_F(UserRoutesTest, AReadAfterAnAcknowledgedWriteSeesIt) {
  testing::HttpConnection writer(host.port());
  testing::HttpConnection reader(host.port());
  for (int i = 0; i < 20; ++i) {
    const auto written = writer.request(HttpCall{
        "PATCH", "/api/users/u2", {bearer(admin), {"content-type", "application/json"}}, R"({"name":"N)" +
                                                                                           std::to_string(i) + R"("})"});
    ASSERT_EQ(written.status, 200);
    const auto revision = Json::parse(written.body)["revision"].get<std::int64_t>();
    const auto health = reader.request(HttpCall{"GET", "/api/health", {}, {}});
    EXPECT_EQ(Json::parse(health.body)["revision"].get<std::int64_t>(), revision);
  }
}

TEST_F(UserRoutesTest, InsertUserRowRefusesATakenId) {
  auto lock = host.state().db.lock();
  // The row helper is called directly under the database lock; a duplicate id comes back as an
  // error value carrying the database's text, not as an exception.
  const auto inserted = store::insert_user_row(lock.db(), "u2", "Again", "1234", "cashier");
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().message, "UNIQUE constraint failed: users.id");
}

// An empty change still rewrites the stored name trimmed of its padding, raises the revision and
// notifies screens.
TEST_F(UserRoutesTest, AnEmptyChangeTrimsTheStoredName) {
  testing::run_sql(host, "UPDATE users SET name = ' Tamsel' || char(9) || char(12288) WHERE id = 'u2'");
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto reply = patch("u2", "{}", admin);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, success(before + 1));
  EXPECT_EQ(users()[1], (Row{"u2", "Tamsel", pins.cashier, "cashier"}));
  EXPECT_EQ(screen.read_text(), users_changed(before + 1));
}

TEST_F(UserRoutesTest, AChangeReplacesOnlyTheGivenFields) {
  ASSERT_EQ(patch("u2", R"({"pin":"987654"})", admin).status, 200);
  EXPECT_EQ(users()[1], (Row{"u2", "Tamsel", "987654", "cashier"}));
  // A null pin keeps the stored one, while the name is trimmed and the role replaced in the same
  // change.
  ASSERT_EQ(patch("u2", R"({"name":"  Tam ","pin":null,"role":"admin"})", admin).status, 200);
  EXPECT_EQ(users()[1], (Row{"u2", "Tam", "987654", "admin"}));
  ASSERT_EQ(patch("u2", R"([null,"1111",null])", admin).status, 200);
  EXPECT_EQ(users()[1], (Row{"u2", "Tam", "1111", "admin"}));

  const std::int64_t before = revision();
  // The last body holds a valid name next to a bad pin; the whole change is refused, and the row
  // and revision do not move.
  for (const std::string body : {R"({"name":" "})", R"({"pin":"123"})", R"({"role":"Admin"})", R"({"name":""})",
                                 R"({"name":"Ok","pin":"12345678"})"}) {
    const auto reply = patch("u2", body, admin);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.body, R"({"error":"Invalid user"})");
  }
  EXPECT_EQ(revision(), before);
  EXPECT_EQ(users()[1], (Row{"u2", "Tam", "1111", "admin"}));
}

TEST_F(UserRoutesTest, ChangingAnUnknownIdFailsAndSendsNothing) {
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  // Changing a missing id fails with a 500 carrying the store's text and leaves the revision
  // unchanged.
  const auto reply = patch("u404", R"({"name":"Ghost"})", admin);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"Query returned no rows"})");
  EXPECT_EQ(revision(), before);

  // Removing an unknown id succeeds and advances the revision.
  const auto removed = remove("u404", admin);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body, success(before + 1));
  // The screen's first message belongs to the removal, so the failed change sent nothing.
  EXPECT_EQ(screen.read_text(), users_changed(before + 1));
}

TEST_F(UserRoutesTest, RemovingTheCallerIsRefusedAndAnotherAdminMayDoIt) {
  // With u1 as the only admin, removing itself reports the current-user error rather than the
  // last-admin one, so the self-check runs first.
  const auto reply = remove("u1", admin);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, R"({"error":"Cannot delete current user"})");
  ASSERT_EQ(users().size(), 2u);

  // u2 is promoted first so that u1 is no longer the last admin when another admin removes it.
  ASSERT_EQ(patch("u2", R"({"role":"admin"})", admin).status, 200);
  const std::string other = host.add_session("u2", "admin");
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  EXPECT_EQ(remove("u1", other).body, success(before + 1));
  EXPECT_EQ(users(), (std::vector<Row>{{"u2", "Tamsel", pins.cashier, "admin"}}));
  EXPECT_EQ(screen.read_text(), users_changed(before + 1));
}

TEST_F(UserRoutesTest, ARemovedUsersSessionsEndAtOnce) {
  const auto signed_in = host.post_json("/api/auth", write_json(Json{{"user_id", "u2"}, {"pin", pins.cashier}}));
  const std::string token = Json::parse(signed_in.body)["token"];
  const std::string second = host.add_session("u2", "cashier");
  const std::string keeper = host.add_session("u1", "admin");
  EXPECT_EQ(host.post_json("/api/broadcast", "{}", {bearer(token)}).status, 200);

  // Removing u2 ends every one of its sessions, whether made by sign-in or directly, while u1's
  // sessions stay.
  ASSERT_EQ(remove("u2", admin).status, 200);
  EXPECT_FALSE(session(token));
  EXPECT_FALSE(session(second));
  EXPECT_TRUE(session(keeper));
  EXPECT_EQ(host.post_json("/api/broadcast", "{}", {bearer(token)}).status, 403);
}

TEST_F(UserRoutesTest, ARoleChangeAppliesToExistingSessionsAtOnce) {
  ASSERT_EQ(create(R"({"name":"Boss","pin":"4242","role":"admin"})", admin).status, 200);
  const std::string boss_id = users().back()[0];
  const auto signed_in = host.post_json("/api/auth", write_json(Json{{"user_id", boss_id}, {"pin", "4242"}}));
  const std::string boss = Json::parse(signed_in.body)["token"];
  // Boss acts as an admin before the demotion, so the later 403 comes from the role change alone.
  EXPECT_EQ(patch("u2", "{}", boss).status, 200);

  ASSERT_EQ(patch(boss_id, R"({"role":"cashier"})", admin).status, 200);
  // The demotion rewrites the role in the sessions that already exist, so no new sign-in is
  // needed.
  EXPECT_EQ(session(boss)->role, "cashier");
  const auto refused = patch("u2", "{}", boss);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"error":"Admin required"})");
  // A change that names no role leaves the sessions alone.
  ASSERT_EQ(patch(boss_id, R"({"name":"Boss"})", admin).status, 200);
  EXPECT_EQ(session(boss)->role, "cashier");
  // Only the changed user's sessions are touched.
  EXPECT_EQ(session(admin)->role, "admin");
}

TEST_F(UserRoutesTest, TheLastAdminCannotBeRemovedOrDemoted) {
  TestWebSocket screen(host.port());
  const std::int64_t before = revision();
  const auto before_rows = users();
  // ghost is not u1, so removing u1 with it passes the self-check and reaches the last-admin
  // check.
  const std::string ghost = host.add_session("ghost", "admin");  // an admin session without a row

  const HttpReply refusals[] = {patch("u1", R"({"role":"cashier"})", admin), remove("u1", ghost)};
  for (const auto& reply : refusals) {
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"Cannot remove the last admin"})");
  }
  EXPECT_EQ(users(), before_rows);
  EXPECT_EQ(revision(), before);
  // The refused demotion did not touch the caller's session role either.
  EXPECT_EQ(session(admin)->role, "admin");

  // Keeping the role, or changing other users, is fine.
  EXPECT_EQ(patch("u1", R"({"role":"admin","name":"Chef"})", admin).body, success(before + 1));
  EXPECT_EQ(screen.read_text(), users_changed(before + 1));
}

TEST_F(UserRoutesTest, WithASecondAdminSelfDemotionIsAllowed) {
  ASSERT_EQ(create(R"({"name":"Boss","pin":"4242","role":"admin"})", admin).status, 200);
  const std::int64_t before = revision();
  // With Boss as a second admin, u1 may demote itself, and its own session drops to cashier at
  // once, so its next admin call gets 403.
  EXPECT_EQ(patch("u1", R"({"role":"cashier"})", admin).body, success(before + 1));
  EXPECT_EQ(users()[0][3], "cashier");
  EXPECT_EQ(session(admin)->role, "cashier");
  EXPECT_EQ(patch("u2", "{}", admin).status, 403);
}

// Every row is a cashier, yet admin's session still says admin: rights come from the session, and
// with no admins left the last-admin guard does not block changes.
TEST_F(UserRoutesTest, AShopWithoutAdminsCanStillBeChanged) {
  testing::run_sql(host, "UPDATE users SET role = 'cashier'");
  const std::int64_t before = revision();
  EXPECT_EQ(patch("u1", R"({"name":"Still"})", admin).body, success(before + 1));
  EXPECT_EQ(remove("u2", admin).body, success(before + 2));
}

}  // namespace
}  // namespace brasvel::staff
