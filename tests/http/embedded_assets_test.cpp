// The embedded front-end set, over the small folder tests/http/embedded_fixture
// that the build embeds for this program with the program's own script.
#include "http/embedded_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/gzip_decompress.h"

namespace brasvel::http {
namespace {

// The exact configured policy text. HTML answers extend it with "; script-src 'self' " and the
// script hashes.
constexpr std::string_view kPolicy =
    "default-src 'self'; img-src 'self' asset: https://fonts.gstatic.com data: blob: http://127.0.0.1:* "
    "http://localhost:*; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; font-src 'self' "
    "https://fonts.gstatic.com; connect-src 'self' "
    "ipc: http://ipc.localhost http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:* "
    "https://api.telegram.org https://*.api.greenapi.com";

// sha256 of assets/index-AAAA1111.js, vendor-BBBB2222.js, Zeta-CCCC3333.js:
// the order of their names without regard to case (bytewise, Zeta would lead).
const std::string kScriptHashes =
    "'sha256-8Mzrhsl/nPFpEWEB7DBiiKUtKSjVvn9rLE65cP+qe3c=' "
    "'sha256-D4CWr4Yi0qDkOXsqhrNJptXkmcVaRK84Crm5T2NDjmE=' "
    "'sha256-XsiQfwYC+lty+iH52pM4QpCo0n2Q1+vlYWa/EsvnTBU='";
// sha256 of about.html's one non-empty inline script, "window.ready = true;".
const std::string kAboutInlineHash = "'sha256-asm8aAmFS8uQhg2Eqy2o33b0pmZM8bVE6479NcKZ0mk='";

// substr(1) drops the leading "/". Without it, std::filesystem would treat the path as absolute
// and replace the fixture folder instead of joining under it. A file that fails to open records a
// failure and yields an empty string.
std::string read_fixture(std::string_view path) {
  std::ifstream in(std::filesystem::path(BRASVEL_FRONT_END_FIXTURE) / path.substr(1), std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// On a failed lookup, it records the failure and returns an empty EmbeddedFile, so the rest of the
// test can still run.
EmbeddedFile lookup(std::string_view target) {
  auto file = lookup_embedded(embedded_front_end(), target);
  EXPECT_TRUE(file.ok()) << target;
  return file.ok() ? std::move(file).value() : EmbeddedFile{};
}

TEST(EmbeddedAssets, PolicyIsTheConfiguredText) { EXPECT_EQ(content_security_policy(), kPolicy); }

// Looking up each entry by its stored path gives that same path back, with the bytes on disk. An
// empty file comes back empty.
TEST(EmbeddedAssets, EveryFileDecompressesToItsBytes) {
  const auto& set = embedded_front_end();
  ASSERT_EQ(set.files.size(), 10u);
  for (const auto& entry : set.files) {
    const auto file = lookup(entry.path);
    EXPECT_EQ(file.path, entry.path);
    EXPECT_EQ(file.body, read_fixture(entry.path)) << entry.path;
  }
  EXPECT_EQ(lookup("/empty.txt").body, "");
}

// A gzip form is kept only when it is strictly smaller than the body.
TEST(EmbeddedAssets, TextFilesCarryTheirGzipFormWhereItIsSmaller) {
  for (const std::string_view target : {"/index.html", "/about"}) {
    const auto file = lookup(target);
    ASSERT_TRUE(file.gzip) << target;
    EXPECT_LT(file.gzip->size(), file.body.size());
    EXPECT_EQ(gzip_decompress(*file.gzip), file.body) << target;
  }
  // Pictures, and text that gzip would make longer, have none.
  for (const std::string_view target : {"/product-images/Croissa.webp", "/assets/vendor-BBBB2222.js", "/empty.txt"}) {
    EXPECT_FALSE(lookup(target).gzip) << target;
  }
  // A validator of the content, the same for both forms.
  const auto index = lookup("/index.html");
  EXPECT_TRUE(index.etag.starts_with("W/\"")) << index.etag;
  EXPECT_NE(index.etag, lookup("/about").etag);
  // "/" resolves to "/index.html", so both carry the same tag.
  EXPECT_EQ(index.etag, lookup("/").etag);
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AAAA1111.js", "text/javascript; charset=utf-8"},
      {"/assets/index-DDDD4444.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/product-images/Croissa.webp", "image/webp"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(lookup(path).content_type, type) << path;
}

// A query and fragment are cut and percent escapes are decoded. Then the exact path is tried, then
// the path with ".html" added, then with "/index.html" added, and last the entry page. For
// example, "/about/" loses one trailing "/" and becomes "/about", which plus ".html" names
// "/about.html". "/docs//" keeps a "/", so neither addition names a file.
TEST(EmbeddedAssets, PathsFallBackInOrder) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},                   // + ".html"
      {"/about/", "/about.html"},                  // one trailing "/" goes
      {"/docs", "/docs/index.html"},               // + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/kitchen", "/index.html"},                 // client-side routes
      {"/t/7", "/index.html"},
      {"/floor?area=2#top", "/index.html"},
      {"/assets/index-AAAA1111.js?v=3#x", "/assets/index-AAAA1111.js"},
      {"/product-images/Croissa.webp", "/product-images/Croissa.webp"},
      {"/product-images/croissa.webp", "/index.html"},  // case-sensitive
      {"/product-images/Croissa%2Ewebp", "/product-images/Croissa.webp"},
      {"/%61bout", "/about.html"},
      {"/docs//", "/index.html"},                  // only one "/" goes
  };
  for (const auto& [target, path] : cases) EXPECT_EQ(lookup(target).path, path) << target;
}

// "/" resolving to "/index.html" is not a fallback. Only a path for which the entry page stands in
// is marked.
TEST(EmbeddedAssets, OnlyThePathsThatNameNothingAreMarkedAsFallingBack) {
  for (const std::string_view target : {"", "/", "/index.html", "/about", "/docs/", "/favicon.svg"}) {
    EXPECT_FALSE(lookup(target).entry_page_fallback) << target;
  }
  for (const std::string_view target : {"/kitchen", "/t/7", "/product-images/croissa.webp", "/docs//"}) {
    EXPECT_TRUE(lookup(target).entry_page_fallback) << target;
  }
}

// read_embedded_file takes only an exact stored path. It adds no suffix, falls back to nothing and
// folds no case; anything else yields nullopt.
TEST(EmbeddedAssets, ReadingAFileTakesItsExactPath) {
  const auto& set = embedded_front_end();
  EXPECT_EQ(read_embedded_file(set, "/product-images/Croissa.webp"), read_fixture("/product-images/Croissa.webp"));
  EXPECT_EQ(read_embedded_file(set, "/empty.txt"), "");
  for (const std::string_view path : {"/product-images/croissa.webp", "/about", "/", "", "/docs/", "/kitchen"}) {
    EXPECT_EQ(read_embedded_file(set, path), std::nullopt) << path;
  }
}

// A fallback takes the entry page's body, type and policy, so a client route loads the same page
// as "/".
TEST(EmbeddedAssets, FallbackToTheEntryPageIsTheEntryPage) {
  const auto entry = lookup("/index.html");
  for (const std::string_view target : {"/", "/kitchen", "/product-images/croissa.webp"}) {
    const auto file = lookup(target);
    EXPECT_EQ(file.body, entry.body) << target;
    EXPECT_EQ(file.content_type, entry.content_type) << target;
    EXPECT_EQ(file.content_security_policy, entry.content_security_policy) << target;
  }
}

// Every HTML page gets the policy plus all the script hashes. about.html also adds the hash of its
// own inline script, and files other than HTML carry no policy.
TEST(EmbeddedAssets, OnlyHtmlCarriesThePolicyWithScriptHashes) {
  EXPECT_EQ(lookup("/").content_security_policy, std::string(kPolicy) + "; script-src 'self' " + kScriptHashes);
  EXPECT_EQ(lookup("/docs").content_security_policy, std::string(kPolicy) + "; script-src 'self' " + kScriptHashes);
  EXPECT_EQ(lookup("/about").content_security_policy,
            std::string(kPolicy) + "; script-src 'self' " + kScriptHashes + " " + kAboutInlineHash);
  for (const std::string_view target :
       {"/assets/index-AAAA1111.js", "/assets/index-DDDD4444.css", "/favicon.svg", "/product-images/Croissa.webp",
        "/empty.txt"}) {
    EXPECT_FALSE(lookup(target).content_security_policy.has_value()) << target;
  }
}

TEST(EmbeddedAssets, WithoutAnEntryPageAMissingPathIsNotFound) {
  const auto& full = embedded_front_end();
  // Keeping only the first two entries leaves out "/index.html" but keeps "/about.html", so a
  // named page still resolves while the fallback has nothing to fall back to.
  const EmbeddedSet without_entry{full.files.first(2), full.script_hashes, full.pages, full.data};
  const auto missing = lookup_embedded(without_entry, "/kitchen");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, Error::Kind::NotFound);
  EXPECT_TRUE(lookup_embedded(without_entry, "/about").ok());
}

TEST(EmbeddedAssets, DataThatDoesNotDecompressToItsSizeIsCorrupt) {
  const auto& full = embedded_front_end();
  // This points at the entry page's real compressed bytes but claims a decompressed size of 3. The
  // mismatch must surface as Failed, not as a short or wrong body.
  const EmbeddedEntry wrong_size[] = {{"/index.html", full.files[0].offset, full.files[0].compressed_size, 3}};
  const EmbeddedSet set{wrong_size, {}, {}, full.data};
  const auto file = lookup_embedded(set, "/");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().kind, Error::Kind::Failed);
}

}  // namespace
}  // namespace brasvel::http
