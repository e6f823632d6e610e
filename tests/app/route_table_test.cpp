// The route table, through a running host.
#include <gtest/gtest.h>

#include <map>
#include <string_view>
#include <vector>

#include "app/routes.h"
#include "support/test_host.h"

namespace brasvel::app {
namespace {

using http::BodyKind;
using testing::HttpCall;
using testing::TestHost;

// Method and pattern of every route the host must serve. The first test checks pos_routes()
// against this list in both size and content, and the second test looks up an expected status for
// each entry. A route added to the program therefore needs an entry here and one in
// expected_status. A segment starting with a colon is a parameter.
const std::vector<std::pair<std::string, std::string>> kTable = {
    {"GET", "/api/health"},
    {"GET", "/api/local-ip"},
    {"POST", "/api/auth"},
    {"GET", "/api/bootstrap"},
    {"POST", "/api/onboarding/complete"},
    {"GET", "/api/state"},
    {"PATCH", "/api/settings"},
    {"GET", "/api/payment-settings"},
    {"PUT", "/api/payment-settings"},
    {"POST", "/api/users"},
    {"PATCH", "/api/users/:id"},
    {"DELETE", "/api/users/:id"},
    {"POST", "/api/products"},
    {"POST", "/api/products/full"},
    {"DELETE", "/api/products/:id"},
    {"GET", "/api/products/:id/image/:version"},
    {"POST", "/api/stock/adjust"},
    {"POST", "/api/modifier-groups"},
    {"GET", "/api/data"},
    {"GET", "/api/table-data"},
    {"GET", "/api/orders/active"},
    {"POST", "/api/orders/:id/status"},
    {"POST", "/api/orders/:id/pay"},
    {"POST", "/api/orders/:id/kitchen-ticket"},
    {"POST", "/api/orders/submit"},
    {"GET", "/api/orders/pending"},
    {"POST", "/api/orders/accept/:id"},
    {"POST", "/api/orders/record"},
    {"GET", "/api/orders/list"},
    {"GET", "/api/orders/summary"},
    {"GET", "/api/orders/history"},
    {"GET", "/api/floor"},
    {"PUT", "/api/floor/areas/:id"},
    {"DELETE", "/api/floor/areas/:id"},
    {"POST", "/api/floor/images"},
    {"GET", "/api/floor/images/:id"},
    {"GET", "/api/backup/export"},
    {"POST", "/api/backup/import"},
    {"POST", "/api/reset"},
    {"POST", "/api/telegram/link"},
    {"DELETE", "/api/telegram/link"},
    {"GET", "/api/telegram/link/status"},
    {"POST", "/api/telegram/test"},
    {"POST", "/api/telegram/daily-report"},
    {"POST", "/api/broadcast"},
    {"GET", "/api/ws"},
    {"GET", "/product-images/:file"},
};

// Replaces each ":name" segment with "x1" so that a pattern becomes a target it matches. Each pass
// finds the first colon left and replaces up to the next slash. For example,
// "/api/products/:id/image/:version" becomes "/api/products/x1/image/:version" and then
// "/api/products/x1/image/x1". The loop stops because "x1" holds no colon.
std::string concrete(std::string pattern) {
  for (auto at = pattern.find(':'); at != std::string::npos; at = pattern.find(':')) {
    const auto end = pattern.find('/', at);
    // When no slash follows the parameter, the count is npos, so everything up to the end of the
    // string is replaced.
    pattern.replace(at, end == std::string::npos ? std::string::npos : end - at, "x1");
  }
  return pattern;
}

// The route of the table with this method and pattern; null when none.
const http::Route* find_route(const std::vector<http::Route>& routes, std::string_view method,
                              std::string_view pattern) {
  // Linear search that returns the first route matching both method and pattern exactly; the
  // comparison is case-sensitive.
  for (const auto& route : routes) {
    if (route.method == method && route.pattern == pattern) return &route;
  }
  return nullptr;
}

// The table holds no duplicate entries. Equal sizes plus every entry being found therefore means
// the routes are exactly the table, with nothing extra or repeated.
TEST(RouteTable, HoldsExactlyThe47Routes) {
  const auto routes = pos_routes();
  ASSERT_EQ(routes.size(), kTable.size());
  for (const auto& [method, pattern] : kTable) {
    const http::Route* route = find_route(routes, method, pattern);
    ASSERT_NE(route, nullptr) << method << " " << pattern;
    // Each route must carry a callable handler.
    EXPECT_TRUE(static_cast<bool>(route->handler)) << method << " " << pattern;
    // Only the "/api/ws" route may be marked as a websocket, and it must be.
    EXPECT_EQ(route->websocket, pattern == "/api/ws") << method << " " << pattern;
  }
  const http::Route* broadcast = find_route(routes, "POST", "/api/broadcast");
  ASSERT_NE(broadcast, nullptr);
  // Only the broadcast route's body kind is checked here; it takes any JSON value rather than a
  // typed record.
  EXPECT_EQ(broadcast->body, BodyKind::JsonValue);
}

// A body that each route with a typed body reads as its record.
const std::map<std::string, std::string> kRecordBodies = {
    {"/api/payment-settings",
     R"({"payment_enabled":false,"bank_name":"","account_holder":"","rib":"","show_on_receipt":true,"show_qr":false})"},
    {"/api/products", R"({"id":"p9","name":"Msemen","price":4,"category":"Snacks","image":""})"},
    {"/api/products/full", R"({"product":{"id":"p9","name":"Msemen","price":4,"category":"Snacks","image":""}})"},
    {"/api/stock/adjust", R"({"product_id":"p1","delta":-1,"reason":"waste"})"},
    {"/api/modifier-groups", R"({"product_id":"p1","groups":[]})"},
    {"/api/orders/:id/status", R"({"status":"ready"})"},
    {"/api/orders/:id/pay", R"({"payment_method":"cash"})"},
    {"/api/orders/submit", R"({"table_number":3,"items":[{"product_id":"p1","qty":1}]})"},
    {"/api/orders/record",
     R"({"id":"s1","datetime":"2026-12-14T10:00:00+00:00","items":[],"payment_method":"cash"})"},
    {"/api/floor/areas/:id", R"({"id":"a1","name":"Terrace","pins":[]})"},
};

// Calls each route once on a host with no session and checks its status, then repeats each GET as
// HEAD. The statuses depend on what each handler does without a session and over the test store,
// so a change to any handler's checks can move its entry in the map below.
TEST(RouteTable, EveryRouteIsServedAndGetRoutesAnswerHead) {
  TestHost host;
  for (const auto& [method, pattern] : kTable) {
    // Parameter routes are called with "x1" in place of each parameter, e.g. "/api/users/x1" for
    // "/api/users/:id".
    const std::string target = concrete(pattern);
    const auto record_body = kRecordBodies.find(pattern);
    // Non-GET routes listed in kRecordBodies get a readable record, so they reach their session or
    // store checks instead of failing on the body. Other non-GET routes get "{}", and GET routes
    // get no body. For example, POST "/api/orders/:id/pay" is sent {"payment_method":"cash"} and
    // POST "/api/reset" is sent "{}".
    const std::string body = record_body != kRecordBodies.end() && method != "GET" ? record_body->second
                             : method == "GET"                                     ? ""
                                                                                   : "{}";
    HttpCall call{method, target, {{"content-type", "application/json"}}, body};
    // Every call, GET included, carries a JSON content type.
    const auto reply = host.request(call);
    // What each route answers this call.
    const std::map<std::string, int> expected_status = {
        {"GET /api/health", 200},  {"GET /api/local-ip", 200},       {"POST /api/auth", 422},
        {"POST /api/users", 422},  {"PATCH /api/users/:id", 403},    {"DELETE /api/users/:id", 403},
        {"POST /api/broadcast", 403}, {"GET /api/ws", 400},
        // The order routes over a store without tables: the lists fail in the
        // database, the submission's product lookup fails as a line, the rest
        // want a session.
        {"GET /api/orders/active", 500}, {"GET /api/orders/pending", 500}, {"POST /api/orders/submit", 409},
        {"GET /api/orders/list", 401},   {"POST /api/orders/:id/status", 401}, {"POST /api/orders/:id/pay", 401},
        {"POST /api/orders/:id/kitchen-ticket", 401}, {"POST /api/orders/accept/:id", 401},
        {"POST /api/orders/record", 401}, {"GET /api/orders/summary", 401}, {"GET /api/orders/history", 401},
        {"POST /api/telegram/link", 401}, {"DELETE /api/telegram/link", 401},
        {"GET /api/telegram/link/status", 401}, {"POST /api/telegram/test", 401},
        {"POST /api/telegram/daily-report", 401},
        // Back office, without a session and over a store without tables.
        {"GET /api/bootstrap", 500}, {"POST /api/onboarding/complete", 500}, {"GET /api/state", 401},
        {"PATCH /api/settings", 401}, {"GET /api/payment-settings", 401}, {"PUT /api/payment-settings", 403},
        {"POST /api/products", 403}, {"POST /api/products/full", 403}, {"DELETE /api/products/:id", 403},
        {"GET /api/products/:id/image/:version", 500},
        {"POST /api/stock/adjust", 401}, {"POST /api/modifier-groups", 403}, {"GET /api/data", 500},
        {"GET /api/table-data", 500}, {"GET /api/floor", 401}, {"PUT /api/floor/areas/:id", 403},
        {"DELETE /api/floor/areas/:id", 403}, {"POST /api/floor/images", 403}, {"GET /api/floor/images/:id", 401},
        {"GET /api/backup/export", 403}, {"POST /api/backup/import", 403}, {"POST /api/reset", 403},
        {"GET /product-images/:file", 404},
    };
    // The key is the method, a space and the pattern, not the concrete target. A table entry with
    // no expected status stops the test at the assertion below.
    const auto found = expected_status.find(method + " " + pattern);
    ASSERT_NE(found, expected_status.end()) << method << " " << pattern;
    const int expected = found->second;
    EXPECT_EQ(reply.status, expected) << method << " " << target;

    // HEAD is sent without headers or body. It must give the same status and content type as GET,
    // a content-length equal to the GET reply's body size, and an empty body.
    if (method == "GET") {
      const auto head = host.request(HttpCall{"HEAD", target, {}, {}});
      EXPECT_EQ(head.status, expected) << "HEAD " << target;
      EXPECT_EQ(head.header("content-type"), reply.header("content-type")) << target;
      EXPECT_EQ(head.header("content-length"), std::to_string(reply.body.size())) << target;
      EXPECT_TRUE(head.body.empty());
    }
  }
}

// None of these calls carries a session, so the first four refusals show that the body is read
// before access is tested. A non-JSON type gives 415, a missing field gives 422 naming its path
// (pins[0] for a nested one), and broken syntax gives 400. The exact text of each refusal is
// compared.
TEST(RouteTable, RoutesWithTypedBodiesRefuseUnreadableBodiesBeforeAnythingElse) {
  TestHost host;
  struct Case {
    std::string method, target, content_type, body;
    int status;
    std::string text;
  };
  // The last two routes take no typed body, so their bodies are not read before the session test
  // and they answer 403.
  const Case cases[] = {
      {"POST", "/api/orders/submit", "text/plain", R"({"table_number":1,"items":[]})", 415,
       "Expected request with `Content-Type: application/json`"},
      {"POST", "/api/orders/submit", "application/json", R"({"items":[]})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `table_number` at line 1 column 12"},
      {"PUT", "/api/floor/areas/a1", "application/json", R"({"id":"a1","name":"T","pins":[{}]})", 422,
       "Failed to deserialize the JSON body into the target type: pins[0]: missing field `id` at line 1 column 32"},
      {"PATCH", "/api/settings", "application/json", "{\"a\":", 400,
       "Failed to parse the request body as JSON: a: EOF while parsing a value at line 1 column 5"},
      // Only an administrator may send the import a body.
      {"POST", "/api/backup/import", "application/json", "[1,2]", 403, R"({"error":"Admin required"})"},
      {"POST", "/api/floor/images", "image/jpeg", "\xff\xd8", 403, R"({"error":"Admin required"})"},
  };
  for (const auto& c : cases) {
    const auto reply = host.request(HttpCall{c.method, c.target, {{"content-type", c.content_type}}, c.body});
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(reply.body, c.text) << c.method << " " << c.target;
  }
}

// A path that exists under other methods answers 405 with an empty body. The Allow header lists
// that path's methods, with HEAD added after GET.
TEST(RouteTable, AKnownPathWithAnotherMethodIs405WithAllow) {
  TestHost host;
  struct Case {
    std::string method, target, allow;
  };
  // Method names are matched case-sensitively, so "get" is refused like any other unknown method.
  const Case cases[] = {
      {"POST", "/api/health", "GET,HEAD"},
      {"DELETE", "/api/payment-settings", "GET,HEAD,PUT"},
      {"GET", "/api/users/u1", "PATCH,DELETE"},
      {"GET", "/api/telegram/link", "POST,DELETE"},
      // A literal segment wins over a parameter: no product "full" can be deleted.
      {"DELETE", "/api/products/full", "POST"},
      {"POST", "/api/ws", "GET,HEAD"},
      {"get", "/api/health", "GET,HEAD"},
  };
  // Calls are sent with no headers and no body.
  for (const auto& c : cases) {
    const auto reply = host.request(HttpCall{c.method, c.target, {}, {}});
    EXPECT_EQ(reply.status, 405) << c.method << " " << c.target;
    EXPECT_EQ(reply.header("allow"), c.allow) << c.method << " " << c.target;
    EXPECT_TRUE(reply.body.empty());
  }
  // A DELETE on an ordinary id does reach the product-delete route and is refused there for lack
  // of an administrator. This shows that the 405 for "full" comes from the literal segment winning
  // the match.
  EXPECT_EQ(host.request(HttpCall{"DELETE", "/api/products/p1", {}, {}}).status, 403);
}

// Matching is exact. A trailing slash, another letter case, a path prefix or an unknown page all
// get the same uncached HTML page with status 404.
TEST(RouteTable, UnknownPathsGetTheEntryPageWith404) {
  TestHost host;
  // The loop variable is a std::string copied from each string literal.
  for (const std::string target : {"/api/unknown", "/api/health/", "/API/health", "/api", "/kitchen/screen"}) {
    const auto reply = host.get(target);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8") << target;
    EXPECT_EQ(reply.header("cache-control"), "no-store") << target;
    EXPECT_EQ(reply.body, "<!doctype html><title>Velmor POS</title>") << target;
  }
  // A parameter never takes an empty segment: this is the file service.
  const auto empty_param = host.request(HttpCall{"PATCH", "/api/users/", {}, {}});
  // Because "/api/users/" does not match ":id", it falls to the file service. That service allows
  // only GET and HEAD, so PATCH gets 405 with that Allow list.
  EXPECT_EQ(empty_param.status, 405);
  EXPECT_EQ(empty_param.header("allow"), "GET,HEAD");
}

// Matching uses the path alone. A query that even holds another route's path is dropped first, so
// "/api/state" answers its own 401 and an unknown path still answers 404.
TEST(RouteTable, TheQueryIsIgnored) {
  TestHost host;
  EXPECT_EQ(host.get("/api/state?x=1&y=/api/health").status, 401);
  EXPECT_EQ(host.get("/api/unknown?x=1").status, 404);
}

}  // namespace
}  // namespace brasvel::app
