// Inline product pictures by address: the lean snapshots (?images=url), the
// picture route, and saves that send a picture address back, through a
// running host over the real store.
#include "backoffice/product_pictures.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "backoffice/backoffice_host.h"
#include "platform/digest.h"
#include "support/gzip_decompress.h"

namespace brasvel::backoffice {
namespace {

using testing::Row;

// Upper bound in bytes on a gzipped lean snapshot of the large catalogue, while the full form must
// exceed 3 MB; only dropping the inline pictures can bridge that gap.
constexpr std::size_t kLeanLimit = 150'000;
// The exact Content-Security-Policy every picture reply must carry: no source is allowed, only
// inline style, and the sandbox directive applies, so a picture opened as a page cannot run
// script.
constexpr const char* kSandbox = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// Standard padded base64, built here so the tests make their data URLs without the code under
// test; each full 3-byte group becomes 4 characters taken from 6-bit slices at shifts 18, 12, 6
// and 0.
std::string base64(std::string_view bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Each byte is cast to uint8_t first so that a negative char cannot sign-extend into the upper
    // bits of n.
    const auto n = (static_cast<std::uint8_t>(bytes[i]) << 16) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                   static_cast<std::uint8_t>(bytes[i + 2]);
    for (const int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  // A tail of 1 or 2 bytes is padded: 2 bytes give three characters and one '=', 1 byte gives two
  // characters and "==". For example, 4 input bytes give 4 characters for the first three, then 2
  // characters and "==", 8 in all.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const auto n = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                   (rest == 2 ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Quotes text as an SQL string literal by doubling each single quote, so an id holding an
// apostrophe can be inserted: d'A becomes 'd''A'.
std::string sql_text(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

// The address the page is given for a product's stored data URL.
std::string expected_address(const std::string& encoded_id, const std::string& data_url) {
  // The version part is the first 16 hex characters of the SHA-256 of the whole stored data URL,
  // so any change to that URL gives a new address; the id must be passed already percent-encoded.
  return "/api/products/" + encoded_id + "/image/" + platform::sha256_hex(data_url).substr(0, 16);
}

// Seeds the store directly by SQL and keeps, for each pictured id, the raw bytes and the data URL
// it stored, which the tests compare replies against.
class ProductPicturesTest : public BackofficeTest {
 protected:
  // A catalogue of `pictured` products with photos of `bytes` bytes (one
  // under an id that needs encoding), 20 with picture files and 20 without
  // a picture.
  explicit ProductPicturesTest(int pictured = 6, std::size_t picture_bytes = 2'000) {
    // The fixed seed makes the random picture bytes, and so every address, the same on each run.
    std::mt19937 random(11);
    // All inserts go in one transaction sent as a single batch.
    std::string batch = "BEGIN;";
    for (int n = 0; n < pictured; ++n) {
      std::string bytes(picture_bytes, '\0');
      for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
      // Product 0 always takes the odd id, so address encoding is covered in every catalogue, the
      // large one too.
      const std::string id = n == 0 ? kOddId : "pic-" + std::to_string(n);
      const std::string url = "data:image/jpeg;base64," + base64(bytes);
      photos[id] = bytes;
      data_urls[id] = url;
      batch += "INSERT INTO products (id, name, price, category, image, track_stock, stock_qty) VALUES (" +
               sql_text(id) + ", 'Photo " + std::to_string(n) + "', 12.5, 'Drinks', " + sql_text(url) + ", 1, 40);";
    }
    for (int n = 0; n < 20; ++n) {
      // These 20 point at a file path and the next 20 have an empty image; neither kind may be
      // given an /api/ picture address.
      batch += "INSERT INTO products (id, name, price, category, image) VALUES ('file-" + std::to_string(n) +
               "', 'File', 8, 'Snacks', '/product-images/atay.webp');";
      batch += "INSERT INTO products (id, name, price, category, image) VALUES ('bare-" + std::to_string(n) +
               "', 'Bare', 6, 'Snacks', '');";
    }
    sql(batch + "COMMIT;");
  }

  // Holds a non-ASCII letter, a space, an apostrophe, a slash, ?, #, % and +, so its address must
  // percent-encode all of them; kOddIdEncoded is the form the address must contain.
  static constexpr const char* kOddId = "thé d'Ali/1 ?#%+";
  static constexpr const char* kOddIdEncoded = "th%C3%A9%20d'Ali%2F1%20%3F%23%25%2B";

  // Only the odd id needs encoding; the other seeded ids are letters, digits and dashes and go
  // into addresses as they are.
  static std::string encoded(const std::string& id) { return id == kOddId ? kOddIdEncoded : id; }

  // The products of a JSON reply by id.
  static std::map<std::string, Json> products_of(const std::string& body) {
    std::map<std::string, Json> products;
    const Json reply = Json::parse(body);
    // Keyed by id, so lookups do not depend on the order in which a reply lists its products.
    for (const auto& product : reply["products"]) products[product["id"]] = product;
    return products;
  }

  std::string lean_address(const std::string& id) {
    // Reads the address a product is given in the lean /api/data reply; at() fails the test if the
    // id is absent.
    return products_of(get("/api/data?images=url").body).at(id)["image"].get<std::string>();
  }

  testing::HttpReply save(const std::string& id, const std::string& image) {
    // Name, price and category are fixed, so only the image varies between saves; the name "Saved"
    // shows that a save went through.
    return post("/api/products",
                write_json(Json{{"id", id}, {"name", "Saved"}, {"price", 9}, {"category", "Drinks"}, {"image", image}}),
                admin);
  }

  std::string stored_image(const std::string& id) {
    const auto found = rows("SELECT image FROM products WHERE id = " + sql_text(id));
    // "(none)" tells a missing row apart from a stored empty image.
    return found.empty() ? std::string("(none)") : found[0][0];
  }

  std::map<std::string, std::string> photos;     // id: the picture's bytes
  std::map<std::string, std::string> data_urls;  // id: its stored data URL
};

// A café's: 100 photos of about 45 KB each, as the product editor takes them.
class CafeCatalogueTest : public ProductPicturesTest {
 protected:
  // 100 photos of 33,000 bytes each; base64 makes each data URL 44,000 characters (33,000 / 3 ×
  // 4), about 4.4 MB of picture text in the default form.
  CafeCatalogueTest() : ProductPicturesTest(100, 33'000) {}
};

TEST_F(CafeCatalogueTest, LeanFormsAreSmallAndDifferFromTheDefaultOnlyInTheInlinePictures) {
  struct Case {
    std::string target;  // without the query
    std::string token;
  };
  // /api/state is checked both as the administrator and as the cashier; the two data routes are
  // checked with no token.
  const Case cases[] = {
      {"/api/state", admin}, {"/api/state", cashier}, {"/api/data", ""}, {"/api/table-data", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + (c.token == cashier ? " (cashier)" : ""));
    testing::HeaderList headers = auth(c.token);
    headers.emplace_back("accept-encoding", "gzip");
    // Both forms are requested with gzip accepted, so the size checks compare compressed bodies.
    const auto full = host.get(c.target, headers);
    const auto lean = host.get(c.target + "?images=url", headers);
    ASSERT_EQ(full.status, 200);
    ASSERT_EQ(lean.status, 200);
    EXPECT_EQ(lean.header("cache-control"), "no-store");
    EXPECT_EQ(lean.header("content-encoding"), "gzip");
    EXPECT_LE(lean.body.size(), kLeanLimit);
    EXPECT_GT(full.body.size(), 3'000'000u);
    // value_or("") turns a failed decompression into empty text, which then fails the final
    // comparison instead of throwing.
    const std::string full_text = gzip_decompress(full.body).value_or("");
    std::string lean_text = gzip_decompress(lean.body).value_or("");

    // The lean form holds each picture's address where the default form
    // holds the stored picture, and nothing else differs.
    const auto lean_products = products_of(lean_text);
    // The lean form must list every product in the store, including the 40 without an inline
    // picture.
    ASSERT_EQ(std::to_string(lean_products.size()), rows("SELECT COUNT(*) FROM products")[0][0]);
    for (const auto& [id, url] : data_urls) {
      const std::string address = expected_address(encoded(id), url);
      EXPECT_EQ(lean_products.at(id)["image"], address) << id;
      // The address is searched as the writer would print it, so any escapes match. Putting each
      // data URL back in place of its address, one member at a time, must give the default text
      // byte for byte, which shows that member order, spacing and every other field are the same.
      const std::string lean_member = "\"image\":" + write_json(Json(address));
      const auto at = lean_text.find(lean_member);
      ASSERT_NE(at, std::string::npos) << id;
      lean_text.replace(at, lean_member.size(), "\"image\":" + write_json(Json(url)));
    }
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both multi-megabyte
    // texts.
    EXPECT_TRUE(lean_text == full_text) << "the lean form differs in more than the inline pictures";
  }
}

TEST_F(ProductPicturesTest, OnlyTheParameterImagesUrlAsksTheLeanForm) {
  const std::string full = get("/api/data").body;
  const std::string lean = get("/api/data?images=url").body;
  ASSERT_NE(lean, full);
  // Only the exact value "url" of the parameter "images" asks for the lean form; another value,
  // upper case, no value, a different name or a longer value all give the default body.
  for (const std::string query : {"images=inline", "images=URL", "images", "image=url", "images=url2"}) {
    EXPECT_EQ(get("/api/data?" + query).body, full) << query;
  }
  // The value is percent-decoded (%75 is "u"), other parameters do not matter, a later
  // images=inline does not undo images=url, and a fragment is not part of the value.
  for (const std::string query : {"page=2&images=%75rl", "images=url&images=inline", "images=url#top"}) {
    EXPECT_EQ(get("/api/data?" + query).body, lean) << query;
  }
}

TEST_F(CafeCatalogueTest, EveryPictureAddressAnswersItsPictureForAYear) {
  for (const auto& [id, product] : products_of(get("/api/table-data?images=url").body)) {
    const std::string address = product["image"];
    // Products without an inline picture keep their stored image text, which must not become an
    // /api/ address.
    if (!data_urls.contains(id)) {
      EXPECT_FALSE(address.starts_with("/api/")) << id;
      continue;
    }
    const auto reply = get(address);
    ASSERT_EQ(reply.status, 200) << address;
    // The body must be the raw bytes that were base64-encoded, not the data URL text.
    EXPECT_TRUE(reply.body == photos.at(id)) << address;
    EXPECT_EQ(reply.header("content-type"), "image/jpeg");
    // 31536000 seconds is 365 days; a changed picture is given a new address, as the next test
    // checks.
    EXPECT_EQ(reply.header("cache-control"), "public, max-age=31536000, immutable");
    // The ETag is the version, which is the last path segment, in double quotes.
    EXPECT_EQ(reply.header("etag"), "\"" + address.substr(address.rfind('/') + 1) + "\"");
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(reply.header("content-security-policy"), kSandbox);
  }
}

TEST_F(ProductPicturesTest, AChangedPictureGetsANewAddressAndTheOldOneIsNotKept) {
  const std::string before = lean_address("pic-4");
  const std::string png = "data:image/png;base64," + base64("\x89PNG new picture");
  ASSERT_EQ(save("pic-4", png).status, 200);
  const std::string after = lean_address("pic-4");
  EXPECT_EQ(after, expected_address("pic-4", png));
  EXPECT_NE(after, before);

  // An address whose version no longer matches is still answered with the current picture, but
  // with no-store and no ETag, unlike the long cache header on the new address.
  const auto stale = get(before);
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.body, "\x89PNG new picture");
  EXPECT_EQ(stale.header("content-type"), "image/png");
  EXPECT_EQ(stale.header("cache-control"), "no-store");
  EXPECT_FALSE(stale.header("etag"));
  EXPECT_EQ(stale.header("content-security-policy"), kSandbox);
  EXPECT_EQ(get(after).header("cache-control"), "public, max-age=31536000, immutable");
}

TEST_F(ProductPicturesTest, AClientThatHoldsThePictureGets304) {
  const std::string address = lean_address("pic-3");
  // The version is everything after the last slash of the address.
  const std::string version = address.substr(address.rfind('/') + 1);
  const std::string tag = "\"" + version + "\"";
  struct Case {
    std::string target, if_none_match;
    int status;
  };
  // A 304 comes when any listed tag equals the quoted version, with or without a weak W/ prefix,
  // or when the header is *; a tag that matches nothing gets the full reply.
  const Case cases[] = {
      {address, tag, 304},
      {address, "W/" + tag, 304},
      {address, "\"other\", " + tag, 304},
      {address, "*", 304},
      {address, "\"other\"", 200},
      // An address from before a change never answers 304.
      {"/api/products/pic-3/image/0123456789abcdef", "\"0123456789abcdef\"", 200},
  };
  for (const auto& c : cases) {
    // The unconditional reply is fetched first, so each 200 case can be compared with it.
    const auto reply = get(c.target, "");
    const auto held = host.get(c.target, {{"if-none-match", c.if_none_match}});
    EXPECT_EQ(held.status, c.status) << c.if_none_match;
    if (c.status == 304) {
      // A 304 has no body but repeats the ETag and the long cache header.
      EXPECT_EQ(held.body, "");
      EXPECT_EQ(held.header("etag"), tag);
      EXPECT_EQ(held.header("cache-control"), "public, max-age=31536000, immutable");
    } else {
      EXPECT_TRUE(held.body == reply.body) << c.if_none_match;
    }
  }
}

TEST_F(ProductPicturesTest, PicturesThatCannotBeAnsweredAre404) {
  // Each row is malformed in one way: a character outside the base64 alphabet, a base64 payload of
  // invalid length, no comma before the data, and the scheme in upper case, which is refused
  // although upper-case type and base64 markers are accepted in a later test.
  sql("INSERT INTO products (id, name, price, category, image) VALUES "
      "('bad-base64', 'X', 1, 'C', 'data:image/png;base64,iVBO@w0K'), "
      "('short-base64', 'X', 1, 'C', 'data:image/png;base64,iVBOR'), "
      "('no-comma', 'X', 1, 'C', 'data:image/png;base64'), "
      "('upper-scheme', 'X', 1, 'C', 'DATA:image/png;base64,iVBORw==')");
  // A missing product, a file-path picture and an empty picture are 404 as well; none of these
  // replies sends cache-control.
  for (const std::string id : {"missing", "file-1", "bare-1", "bad-base64", "short-base64", "no-comma", "upper-scheme"}) {
    const auto reply = get("/api/products/" + id + "/image/0123456789abcdef");
    EXPECT_EQ(reply.status, 404) << id;
    EXPECT_EQ(reply.body, R"({"error":"Not found"})") << id;
    EXPECT_FALSE(reply.header("cache-control")) << id;
  }
}

TEST_F(ProductPicturesTest, APictureIsAnsweredDecodedAsItsTypeAndCanNeverRunScript) {
  struct Case {
    std::string url, type, bytes;
  };
  // Each case gives a stored data URL with the content type and bytes the route must answer. The
  // listed image types keep their type, SVG included; text/html, a missing type and image/tiff are
  // served as application/octet-stream. Payloads without base64 are percent-decoded, and base64
  // payloads are expected to accept upper-case markers, spaces and missing padding.
  const Case cases[] = {
      {"data:image/svg+xml;charset=utf-8,%3Csvg%20onload%3D%22alert(1)%22%3E%3C%2Fsvg%3E", "image/svg+xml",
       "<svg onload=\"alert(1)\"></svg>"},
      {"data:image/svg+xml,<svg><script>alert(1)</script></svg>", "image/svg+xml",
       "<svg><script>alert(1)</script></svg>"},
      {"data:text/html,<script>alert(1)</script>", "application/octet-stream", "<script>alert(1)</script>"},
      {"data:,hello%20world", "application/octet-stream", "hello world"},
      {"data:IMAGE/PNG;BASE64,iVBORw0KGgo=", "image/png", "\x89PNG\r\n\x1a\n"},
      {"data:image/webp ; base64,Ukl GRg", "image/webp", "RIFF"},
      {"data:image/gif;base64,R0lGODlh", "image/gif", "GIF89a"},
      {"data:image/avif;base64,%41%41%41%41", "image/avif", std::string(3, '\0')},
      {"data:image/bmp;base64,Qk0=", "image/bmp", "BM"},
      {"data:image/tiff;base64,SUkq", "application/octet-stream", "II*"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "typed-" + std::to_string(n++);
    // Each picture is saved through the products route and then fetched at the address the lean
    // snapshot gives it.
    ASSERT_EQ(save(id, c.url).status, 200) << c.url;
    const auto reply = get(lean_address(id));
    EXPECT_EQ(reply.status, 200) << c.url;
    EXPECT_EQ(reply.body, c.bytes) << c.url;
    EXPECT_EQ(reply.header("content-type"), c.type) << c.url;
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff") << c.url;
    EXPECT_EQ(reply.header("content-security-policy"), kSandbox) << c.url;
  }
}

TEST_F(ProductPicturesTest, ASaveThatSendsTheAddressBackKeepsThePicture) {
  // Sending back the product's own lean address must leave the stored data URL untouched, while
  // the name still changes.
  const std::string address = lean_address("pic-1");
  ASSERT_EQ(save("pic-1", address).status, 200);
  EXPECT_EQ(rows("SELECT name, image FROM products WHERE id = 'pic-1'"),
            (std::vector<Row>{{"Saved", data_urls.at("pic-1")}}));

  // A product saved with another product's address, whatever its version,
  // takes that product's picture; so does the full form with its groups.
  const std::string odd = "/api/products/" + std::string(kOddIdEncoded) + "/image/0123456789abcdef";
  // The version in this address matches nothing; only the id selects whose stored picture is
  // copied.
  const auto full = post("/api/products/full",
                         write_json(Json{{"product", {{"id", "copy"}, {"name", "Copy"}, {"price", 3},
                                                      {"category", "Drinks"}, {"image", odd}}},
                                         {"modifier_groups", Json::array()}}),
                         admin);
  ASSERT_EQ(full.status, 200) << full.body;
  // The copy stores the other product's data URL itself, not the address text.
  EXPECT_TRUE(stored_image("copy") == data_urls.at(kOddId));

  // An empty id has an address too, which no route serves but a save keeps.
  sql("INSERT INTO products (id, name, price, category, image) VALUES ('', 'X', 1, 'C', 'data:image/gif;base64,R0lGODlh')");
  const std::string empty_id = lean_address("");
  // The empty id leaves an empty path segment, so two slashes follow each other.
  EXPECT_TRUE(empty_id.starts_with("/api/products//image/")) << empty_id;
  ASSERT_EQ(save("", empty_id).status, 200);
  EXPECT_EQ(stored_image(""), "data:image/gif;base64,R0lGODlh");

  // The backup export holds stored data URLs, never addresses, for both the resaved product and
  // the copy.
  const Json exported = Json::parse(get("/api/backup/export", admin).body);
  std::map<std::string, std::string> exported_images;
  for (const auto& product : exported["products"]) exported_images[product["id"]] = product["image"];
  EXPECT_TRUE(exported_images["pic-1"] == data_urls.at("pic-1"));
  EXPECT_TRUE(exported_images["copy"] == data_urls.at(kOddId));
}

TEST_F(ProductPicturesTest, ASaveWithAnAddressOfNoStoredPictureStoresNothing) {
  // The full save also carries a new modifier group, which must not be written when the picture is
  // refused, so the full save is refused whole.
  const std::string groups =
      R"([{"id":"g-new","name":"Size","type":"single","required":true,"options":[{"id":"o-new","name":"L","price_delta":1}]}])";
  // The addresses name a missing product, a file picture, an empty picture, and an id that decodes
  // (%2D is "-") to the missing product pic-1x; each is refused with 400 before anything is
  // stored.
  for (const std::string address :
       {"/api/products/missing/image/0123456789abcdef", "/api/products/file-1/image/0123456789abcdef",
        "/api/products/bare-1/image/0123456789abcdef", "/api/products/pic%2D1x/image/0123456789abcdef"}) {
    SCOPED_TRACE(address);
    // The revision is read first, so an unchanged revision shows that neither refused save counted
    // as a change.
    const std::int64_t before = revision();
    const auto plain = save("pic-2", address);
    EXPECT_EQ(plain.status, 400);
    EXPECT_EQ(plain.body, R"({"error":"Unknown product picture"})");
    const auto full = post("/api/products/full",
                           R"({"product":{"id":"fresh","name":"Fresh","price":1,"category":"C","image":")" + address +
                               R"("},"modifier_groups":)" + groups + "}",
                           admin);
    EXPECT_EQ(full.status, 400);
    EXPECT_EQ(full.body, R"({"error":"Unknown product picture"})");
    EXPECT_EQ(revision(), before);
    EXPECT_EQ(rows("SELECT name FROM products WHERE id = 'pic-2'"), (std::vector<Row>{{"Photo 2"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM products WHERE id = 'fresh'"), (std::vector<Row>{{"0"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM modifier_groups WHERE id = 'g-new'"), (std::vector<Row>{{"0"}}));
  }
  // Other text is stored as it is, also text that only looks like an address.
  for (const std::string image : {"/api/products/pic-1/image/", "/api/products/pic-1/images/x", "api/products/pic-1/image/x"}) {
    ASSERT_EQ(save("pic-2", image).status, 200) << image;
    EXPECT_EQ(stored_image("pic-2"), image);
  }
}

TEST_F(ProductPicturesTest, ASaleGivesANewLeanStateWithTheSameAddresses) {
  const std::string lean_before = get("/api/state?images=url", cashier).body;
  const auto before = products_of(lean_before);
  const Json state_before = Json::parse(lean_before);
  // One sale of 2 units of pic-5, which was seeded with a stock of 40.
  const auto sale = post("/api/orders/record",
                         R"({"id":"s1","datetime":"2026-12-14T12:00:00+00:00",)"
                         R"("items":[{"product_id":"pic-5","qty":2}],"payment_method":"cash"})",
                         cashier);
  ASSERT_EQ(sale.status, 200) << sale.body;

  const Json state_after = Json::parse(get("/api/state?images=url", cashier).body);
  // The sale raises the revision by exactly one, so the lean state is a new one.
  EXPECT_EQ(state_after["revision"], state_before["revision"].get<std::int64_t>() + 1);
  const auto after = products_of(write_json(state_after));
  // 40 − 2 = 38: the stock shows the state changed, while the addresses below must stay the same
  // because no picture changed.
  EXPECT_EQ(after.at("pic-5")["stockQty"], 38);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [id, product] : before) EXPECT_EQ(after.at(id)["image"], product["image"]) << id;
}

// Only a path of the form /api/products/<id>/image/<version> is read: the id is percent-decoded
// and may be empty, the version must be non-empty with no further slash, and a full URL with
// scheme and host or any other text gives nothing.
TEST(PictureAddress, ReadsBackWhatIsGiven) {
  struct Case {
    std::string text;
    std::optional<std::string> id, version;
  };
  const Case cases[] = {
      {"/api/products/p1/image/0123456789abcdef", "p1", "0123456789abcdef"},
      {"/api/products/a%2Fb%20c/image/v", "a/b c", "v"},
      {"/api/products//image/v", "", "v"},
      {"/api/products/image/v", std::nullopt, std::nullopt},
      {"/api/products/p1/image/", std::nullopt, std::nullopt},
      {"/api/products/p1/image/v/w", std::nullopt, std::nullopt},
      {"/api/products/p1", std::nullopt, std::nullopt},
      {"http://127.0.0.1:7470/api/products/p1/image/v", std::nullopt, std::nullopt},
      {"data:image/png;base64,", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = read_picture_address(c.text);
    ASSERT_EQ(read.has_value(), c.id.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(read->id, *c.id) << c.text;
      EXPECT_EQ(read->version, *c.version) << c.text;
    }
  }
  // Every id comes back from its address.
  for (const std::string id : {"p1", "thé d'Ali/1 ?#%+", "~!*()'-_.", "a&b=c"}) {
    const auto read = read_picture_address(picture_address(id, "v"));
    ASSERT_TRUE(read) << id;
    EXPECT_EQ(read->id, id);
  }
  // Unreserved characters and ~!*()' stay as they are, while &, =, ;, comma, :, @ and $ are
  // percent-encoded.
  EXPECT_EQ(picture_address("~!*()'-_.a&b=c;,:@$", "v"), "/api/products/~!*()'-_.a%26b%3Dc%3B%2C%3A%40%24/image/v");
}

}  // namespace
}  // namespace brasvel::backoffice
