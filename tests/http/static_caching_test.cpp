// How browsers keep the front end's files: hashed names for a year, other
// files revalidated (304 while unchanged, 200 after a rebuild), HTML never;
// and the gzip form the build writes beside text files.
#include "http/static_caching.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "common/gzip.h"
#include "support/gzip_decompress.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace brasvel::http {
namespace {

namespace fs = std::filesystem;
using testing::HttpCall;
using testing::HttpReply;
using testing::TestHost;

// Creates the missing folders, then writes in binary mode, so gzip bytes reach disk unchanged and
// an existing file is replaced.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Moves a file's modification time by `seconds` from now.
void touch(const fs::path& path, int seconds) {
  // The tests use this to place a file clearly after (+5 s) or before (−60 s) another.
  fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// Every name accepted here sits directly in /assets with name-hash.extension and an
// eight-character hash of letters, digits, "_" or "-". A seven-character hash, a subfolder, an
// empty name, a dot or "%" in the hash, and a missing extension are all refused. The leading slash
// is optional.
TEST(StaticCaching, HashedNamesAreTheBuildsOutputsInTheAssetsFolder) {
  for (const std::string_view path :
       {"/assets/index-CCditwgm.js", "assets/index--2zPuNjb.js", "/assets/Users-eTn26-Yx.js",
        "/assets/index-FCk_UQzD.css", "/assets/gabarito-latin-wght-normal-ZpvQqcqY.woff2"}) {
    EXPECT_TRUE(is_hashed_asset(path)) << path;
  }
  for (const std::string_view path :
       {"/assets/app.js", "/assets/index-abc1234.js", "/favicon.svg", "/index.html", "/index-CCditwgm.js",
        "/assets/sub/index-CCditwgm.js", "/assets/-CCditwgm.js", "/assets/index-CCdi.wgm.js",
        "/assets/index-CCditwgm", "/product-images/coke-CCditwgm.webp", "/assets/index-CCdit%gm.js"}) {
    EXPECT_FALSE(is_hashed_asset(path)) << path;
  }
}

// 784111777 seconds after the epoch formats as the date shown, and the date parses back to it.
// Only that one form parses: the older forms, a UTC zone, an unknown month, day 36, an unpadded
// hour and empty text all fail.
TEST(StaticCaching, HttpDatesReadBackAndOtherFormsAreRefused) {
  EXPECT_EQ(http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_EQ(parse_http_date(http_date(1'800'000'000)), 1'800'000'000);
  for (const std::string_view text : {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                                      "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 06 Noe 1994 08:49:37 GMT",
                                      "Sun, 36 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 8:49:37 GMT", ""}) {
    EXPECT_FALSE(parse_http_date(text)) << text;
  }
}

// Before each test the fixture writes one hashed script and one unhashed icon into the host's dist
// folder.
class FileCachingTest : public ::testing::Test {
 protected:
  FileCachingTest() {
    write_file(host.dist_dir() / "assets" / "index-AbCd_123.js", script);
    write_file(host.dist_dir() / "favicon.svg", icon);
  }

  HttpReply get(const std::string& target, testing::HeaderList headers = {}) { return host.get(target, headers); }

  TestHost host;
  const std::string script = "export const a = 1;" + std::string(2000, ' ') + "//";
  const std::string icon = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
};

// 31,536,000 seconds is 365 × 86,400, one year. The icon gets no Cache-Control header at all and
// depends on its ETag and Last-Modified.
TEST_F(FileCachingTest, AHashedNameIsKeptForAYearWithoutAsking) {
  const auto reply = get("/assets/index-AbCd_123.js");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("cache-control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(reply.body, script);
  // HTML is never stored; a file with another name is revalidated.
  EXPECT_EQ(get("/").header("cache-control"), "no-store");
  EXPECT_FALSE(get("/").header("etag"));
  EXPECT_FALSE(get("/favicon.svg").header("cache-control"));
}

TEST_F(FileCachingTest, AnUnchangedFileIsAnswered304AndARebuiltOne200) {
  const auto first = get("/favicon.svg");
  ASSERT_EQ(first.status, 200);
  const auto etag = first.header("etag");
  const auto modified = first.header("last-modified");
  ASSERT_TRUE(etag && modified);
  EXPECT_TRUE(etag->starts_with("W/\""));

  // Each header form counts as unchanged: the exact tag, a list containing it, the strong form of
  // the weak tag, "*", and the same Last-Modified date. Each gets a 304 with no body, the same tag
  // and no Content-Length.
  for (const testing::HeaderList& holds :
       {testing::HeaderList{{"If-None-Match", *etag}}, testing::HeaderList{{"If-None-Match", "\"x\", " + *etag}},
        testing::HeaderList{{"If-None-Match", etag->substr(2)}}, testing::HeaderList{{"If-None-Match", "*"}},
        testing::HeaderList{{"If-Modified-Since", *modified}}}) {
    const auto again = get("/favicon.svg", holds);
    EXPECT_EQ(again.status, 304) << holds[0].second;
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(again.header("etag"), etag);
    EXPECT_FALSE(again.header("content-length"));
  }
  // Another version named, or an older date: the file.
  EXPECT_EQ(get("/favicon.svg", {{"If-None-Match", "W/\"1-1\""}}).status, 200);
  EXPECT_EQ(get("/favicon.svg", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}).status, 200);
  // If-None-Match decides when both are sent.
  EXPECT_EQ(get("/favicon.svg", {{"If-None-Match", "W/\"1-1\""}, {"If-Modified-Since", *modified}}).status, 200);

  // A rebuild writes the file anew.
  write_file(host.dist_dir() / "favicon.svg", icon + "<!-- 2 -->");
  // The rewritten icon's time moves 5 s later. The old tag no longer matches, and the new tag
  // returned then gets a 304 of its own.
  touch(host.dist_dir() / "favicon.svg", 5);
  const auto rebuilt = get("/favicon.svg", {{"If-None-Match", *etag}});
  EXPECT_EQ(rebuilt.status, 200);
  EXPECT_EQ(rebuilt.body, icon + "<!-- 2 -->");
  EXPECT_NE(rebuilt.header("etag"), etag);
  EXPECT_EQ(get("/favicon.svg", {{"If-None-Match", *rebuilt.header("etag")}}).status, 304);
}

TEST_F(FileCachingTest, TheGzipFormBesideATextFileGoesToRequestsThatTakeIt) {
  // The .gz file written beside the script is what gets served when the request accepts gzip. Its
  // Content-Type is still the script's own.
  const std::string packed = *gzip_compress(script, 9);
  write_file(host.dist_dir() / "assets" / "index-AbCd_123.js.gz", packed);

  const auto gzip = get("/assets/index-AbCd_123.js", {{"Accept-Encoding", "gzip, deflate"}});
  EXPECT_EQ(gzip.status, 200);
  EXPECT_EQ(gzip.header("content-encoding"), "gzip");
  EXPECT_EQ(gzip.header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(gzip.header("vary"), "accept-encoding, origin");
  EXPECT_EQ(gzip.body, packed);

  // For HEAD, Content-Length is the compressed size, the same as the body a GET with gzip would
  // get.
  const auto head = host.request(HttpCall{"HEAD", "/assets/index-AbCd_123.js", {{"Accept-Encoding", "gzip"}}, {}});
  EXPECT_EQ(head.header("content-length"), std::to_string(packed.size()));

  const auto plain = get("/assets/index-AbCd_123.js");
  EXPECT_FALSE(plain.header("content-encoding"));
  // The plain answer also varies on accept-encoding, so a shared cache keeps both forms apart.
  EXPECT_EQ(plain.header("vary"), "accept-encoding, origin");
  EXPECT_EQ(plain.body, script);

  // A gzip form older than its file is stale: the file goes out as it is.
  touch(host.dist_dir() / "assets" / "index-AbCd_123.js.gz", -60);
  const auto stale = get("/assets/index-AbCd_123.js", {{"Accept-Encoding", "gzip"}});
  EXPECT_FALSE(stale.header("content-encoding"));
  EXPECT_EQ(stale.body, script);
}

TEST_F(FileCachingTest, AGzipFormOutsideTheFolderIsNotFollowed) {
  testing::TempDir outside;
  write_file(outside / "other.gz", *gzip_compress("alert(1)"));
  // The target outside is made newer than the script, so the fallback to the plain file can only
  // come from its place outside the dist folder.
  touch(outside / "other.gz", 60);
  fs::create_symlink(outside / "other.gz", host.dist_dir() / "assets" / "index-AbCd_123.js.gz");
  const auto reply = get("/assets/index-AbCd_123.js", {{"Accept-Encoding", "gzip"}});
  EXPECT_FALSE(reply.header("content-encoding"));
  EXPECT_EQ(reply.body, script);
}

// /kitchen has no file of its own, so the entry page is served under a 404 status. It still comes
// in its gzip form and with no-store; without Accept-Encoding the plain page is sent, and "/"
// takes the gzip form as well.
TEST_F(FileCachingTest, TheEntryPageForAScreensPathComesInItsGzipForm) {
  const std::string page = "<!doctype html><title>Velmor POS</title>";
  write_file(host.dist_dir() / "index.html.gz", *gzip_compress(page, 9));
  const auto reply = get("/kitchen", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.header("content-encoding"), "gzip");
  EXPECT_EQ(reply.header("cache-control"), "no-store");
  EXPECT_EQ(gzip_decompress(reply.body), page);
  EXPECT_EQ(get("/kitchen").body, page);
  EXPECT_EQ(gzip_decompress(get("/", {{"Accept-Encoding", "gzip"}}).body), page);
}

}  // namespace
}  // namespace brasvel::http
