/*
 * Checks how a request body becomes a JSON value. It covers which Content-Type values count as
 * JSON, and the status and wording of each kind of rejection. It also checks the order in which
 * read_json_body_value applies its type, size, transport and parse checks, and its nesting limit.
 */
#include "common/json_body.h"

#include <gtest/gtest.h>

#include <string>

namespace brasvel::json {
namespace {

TEST(JsonContentType, AcceptedTypes) {
  // Accepted types match type and subtype without regard to case. A nonempty name followed by
  // "+json" is also accepted. A ';' may follow with no parameters or with a parameter whose value
  // is quoted or bare.
  const char* accepted[] = {
      "application/json",
      "application/json; charset=utf-8",
      "application/json;charset=UTF-8",
      "application/json; charset=\"utf-8\"",
      "application/json;",
      "APPLICATION/JSON",
      "Application/Json",
      "application/vnd.api+json",
      "application/problem+json; charset=utf-8",
      "application/a+b+JSON",
  };
  for (const char* type : accepted) EXPECT_TRUE(is_json_content_type(type)) << type;
}

TEST(JsonContentType, RefusedTypes) {
  EXPECT_FALSE(is_json_content_type(std::nullopt));
  // Refused: a missing header, other types or subtypes, and an empty name before "+json". Also
  // refused: any blank around or inside the type, a parameter lacking a name, a value or its
  // closing quote, and control or non-ASCII bytes.
  const char* refused[] = {
      "",
      "text/json",
      "text/plain",
      "application/xml",
      "application/jsonx",
      "application/json-patch",
      "application/+json",
      "application/json+",
      "application/*",
      "*/*",
      "json",
      "application/",
      "/json",
      " application/json",
      "application/json ",
      "application /json",
      "application/json\t",
      "application/json; charset",
      "application/json; =utf-8",
      "application/json; charset=\"utf-8",
      "application/json\x01",
      "application/js\xC3\xB6n",
  };
  for (const char* type : refused) EXPECT_FALSE(is_json_content_type(type)) << type;
}

TEST(JsonBodyRejections, TextsAndStatuses) {
  // Each rejection pairs a fixed message with a status: 415 for the type, 413 for size and 400 for
  // transport. The transport reason is appended after the colon.
  const auto type = content_type_rejection();
  EXPECT_EQ(rejection_status(type), 415);
  EXPECT_EQ(type.message, "Expected request with `Content-Type: application/json`");
  const auto large = too_large_rejection();
  EXPECT_EQ(rejection_status(large), 413);
  EXPECT_EQ(large.message, "Failed to buffer the request body: length limit exceeded");
  const auto transport = transport_rejection("connection reset");
  EXPECT_EQ(rejection_status(transport), 400);
  EXPECT_EQ(transport.message, "Failed to buffer the request body: connection reset");

  ReadFailure data;
  data.kind = ReadFailure::Class::Data;
  data.message = "missing field `pin`";
  data.column = 16;
  const auto unprocessable = read_failure_rejection(data);
  EXPECT_EQ(rejection_status(unprocessable), 422);
  EXPECT_EQ(unprocessable.message,
            "Failed to deserialize the JSON body into the target type: missing field `pin` at line 1 column 16");

  ReadFailure syntax;
  syntax.message = "EOF while parsing a value";
  const auto malformed = read_failure_rejection(syntax);
  EXPECT_EQ(rejection_status(malformed), 400);
  EXPECT_EQ(malformed.message,
            "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0");
}

// The state is left at its default, which the body reader treats as complete, so only the bytes
// matter.
ReceivedBody complete(std::string_view bytes) {
  ReceivedBody body;
  body.bytes = bytes;
  return body;
}

TEST(JsonBodyValue, StepsInOrder) {
  // Text after the first value is not examined. Keys come back sorted, so {"b":…,"a":…} writes "a"
  // first.
  auto value = read_json_body_value("application/json", complete(R"({"b":[1,2],"a":null} trailing)"));
  ASSERT_TRUE(value);
  EXPECT_EQ(write_json(*value), R"({"a":null,"b":[1,2]})");

  ReceivedBody too_large;
  too_large.state = ReceivedBody::State::TooLarge;
  // The type is checked before the body's state, so a TooLarge body with the wrong type still gets
  // 415.
  auto wrong_type_first = read_json_body_value("text/plain", too_large);
  ASSERT_FALSE(wrong_type_first);
  EXPECT_EQ(rejection_status(wrong_type_first.error()), 415);

  auto large = read_json_body_value("application/json", too_large);
  ASSERT_FALSE(large);
  EXPECT_EQ(rejection_status(large.error()), 413);

  // A complete body one byte over kBodyLimit is refused with 413, the same as a TooLarge state,
  // even though it is only blanks.
  const std::string over(kBodyLimit + 1, ' ');
  auto over_limit = read_json_body_value("application/json", complete(over));
  ASSERT_FALSE(over_limit);
  EXPECT_EQ(rejection_status(over_limit.error()), 413);

  ReceivedBody broken;
  broken.state = ReceivedBody::State::Failed;
  broken.failure = "unexpected end of chunked body";
  auto transport = read_json_body_value("application/json", broken);
  ASSERT_FALSE(transport);
  EXPECT_EQ(rejection_status(transport.error()), 400);
  EXPECT_EQ(transport.error().message, "Failed to buffer the request body: unexpected end of chunked body");

  // An empty complete body is a syntax failure at column 0, with no separate empty-body case.
  auto empty = read_json_body_value("application/json", complete(""));
  ASSERT_FALSE(empty);
  EXPECT_EQ(rejection_status(empty.error()), 400);
  EXPECT_EQ(empty.error().message,
            "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0");
}

// Depth 127 is read. The 128th '[' fails at column 128, with a path of 127 "[0]" steps leading to
// it.
TEST(JsonBodyValue, NestingAllowance) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(read_json_body_value("application/json", complete(ok)));

  const std::string deep = std::string(128, '[') + std::string(128, ']');
  auto refused = read_json_body_value("application/json", complete(deep));
  ASSERT_FALSE(refused);
  EXPECT_EQ(rejection_status(refused.error()), 400);
  std::string path;
  for (int i = 0; i < 127; ++i) path += "[0]";
  EXPECT_EQ(refused.error().message,
            "Failed to parse the request body as JSON: " + path + ": recursion limit exceeded at line 1 column 128");

  // kBodyLimit opening brackets fit the size limit. The body therefore fails on depth with 400,
  // not 413.
  const std::string brackets(kBodyLimit, '[');
  auto huge = read_json_body_value("application/json", complete(brackets));
  ASSERT_FALSE(huge);
  EXPECT_EQ(rejection_status(huge.error()), 400);
}

}  // namespace
}  // namespace brasvel::json
