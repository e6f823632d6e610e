// The window's answers on its own origin, over the small set that this test
// program embeds (tests/http/embedded_fixture).
#include "app/desktop_scheme.h"

#include <gtest/gtest.h>

#include <string>

namespace brasvel::app {
namespace {

// Every case runs against the one set embedded in this test program, and desktop_scheme_answer
// gets the whole URI, with scheme and host included.
server::Response answer(std::string_view uri) { return desktop_scheme_answer(http::embedded_front_end(), uri); }

// An absent header reads as "(none)", so a missing header and an empty value compare differently.
std::string header(const server::Response& response, std::string_view name) {
  return std::string(response.headers.get(name).value_or("(none)"));
}

TEST(DesktopScheme, TheOriginsRootAndClientRoutesGiveTheEntryPageUnderThePolicy) {
  const auto root = answer("brasvel://localhost/");
  EXPECT_EQ(root.status, 200);
  EXPECT_NE(root.body.find("<html"), std::string::npos);
  EXPECT_EQ(header(root, "content-type"), "text/html; charset=utf-8");
  const std::string policy = header(root, "content-security-policy");
  // rfind from position 0 acts as a starts-with check, so the policy must begin with default-src
  // 'self'.
  EXPECT_EQ(policy.rfind("default-src 'self'; ", 0), 0u) << policy;
  // The script list must allow at least one script by its sha256 hash.
  EXPECT_NE(policy.find("; script-src 'self' 'sha256-"), std::string::npos) << policy;

  // The bare origin without a slash, the entry page's own file name, client routes and query
  // strings all get the same body and policy as the root.
  for (const char* uri : {"brasvel://localhost", "brasvel://localhost/index.html", "brasvel://localhost/floor",
                          "brasvel://localhost/t/7?x=1", "brasvel://localhost?x"}) {
    const auto page = answer(uri);
    EXPECT_EQ(page.status, 200) << uri;
    EXPECT_EQ(page.body, root.body) << uri;
    EXPECT_EQ(header(page, "content-security-policy"), policy) << uri;
  }
}

TEST(DesktopScheme, ScriptsAndPicturesHaveTheirTypeAndNoPolicy) {
  struct Case {
    const char* uri;
    const char* type;
  };
  for (const Case& c : {Case{"brasvel://localhost/assets/index-AAAA1111.js", "text/javascript; charset=utf-8"},
                        Case{"brasvel://localhost/assets/index-DDDD4444.css", "text/css; charset=utf-8"},
                        Case{"brasvel://localhost/product-images/Croissa.webp", "image/webp"},
                        Case{"brasvel://localhost/favicon.svg", "image/svg+xml"}}) {
    const auto file = answer(c.uri);
    EXPECT_EQ(file.status, 200) << c.uri;
    EXPECT_FALSE(file.body.empty()) << c.uri;
    EXPECT_EQ(header(file, "content-type"), c.type) << c.uri;
    // Only the entry page carries the security policy, so every other file answers without one.
    EXPECT_EQ(header(file, "content-security-policy"), "(none)") << c.uri;
  }
}

TEST(DesktopScheme, OtherOriginsGetNothing) {
  // The cases are another host, a host that only starts with localhost, an explicit port, another
  // scheme and an empty authority. Each one fails the origin check and gets a 404.
  for (const char* uri : {"brasvel://other/", "brasvel://localhost.evil/", "brasvel://localhost:81/",
                          "http://localhost/", "brasvel://"}) {
    EXPECT_FALSE(on_desktop_origin(uri)) << uri;
    EXPECT_EQ(answer(uri).status, 404) << uri;
  }
  // The origin matches both with and without a path.
  EXPECT_TRUE(on_desktop_origin("brasvel://localhost"));
  EXPECT_TRUE(on_desktop_origin("brasvel://localhost/floor"));
}

}  // namespace
}  // namespace brasvel::app
