// Compressed answers: gzip for requests that take it, the sender's kept gzip
// form when there is one, and today's bytes for requests that do not.
#include "http/content_coding.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/gzip.h"
#include "support/gzip_decompress.h"
#include "support/test_host.h"

namespace brasvel::http {

using server::ApiState;
using server::Request;
using server::Response;

namespace {

// A missing or empty header takes no gzip. Codings match without regard to case, and x-gzip
// counts. A q of zero in any spelling refuses, and so does an unreadable q or one above 1. "*"
// takes gzip unless its own q is 0 or gzip is refused by name, before or after it.
TEST(ContentCoding, WhetherARequestTakesGzip) {
  struct Case {
    std::optional<std::string_view> header;
    bool gzip;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"gzip", true},
      {"GZip", true},
      {"x-gzip", true},
      {"gzip, deflate, br, zstd", true},
      {"deflate , gzip;q=0.5", true},
      {"gzip ; q=1.0", true},
      {"br;q=1, gzip;q=0.001", true},
      {"gzip;q=0", false},
      {"gzip;q=0.000", false},
      {"gzip;q=abc", false},
      {"gzip;q=2", false},
      {"br, deflate", false},
      {"identity", false},
      {"*", true},
      {"*;q=0", false},
      {"*, gzip;q=0", false},
      {"gzip;q=0, *", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accepts_gzip(c.header), c.gzip) << (c.header ? *c.header : "(none)");
  }
}

// Media types are judged with or without parameters and without regard to case; an empty type is
// not worth compressing.
TEST(ContentCoding, TextJsonScriptsAndSvgAreWorthCompressing) {
  for (const std::string_view type : {"application/json", "text/html; charset=utf-8", "text/css; charset=utf-8",
                                      "text/javascript; charset=utf-8", "image/svg+xml", "TEXT/PLAIN"}) {
    EXPECT_TRUE(is_compressible_type(type)) << type;
  }
  for (const std::string_view type : {"image/png", "image/webp", "font/woff2", "application/octet-stream", ""}) {
    EXPECT_FALSE(is_compressible_type(type)) << type;
  }
}

// Adds numbers of at most three digits (i*31 % 977 < 977) while the text is more than 20 bytes
// short of `size`, so each step adds at most 4 bytes. For size 1000 the loop stops at 980 to 983
// bytes, and "]}" makes 982 to 985, under 1 KiB.
std::string json_text(std::size_t size) {
  std::string text = R"({"items":[)";
  for (int i = 0; text.size() + 20 < size; ++i) text += (i > 0 ? "," : "") + std::to_string(i * 31 % 977);
  return text + "]}";
}

// Replies of every kind the layer meets.
asio::awaitable<Response> reply_of_kind(const ApiState&, Request& request) {
  // Filled from the :kind segment of the /test/reply/:kind route registered in options().
  const std::string kind = request.params["kind"];
  Response response;
  response.headers.add("content-type", kind == "png" ? "image/png" : "application/json");
  // The png reply carries the same compressible JSON bytes as "large", so only its content type
  // can keep it from being compressed.
  if (kind == "large" || kind == "png") response.body = json_text(4000);
  if (kind == "small") response.body = json_text(1000);
  // These replies carry their body through shared_body instead of body, so the layer has to
  // compress that form as well.
  if (kind == "shared" || kind == "kept") {
    response.shared_body = std::make_shared<const std::string>(json_text(3000));
    // A kept form that is told apart from one compressed here.
    if (kind == "kept") response.shared_gzip = std::make_shared<const std::string>(*gzip_compress(*response.shared_body, 1));
  }
  co_return response;
}

class EncodedRepliesTest : public ::testing::Test {
 protected:
  EncodedRepliesTest() : host(options()) {}

  // Static, so the host can be built from it in the constructor's initialiser list.
  static testing::TestHostOptions options() {
    testing::TestHostOptions options;
    options.extra_routes.push_back(Route{"GET", "/test/reply/:kind", BodyKind::None, reply_of_kind});
    return options;
  }

  // Sends no Accept-Encoding header at all when `accept_encoding` is empty.
  testing::HttpReply get(const std::string& kind, std::optional<std::string> accept_encoding) {
    testing::HeaderList headers;
    if (accept_encoding) headers.emplace_back("Accept-Encoding", *accept_encoding);
    return host.get("/test/reply/" + kind, headers);
  }

  testing::TestHost host;
};

// The uncompressed reply of each kind is the reference. The gzip reply must decode to it, be under
// half its size, state its own length, and add accept-encoding to vary.
TEST_F(EncodedRepliesTest, ARequestThatTakesGzipGetsAReplyThatDecodesToTheSameBytes) {
  for (const std::string kind : {"large", "shared", "kept"}) {
    const auto plain = get(kind, std::nullopt);
    const auto packed = get(kind, "gzip, deflate");
    ASSERT_EQ(packed.status, 200) << kind;
    EXPECT_EQ(packed.header("content-encoding"), "gzip") << kind;
    EXPECT_EQ(packed.header("vary"), "origin, accept-encoding") << kind;
    EXPECT_EQ(packed.header("content-length"), std::to_string(packed.body.size())) << kind;
    EXPECT_LT(packed.body.size(), plain.body.size() / 2) << kind;
    EXPECT_EQ(gzip_decompress(packed.body), plain.body) << kind;
  }
  // The kept form goes out as it is (compressed at level 1, unlike the layer's own).
  EXPECT_EQ(get("kept", "gzip").body, *gzip_compress(get("kept", std::nullopt).body, 1));
}

TEST_F(EncodedRepliesTest, OtherRequestsAndRepliesAreLeftAsTheyWere) {
  // Without accept-encoding: today's reply, headers included.
  for (const std::string kind : {"large", "shared", "kept", "small", "png"}) {
    const auto plain = get(kind, std::nullopt);
    EXPECT_FALSE(plain.header("content-encoding")) << kind;
    EXPECT_EQ(plain.header("vary"), "origin") << kind;
  }
  EXPECT_EQ(get("large", std::nullopt).body, json_text(4000));
  // Without gzip among the codings: the same bytes, varying on the header.
  const auto identity = get("large", "br, identity");
  EXPECT_FALSE(identity.header("content-encoding"));
  EXPECT_EQ(identity.header("vary"), "origin, accept-encoding");
  EXPECT_EQ(identity.body, json_text(4000));
  // Under 1 KiB, and pictures: as they are.
  for (const std::string kind : {"small", "png"}) {
    const auto reply = get(kind, "gzip");
    EXPECT_FALSE(reply.header("content-encoding")) << kind;
    EXPECT_EQ(reply.body, kind == "png" ? json_text(4000) : json_text(1000)) << kind;
  }
}

// Compared against the GET reply's compressed body, so HEAD must pick the same encoding, including
// the kept level-1 form for "kept".
TEST_F(EncodedRepliesTest, AHeadRequestGetsTheLengthOfTheEncodedBody) {
  for (const std::string kind : {"large", "kept"}) {
    const auto packed = get(kind, "gzip");
    const auto head = host.request(testing::HttpCall{"HEAD", "/test/reply/" + kind, {{"Accept-Encoding", "gzip"}}, {}});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-encoding"), "gzip");
    EXPECT_EQ(head.header("content-length"), std::to_string(packed.body.size())) << kind;
    EXPECT_TRUE(head.body.empty());
  }
}

}  // namespace
}  // namespace brasvel::http
