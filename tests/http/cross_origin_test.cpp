/*
 * Tests the cross-origin rules at two levels. First, is_allowed_origin is checked against the
 * request's Host, and no_store_html against a reply's content type, each through a table of cases.
 * Then a TestHost serves real requests to show what the HTTP layer does with them. An allowed
 * origin is echoed back and a rejected one gets no access-control header at all. Every reply
 * varies on origin, and the layer itself answers any OPTIONS request, whatever the path.
 */
#include "http/cross_origin.h"

#include <gtest/gtest.h>

#include "http/desktop_origin.h"
#include "http/no_store_html.h"
#include "http/origin_policy.h"
#include "support/test_host.h"

namespace brasvel::http {

using server::Response;

namespace {

using testing::HttpCall;
using testing::TestHost;

// An origin passes if it is the request's own host over plain http, compared without regard to
// case but with an exact port. Loopback names pass over http with no port or a valid one.
// kDesktopOrigin also passes. An empty port, a port above 65535, a longer host name, userinfo
// before "@", https and the literal "null" all fail.
TEST(OriginPolicy, AllowsOwnLoopbackAndDesktopOrigins) {
  struct Case {
    std::string origin;
    // nullopt stands for a request with no Host header, so only loopback and desktop origins can
    // pass.
    std::optional<std::string> host;
    bool allowed;
  };
  const Case cases[] = {
      {"http://192.168.1.20:7470", "192.168.1.20:7470", true},
      {"http://pos.local:7470", "POS.local:7470", true},
      {"http://192.168.1.20:7470", "192.168.1.20:7471", false},
      {"http://192.168.1.20", "192.168.1.20:7470", false},
      {"https://192.168.1.20:7470", "192.168.1.20:7470", false},
      {"http://", "", false},
      {"http://x", std::nullopt, false},
      {"http://127.0.0.1", std::nullopt, true},
      {"http://127.0.0.1:5173", std::nullopt, true},
      {"http://localhost", std::nullopt, true},
      {"http://localhost:1420", std::nullopt, true},
      {"http://localhost:", std::nullopt, false},
      {"http://localhost:123456", std::nullopt, false},
      {"http://localhost.evil.com", std::nullopt, false},
      {"http://127.0.0.1.evil.com", std::nullopt, false},
      {"http://localhost:80@evil.com", std::nullopt, false},
      {"https://localhost", std::nullopt, false},
      {std::string(kDesktopOrigin), std::nullopt, true},
      {"brasvel://localhost:1", std::nullopt, false},
      {"https://evil.example", "192.168.1.20:7470", false},
      {"null", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_allowed_origin(c.origin, c.host), c.allowed) << c.origin << " host " << c.host.value_or("-");
  }
}

TEST(NoStoreHtml, MarksOnlyHtmlAnswers) {
  struct Case {
    std::optional<std::string> type;
    bool marked;
  };
  const Case cases[] = {
      {"text/html", true},          {"text/html; charset=utf-8", true},
      {"text/htmlx", true},  // a prefix test
      {"Text/HTML", false},         {" text/html", false},
      {"text/plain", false},        {"application/json", false},
      {"text/html\xc3\xa9", false}, {std::nullopt, false},
  };
  for (const auto& c : cases) {
    Response response;
    if (c.type) response.headers.add("content-type", *c.type);
    // A cache rule is set beforehand so each case shows whether it was replaced or left alone.
    response.headers.add("cache-control", "max-age=60");
    no_store_html(response);
    EXPECT_EQ(response.headers.get("cache-control"), c.marked ? "no-store" : "max-age=60") << c.type.value_or("(none)");
  }
}

// Three targets are tried for each origin: a known API route, an unknown one and the front-end
// root. This shows the rules cover every path, not just routed ones.
TEST(CrossOrigin, AllowedOriginsAreReflectedOthersGetNothing) {
  TestHost host;
  // TestHost picks its own port, so its origin has to be built from host.port().
  const std::string own = "http://127.0.0.1:" + std::to_string(host.port());
  const std::pair<std::string, bool> origins[] = {
      {own, true},
      {"http://localhost:5173", true},
      {std::string(kDesktopOrigin), true},
      {"http://evil.example", false},
      {"http://192.168.1.99:7470", false},
  };
  for (const auto& [origin, allowed] : origins) {
    for (const std::string target : {"/api/state", "/api/unknown", "/"}) {
      const auto reply = host.get(target, {{"origin", origin}});
      // The vary header comes even when the origin is refused, so a cache never reuses one
      // origin's answer for another.
      EXPECT_EQ(reply.header("vary"), "origin");
      if (allowed) {
        EXPECT_EQ(reply.header("access-control-allow-origin"), origin) << target;
        EXPECT_EQ(reply.header("access-control-expose-headers"), "*") << target;
      } else {
        for (const auto& [name, value] : reply.headers.fields()) {
          EXPECT_FALSE(name.starts_with("access-control-")) << origin << " " << name;
        }
      }
    }
  }
  // The host's own origin, as a LAN device sees it.
  const auto lan = host.get("/api/state", {{"host", "192.168.1.20:7470"}, {"origin", "http://192.168.1.20:7470"}});
  EXPECT_EQ(lan.header("access-control-allow-origin"), "http://192.168.1.20:7470");
  // Same Host, but the origin is a different LAN address, so it is refused.
  const auto other = host.get("/api/state", {{"host", "192.168.1.20:7470"}, {"origin", "http://192.168.1.21:7470"}});
  EXPECT_EQ(other.header("access-control-allow-origin"), std::nullopt);

  const auto no_origin = host.get("/api/state");
  EXPECT_EQ(no_origin.header("access-control-allow-origin"), std::nullopt);
}

// The answer lists fixed methods and headers, whatever was asked for. Here x-area-id is listed
// though not requested. It sends neither credentials nor max-age.
TEST(CrossOrigin, EveryOptionsRequestIsAnsweredByTheLayer) {
  TestHost host;
  const auto preflight = host.request(HttpCall{"OPTIONS",
                                               "/api/orders/submit",
                                               {{"origin", "http://localhost:5173"},
                                                {"access-control-request-method", "POST"},
                                                {"access-control-request-headers", "authorization,content-type"}},
                                               {}});
  EXPECT_EQ(preflight.status, 200);
  EXPECT_TRUE(preflight.body.empty());
  EXPECT_EQ(preflight.header("access-control-allow-origin"), "http://localhost:5173");
  EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
  EXPECT_EQ(preflight.header("access-control-allow-headers"), "authorization, content-type, x-area-id");
  EXPECT_EQ(preflight.header("access-control-allow-credentials"), std::nullopt);
  EXPECT_EQ(preflight.header("access-control-max-age"), std::nullopt);
  EXPECT_EQ(preflight.header("vary"), "origin");

  // A refused origin still gets 200, just with no access-control headers.
  const auto foreign =
      host.request(HttpCall{"OPTIONS",
                            "/api/orders/submit",
                            {{"origin", "http://evil.example"}, {"access-control-request-method", "POST"}},
                            {}});
  EXPECT_EQ(foreign.status, 200);
  EXPECT_EQ(foreign.header("access-control-allow-origin"), std::nullopt);
  EXPECT_EQ(foreign.header("access-control-allow-methods"), std::nullopt);

  // Also for paths without a route and without any origin.
  for (const std::string target : {"/nothing", "/index.html", "*"}) {
    // Even "*" and paths with no route get an empty 200.
    const auto reply = host.request(HttpCall{"OPTIONS", target, {}, {}});
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_TRUE(reply.body.empty());
  }
}

}  // namespace
}  // namespace brasvel::http
