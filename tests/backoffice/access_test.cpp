// Who may call each back-office route: public, any staff session, or an
// administrator only.
#include <gtest/gtest.h>

#include "backoffice/backoffice_host.h"

namespace brasvel::backoffice {
namespace {

// The three access levels a back-office route can require.
enum class Access { Public, Staff, Admin };

struct RouteCase {
  std::string method;
  std::string target;
  std::string body;  // empty: no body
  Access access;
};

// One call per back-office route, each with a body its route can read. An unreadable body would be
// refused before the session test and hide the access rule.
const RouteCase kRoutes[] = {
    {"GET", "/api/bootstrap", "", Access::Public},
    {"GET", "/api/data", "", Access::Public},
    {"GET", "/api/table-data", "", Access::Public},
    {"GET", "/api/products/p1/image/0123456789abcdef", "", Access::Public},
    {"POST", "/api/onboarding/complete", R"({"settings":{"language":"french"}})", Access::Public},
    {"GET", "/api/state", "", Access::Staff},
    {"PATCH", "/api/settings", R"({"theme":"dark"})", Access::Staff},
    {"GET", "/api/payment-settings", "", Access::Staff},
    {"GET", "/api/floor", "", Access::Staff},
    {"GET", "/api/floor/images/fi-1", "", Access::Staff},
    {"POST", "/api/stock/adjust", R"({"product_id":"p1","delta":1,"reason":"count"})", Access::Staff},
    {"PUT", "/api/payment-settings",
     R"({"payment_enabled":false,"bank_name":"","account_holder":"","rib":"","show_on_receipt":true,"show_qr":false})",
     Access::Admin},
    {"POST", "/api/products", R"({"id":"x","name":"X","price":1,"category":"c","image":""})", Access::Admin},
    {"POST", "/api/products/full", R"({"product":{"id":"x","name":"X","price":1,"category":"c","image":""}})",
     Access::Admin},
    {"DELETE", "/api/products/p1", "", Access::Admin},
    {"POST", "/api/modifier-groups", R"({"product_id":"p1","groups":[]})", Access::Admin},
    {"PUT", "/api/floor/areas/a1", R"({"id":"a1","name":"Hall","pins":[]})", Access::Admin},
    {"DELETE", "/api/floor/areas/a1", "", Access::Admin},
    {"POST", "/api/floor/images", "", Access::Admin},
    {"GET", "/api/backup/export", "", Access::Admin},
    {"POST", "/api/backup/import", R"({"version":2,"settings":{}})", Access::Admin},
    {"POST", "/api/reset", "", Access::Admin},
};

class AccessTest : public BackofficeTest {
 protected:
  // Adds the bearer header only for a non-empty token, and a JSON content type only when the case
  // has a body. Bodyless routes such as the floor image upload therefore go without a content
  // type.
  testing::HttpReply call(const RouteCase& route, const std::string& token) {
    testing::HeaderList headers = auth(token);
    if (!route.body.empty()) headers.emplace_back("content-type", "application/json");
    return host.request(testing::HttpCall{route.method, route.target, headers, route.body});
  }
};

// No token, an unknown token and a session made with a 28800-second argument must all count as no
// session. A session whose role is spelled "Admin" is treated like the cashier: staff routes let
// it through and administrator routes refuse it, so the role is compared exactly.
TEST_F(AccessTest, EveryRouteKeepsItsAccessRule) {
  const std::string stale_admin = host.add_session("u1", "admin", std::chrono::seconds(28800));
  const std::string upper_admin = host.add_session("u1", "Admin");
  for (const auto& route : kRoutes) {
    SCOPED_TRACE(route.method + " " + route.target);
    // The revision is read before any call to this route, so the check below covers all five
    // refused calls together.
    const std::int64_t before = revision();
    for (const std::string& token : {std::string(), std::string("unknown"), stale_admin}) {
      const auto reply = call(route, token);
      switch (route.access) {
        case Access::Public: EXPECT_NE(reply.status, 401); EXPECT_NE(reply.status, 403); break;
        case Access::Staff:
          EXPECT_EQ(reply.status, 401);
          EXPECT_EQ(reply.body, R"({"error":"Unauthorized"})");
          break;
        case Access::Admin:
          EXPECT_EQ(reply.status, 403);
          EXPECT_EQ(reply.body, R"({"error":"Admin required"})");
          break;
      }
    }
    for (const std::string& token : {cashier, upper_admin}) {
      const auto reply = call(route, token);
      if (route.access == Access::Admin) {
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.body, R"({"error":"Admin required"})");
      } else {
        EXPECT_NE(reply.status, 401);
        EXPECT_NE(reply.status, 403);
      }
    }
    // Refusals change nothing; only the public and staff calls may write.
    if (route.access == Access::Admin) {
      // Every call to an administrator route was refused, so the stored revision must not have
      // moved.
      EXPECT_EQ(revision(), before);
    }
  }
}

// Each route here requires a session, yet with none given the body is still judged first. Broken
// JSON gives 400, a record missing fields gives 422 and a non-JSON type gives 415.
TEST_F(AccessTest, AnUnreadableBodyIsRefusedBeforeTheSessionTest) {
  EXPECT_EQ(send("PUT", "/api/floor/areas/a1", "{").status, 400);
  EXPECT_EQ(post("/api/products", R"({"id":"x"})").status, 422);
  EXPECT_EQ(host.request(testing::HttpCall{"PATCH", "/api/settings", {{"content-type", "text/plain"}}, "{}"}).status, 415);
}

}  // namespace
}  // namespace brasvel::backoffice
