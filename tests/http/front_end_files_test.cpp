/*
 * Tests how a dist folder on disk is served. content_type_for maps a file name to its content type
 * by extension. resolve_front_end_path turns a request path into a File, a Redirect or Nothing,
 * and never resolves outside the folder. serve_index_html reads the entry page afresh on each call
 * as a 404 answer. Tests through TestHost show the host combines these: files with their cache
 * rules, HEAD, 405 for other methods, and the entry page for any path that names nothing.
 */
#include "http/front_end_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "support/test_host.h"

namespace brasvel::http {
namespace {

namespace fs = std::filesystem;
using testing::HttpCall;
using testing::TestHost;

// Parent folders are made first so nested paths can be written. The temporary stream writes the
// bytes unchanged and closes at the end of the statement.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The extension is matched without regard to case, and only the last one counts, so "a.js.map" is
// JSON. No extension, or an unknown one, gives application/octet-stream.
TEST(ContentType, FollowsTheExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.html", "text/html; charset=utf-8"},
      {"a.HTML", "text/html; charset=utf-8"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.mjs", "text/javascript; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.json", "application/json"},
      {"a.js.map", "application/json"},
      {"a.svg", "image/svg+xml"},
      {"a.png", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},
      {"favicon.ico", "image/x-icon"},
      {"a.woff", "font/woff"},
      {"a.woff2", "font/woff2"},
      {"a.ttf", "font/ttf"},
      {"robots.txt", "text/plain; charset=utf-8"},
      {"manifest.webmanifest", "application/manifest+json"},
      {"a.wasm", "application/wasm"},
      {"a.bin", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

// The folder holds an entry page, an asset, a subfolder with its own index, an empty folder and a
// folder named with a space and non-ASCII bytes. Two symbolic links lead to the sibling folder
// outside, and one stays inside.
class FrontEndFolder : public ::testing::Test {
 protected:
  FrontEndFolder() {
    write_file(dist / "index.html", "<html>entry</html>");
    write_file(dist / "assets" / "app.js", "console.log(1)");
    write_file(dist / "kitchen" / "index.html", "<html>kitchen</html>");
    fs::create_directories(dist / "empty");
    write_file(dist / "caf\xc3\xa9 menu" / "index.html", "menu");
    write_file(outside / "secret.txt", "secret");
    fs::create_symlink(outside / "secret.txt", dist / "leak.txt");
    fs::create_directory_symlink(outside, dist / "leakdir");
    // This link's target is inside dist, so it should still resolve as a file.
    fs::create_symlink(dist / "assets" / "app.js", dist / "alias.js");
  }

  FrontEndTarget resolve(std::string_view path) const { return resolve_front_end_path(dist, path); }

  // temp is declared before dist and outside, and members initialise in declaration order. That
  // lets both paths be built from it.
  testing::TempDir temp;
  fs::path dist = temp / "dist";
  fs::path outside = temp / "outside";
};

// Files are compared with fs::canonical, so results are real paths. Doubled "/" and "." segments
// collapse, and a link that stays inside is followed.
TEST_F(FrontEndFolder, NamesFilesFoldersAndRedirects) {
  auto t = resolve("/assets/app.js");
  ASSERT_EQ(t.kind, FrontEndTarget::Kind::File);
  EXPECT_EQ(t.file, fs::canonical(dist / "assets" / "app.js"));
  EXPECT_EQ(resolve("/").file, fs::canonical(dist / "index.html"));
  EXPECT_EQ(resolve("/kitchen/").file, fs::canonical(dist / "kitchen" / "index.html"));
  EXPECT_EQ(resolve("//assets//./app.js").file, fs::canonical(dist / "assets" / "app.js"));
  EXPECT_EQ(resolve("/alias.js").kind, FrontEndTarget::Kind::File);  // a link that stays inside

  // A folder named without a trailing "/" redirects to its "/" form, keeping the percent escapes
  // as sent. "//kitchen" must not become "//kitchen/", which a browser would read as another host.
  t = resolve("/kitchen");
  ASSERT_EQ(t.kind, FrontEndTarget::Kind::Redirect);
  EXPECT_EQ(t.location, "/kitchen/");
  EXPECT_EQ(resolve("/caf%C3%A9%20menu").location, "/caf%C3%A9%20menu/");
  EXPECT_EQ(resolve("//kitchen").location, "/kitchen/");  // never a "//host" location
  EXPECT_EQ(resolve("/.").location, "/");

  // A folder with no index.html gives Nothing. So do a "/" after a file, a missing file and an
  // empty path.
  EXPECT_EQ(resolve("/empty/").kind, FrontEndTarget::Kind::Nothing);  // folder without index.html
  EXPECT_EQ(resolve("/assets/app.js/").kind, FrontEndTarget::Kind::Nothing);
  EXPECT_EQ(resolve("/missing.js").kind, FrontEndTarget::Kind::Nothing);
  EXPECT_EQ(resolve("").kind, FrontEndTarget::Kind::Nothing);
}

// Each attempt gives Nothing. This covers ".." even when the result stays inside, ".." written as
// escapes, escaped slashes and backslashes, raw backslashes and an escaped NUL. It also covers
// links leading out of the folder and an escape that is not valid UTF-8.
TEST_F(FrontEndFolder, PathsThatTryToLeaveNameNothing) {
  const std::string attempts[] = {
      "/../outside/secret.txt",
      "/assets/../../outside/secret.txt",
      "/assets/../index.html",  // even when it would stay inside
      "/%2e%2e/outside/secret.txt",
      "/%2E%2E/outside/secret.txt",
      "/..%2Foutside%2Fsecret.txt",
      "/..%2foutside/secret.txt",
      "/assets%2Fapp.js",
      "/..%5Coutside%5Csecret.txt",
      "/assets%5capp.js",
      "/..\\outside\\secret.txt",
      "/assets\\app.js",
      "/index.html%00",
      "/index.html%00.png",
      "/leak.txt",
      "/leakdir/secret.txt",
      "/leakdir/",
      "/leakdir",
      "/%FF.js",
  };
  for (const auto& path : attempts) EXPECT_EQ(resolve(path).kind, FrontEndTarget::Kind::Nothing) << path;
}

// The status is 404 because this reply stands in for paths that name nothing. The file is read on
// every call, so a rewrite shows at once. A missing file still gives an HTML content type, with an
// empty body.
TEST_F(FrontEndFolder, TheEntryPageIsReadAnewAndMayBeMissing) {
  auto reply = serve_index_html(dist / "index.html");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.headers.get("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.body, "<html>entry</html>");
  write_file(dist / "index.html", "<html>new</html>");
  EXPECT_EQ(serve_index_html(dist / "index.html").body, "<html>new</html>");
  fs::remove(dist / "index.html");
  reply = serve_index_html(dist / "index.html");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.headers.get("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.body, "");
}

TEST(FrontEndService, ServesFilesFromTheHost) {
  TestHost host;
  write_file(host.dist_dir() / "assets" / "app.css", "body{}");
  // Several reads long, with bytes that differ from read to read.
  std::string big(300 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  write_file(host.dist_dir() / "assets" / "big.wasm", big);
  write_file(host.dist_dir() / "kitchen" / "index.html", "<html>kitchen</html>");

  auto reply = host.get("/assets/app.css");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "text/css; charset=utf-8");
  // Files other than HTML get no cache rule, while HTML below gets no-store.
  EXPECT_EQ(reply.header("cache-control"), std::nullopt);
  EXPECT_EQ(reply.body, "body{}");

  reply = host.get("/assets/big.wasm");
  EXPECT_EQ(reply.header("content-type"), "application/wasm");
  EXPECT_EQ(reply.body, big);

  reply = host.request(HttpCall{"HEAD", "/assets/big.wasm", {}, {}});
  EXPECT_EQ(reply.status, 200);
  // HEAD reports the full length but sends no body.
  EXPECT_EQ(reply.header("content-length"), std::to_string(big.size()));
  EXPECT_TRUE(reply.body.empty());

  // No index.html is written here, so this body is the entry page TestHost provides itself.
  reply = host.get("/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.header("cache-control"), "no-store");
  EXPECT_EQ(reply.body, "<!doctype html><title>Velmor POS</title>");

  // The query is dropped from the redirect, and the status is 307.
  reply = host.get("/kitchen?table=4");
  EXPECT_EQ(reply.status, 307);
  EXPECT_EQ(reply.header("location"), "/kitchen/");
  EXPECT_EQ(host.get("/kitchen/").body, "<html>kitchen</html>");
}

// Every other method gets 405 with an Allow header and an empty body, for existing and missing
// paths alike.
TEST(FrontEndService, OnlyGetAndHeadAreServed) {
  TestHost host;
  for (const std::string method : {"PUT", "POST", "DELETE", "PATCH"}) {
    for (const std::string target : {"/index.html", "/nothing/here"}) {
      const auto reply = host.request(HttpCall{method, target, {}, {}});
      EXPECT_EQ(reply.status, 405) << method << " " << target;
      EXPECT_EQ(reply.header("allow"), "GET,HEAD");
      EXPECT_TRUE(reply.body.empty());
    }
  }
}

// A second file sits beside dist. Paths that resolve to Nothing still get the entry page with 404,
// never either outside file.
TEST(FrontEndService, TraversalThroughTheHostGetsTheEntryPage) {
  TestHost host;
  testing::TempDir outside;
  write_file(outside / "secret.txt", "secret");
  fs::create_symlink(outside / "secret.txt", host.dist_dir() / "leak.txt");
  write_file(host.dist_dir().parent_path() / "test-secret.txt", "secret");

  for (const std::string target : {"/../test-secret.txt", "/%2e%2e/test-secret.txt", "/..%2Ftest-secret.txt",
                                   "/..%5Ctest-secret.txt", "/..\\test-secret.txt", "/index.html%00", "/leak.txt"}) {
    const auto reply = host.get(target);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.body, "<!doctype html><title>Velmor POS</title>") << target;
  }
}

// Without an entry page, the fallback is an empty 404 that keeps the HTML type and no-store.
TEST(FrontEndService, AMissingEntryPageGivesAnEmpty404) {
  TestHost host;
  fs::remove(host.index_html());
  const auto reply = host.get("/tables/4");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.header("cache-control"), "no-store");
  EXPECT_EQ(reply.body, "");
}

}  // namespace
}  // namespace brasvel::http
