// The host serving the front end built into the program, as it does when no
// dist folder is found: the set of tests/http/embedded_fixture over HTTP.
#include "http/embedded_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/gzip_decompress.h"
#include "support/test_host.h"

namespace brasvel::http {
namespace {

std::string read_fixture(std::string_view path) {
  std::ifstream in(std::filesystem::path(BRASVEL_FRONT_END_FIXTURE) / path.substr(1), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

testing::TestHostOptions built_in() {
  testing::TestHostOptions options;
  options.built_in_front_end = &embedded_front_end();
  return options;
}

TEST(EmbeddedFiles, TheWindowAnswersAPathThatNamesNothingWithTheEntryPage) {
  const auto entry = embedded_answer(embedded_front_end(), "/", 200);
  EXPECT_EQ(entry.status, 200);
  const auto route = embedded_answer(embedded_front_end(), "/floor", 200);
  EXPECT_EQ(route.status, 200);
  EXPECT_EQ(route.body, entry.body);
  EXPECT_EQ(route.headers.get("content-security-policy"), entry.headers.get("content-security-policy"));
  EXPECT_EQ(embedded_answer(embedded_front_end(), "/floor", 404).status, 404);

  const auto& full = embedded_front_end();
  const EmbeddedSet without_entry{full.files.first(2), full.script_hashes, full.pages, full.data};
  EXPECT_EQ(embedded_answer(without_entry, "/kitchen", 200).status, 404);
  const EmbeddedEntry wrong_size[] = {{"/index.html", full.files[0].offset, full.files[0].compressed_size, 3}};
  EXPECT_EQ(embedded_answer(EmbeddedSet{wrong_size, {}, {}, full.data}, "/", 200).status, 500);
}

// A dist folder on disk (beside the program, or `make run`'s) is served
// with the same policy on its HTML as the built-in set's.
TEST(EmbeddedFiles, HtmlFromAFolderCarriesTheBuiltInPolicy) {
  testing::TestHost built_in_host(built_in());
  auto options = built_in();
  options.built_in_policy_only = true;
  testing::TestHost folder_host(options);
  std::filesystem::copy(BRASVEL_FRONT_END_FIXTURE, folder_host.dist_dir(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

  for (const char* path : {"/", "/t/3", "/index.html", "/about.html"}) {
    const auto from_folder = folder_host.get(path);
    const auto from_set = built_in_host.get(path);
    EXPECT_EQ(from_folder.status, from_set.status) << path;
    EXPECT_EQ(from_folder.body, from_set.body) << path;
    ASSERT_TRUE(from_folder.header("content-security-policy")) << path;
    EXPECT_EQ(from_folder.header("content-security-policy"), from_set.header("content-security-policy")) << path;
  }
  EXPECT_FALSE(folder_host.get("/assets/index-AAAA1111.js").header("content-security-policy"));

  // Without a built-in set, the folder's HTML still carries the page policy.
  testing::TestHost bare;
  const auto policy = bare.get("/").header("content-security-policy");
  ASSERT_TRUE(policy);
  EXPECT_EQ(*policy, std::string(content_security_policy()) + "; script-src 'self'");
}

// A LAN browser gets the page with its policy and the host's no-store rule
// on HTML, files by path, and the entry page with 404 on client routes, as
// from a folder.
TEST(EmbeddedFiles, TheHostServesTheSetWithThePolicyAndCacheRules) {
  testing::TestHost host(built_in());
  const auto index = read_fixture("/index.html");

  const auto root = host.get("/");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.body, index);
  EXPECT_EQ(root.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(root.header("cache-control"), "no-store");
  const auto policy = root.header("content-security-policy");
  ASSERT_TRUE(policy);
  EXPECT_NE(policy->find("script-src 'self' 'sha256-"), std::string::npos) << *policy;

  for (const char* route : {"/floor", "/t/7", "/api/no-such-route"}) {
    const auto reply = host.get(route);
    EXPECT_EQ(reply.status, 404) << route;
    EXPECT_EQ(reply.body, index) << route;
    EXPECT_EQ(reply.header("content-security-policy"), policy) << route;
  }

  const auto script = host.get("/assets/index-AAAA1111.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, read_fixture("/assets/index-AAAA1111.js"));
  EXPECT_EQ(script.header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_FALSE(script.header("content-security-policy"));
  // Named with the build's hash: kept for a year.
  EXPECT_EQ(script.header("cache-control"), "public, max-age=31536000, immutable");
  EXPECT_FALSE(script.header("etag"));

  const auto head = host.request({"HEAD", "/about"});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), std::to_string(read_fixture("/about.html").size()));
  EXPECT_EQ(head.body, "");
  const auto post = host.request({"POST", "/", {}, "x"});
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("allow"), "GET,HEAD");
}

// The set's gzip forms, made at build time, go to browsers that take gzip;
// a file without the build's hash carries its tag and is answered 304 while
// the browser holds that version.
TEST(EmbeddedFiles, TheHostSendsTheSetsGzipFormsAndRevalidatesUnhashedFiles) {
  testing::TestHost host(built_in());
  for (const auto& [path, file] : {std::pair{"/", "/index.html"}, std::pair{"/about", "/about.html"}}) {
    SCOPED_TRACE(path);
    const auto reply = host.request({"GET", path, {{"accept-encoding", "gzip, deflate"}}});
    EXPECT_EQ(reply.header("content-encoding"), "gzip");
    EXPECT_NE(reply.header("vary").value_or("").find("accept-encoding"), std::string::npos);
    EXPECT_EQ(gzip_decompress(reply.body), read_fixture(file));
    // Without gzip in the request: the bytes as they are.
    const auto plain = host.get(path);
    EXPECT_FALSE(plain.header("content-encoding"));
    EXPECT_EQ(plain.body, read_fixture(file));
  }

  const auto svg = host.get("/favicon.svg");
  EXPECT_FALSE(svg.header("cache-control"));
  const auto etag = svg.header("etag");
  ASSERT_TRUE(etag);
  const auto again = host.request({"GET", "/favicon.svg", {{"if-none-match", *etag}}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(host.request({"GET", "/favicon.svg", {{"if-none-match", "W/\"other\""}}}).status, 200);
  // HTML is never stored, so it carries no tag.
  EXPECT_FALSE(host.get("/").header("etag"));
}

TEST(EmbeddedFiles, ProductPicturesComeFromTheSet) {
  testing::TestHost host(built_in());
  const auto picture = host.get("/product-images/Croissa.webp");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body, read_fixture("/product-images/Croissa.webp"));
  EXPECT_EQ(picture.header("content-type"), "image/webp");
  // The picture route takes exact names: no entry page behind it.
  EXPECT_EQ(host.get("/product-images/croissa.webp").status, 404);
  EXPECT_EQ(host.get("/product-images/none.webp").body, "");
}

}  // namespace
}  // namespace brasvel::http
