/*
 * Checks the JSON reader. read_json_value builds a Json from the first value in a text and ignores
 * what follows. read_json_outline keeps the raw text of each top-level member, and
 * for_each_json_element builds array elements one at a time for a callback. parse_json_document
 * also requires that only whitespace follows. The readers share one failure form: a path of keys
 * and indexes, a message, and a line and column. The describe functions that render values inside
 * failure messages are checked last.
 */
#include "common/json_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/json_read_scanner.h"

namespace brasvel::json {
namespace {

TEST(JsonReadValue, ReadsEveryKindOfValue) {
  // Escapes are decoded to UTF-8 on reading. Writing sorts keys, so "a" comes out before "b".
  auto value = read_json_value(R"( {"b":[1,-2,3.5,true,false,null,"x\u00e9\n"],"a":{}} )");
  ASSERT_TRUE(value);
  EXPECT_EQ(write_json(*value), R"({"a":{},"b":[1,-2,3.5,true,false,null,"xé\n"]})");
}

TEST(JsonReadValue, Numbers) {
  // Integers stay unsigned up to the uint64 maximum and signed down to the int64 minimum. One past
  // the maximum becomes a double, "-0" becomes a float so its sign survives, and underflow to zero
  // is not an error.
  auto big = read_json_value("18446744073709551615");
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->is_number_unsigned());
  EXPECT_EQ(big->get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());

  auto lowest = read_json_value("-9223372036854775808");
  ASSERT_TRUE(lowest);
  EXPECT_TRUE(lowest->is_number_integer());
  EXPECT_EQ(lowest->get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());

  auto beyond = read_json_value("18446744073709551616");
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->is_number_float());
  EXPECT_EQ(beyond->get<double>(), 18446744073709551616.0);

  auto negative_zero = read_json_value("-0");
  ASSERT_TRUE(negative_zero);
  EXPECT_TRUE(negative_zero->is_number_float());
  EXPECT_TRUE(std::signbit(negative_zero->get<double>()));

  auto tiny = read_json_value("1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->get<double>(), 0.0);

  auto exact = read_json_value("0.1");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->get<double>(), 0.1);

  auto subnormal = read_json_value("5e-324");
  ASSERT_TRUE(subnormal);
  EXPECT_EQ(subnormal->get<double>(), std::numeric_limits<double>::denorm_min());
}

TEST(JsonReadValue, StringsAndEscapes) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"caf\xC3\xA9 \xD8\xB4\"", "caf\xC3\xA9 \xD8\xB4"},
  };
  for (const auto& c : cases) {
    auto value = read_json_value(c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error().detail();
    EXPECT_EQ(value->get<std::string>(), c.expected) << c.text;
  }
}

TEST(JsonReadValue, RepeatedKeyKeepsTheLastValue) {
  // The later value of a repeated key replaces the earlier one.
  auto value = read_json_value(R"({"a":1,"a":2})");
  ASSERT_TRUE(value);
  EXPECT_EQ(write_json(*value), R"({"a":2})");
}

TEST(JsonReadValue, TextAfterTheValueIsNotExamined) {
  // Trailing garbage is accepted here. parse_json_document is the reader that refuses it.
  auto value = read_json_value(R"({"a":1} {"b": nonsense)");
  ASSERT_TRUE(value);
  EXPECT_EQ(write_json(*value), R"({"a":1})");
}

TEST(JsonReadValue, SyntaxFailuresWithPositions) {
  struct Case {
    std::string text;
    const char* detail;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"fals3", "expected ident at line 1 column 5"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "[0]: expected value at line 1 column 2"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "a: EOF while parsing a value at line 1 column 5"},
      {R"({"a":[1,{"b":tru}]})", "a[1].b: expected ident at line 1 column 17"},
      {R"({"a":[1,]})", "a: trailing comma at line 1 column 9"},
      {R"({"a":[1,}]})", "a[1]: expected value at line 1 column 9"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\)", "EOF while parsing a string at line 1 column 2"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\x01z\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nz\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xC3\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1.5e309", "number out of range at line 1 column 8"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {"[\n1,\n2\n", "EOF while parsing a list at line 4 column 0"},
      {"{\r\n  \"a\": [1,\r\n  ]}", "a: trailing comma at line 3 column 3"},
  };
  for (const auto& c : cases) {
    auto value = read_json_value(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error().detail(), c.detail) << c.text;
    EXPECT_EQ(value.error().kind, ReadFailure::Class::Syntax) << c.text;
    // Reading only the outline fails alike.
    auto outline = read_json_outline(c.text);
    ASSERT_FALSE(outline) << c.text;
    EXPECT_EQ(outline.error().detail(), c.detail) << c.text;
  }
}

// nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// index_path(2) gives "[0][0]", the path of the innermost bracket reached.
std::string index_path(std::size_t steps) {
  std::string out;
  for (std::size_t i = 0; i < steps; ++i) out += "[0]";
  return out;
}

TEST(JsonReadValue, NestingAllowance) {
  auto deepest = read_json_value(nested_arrays(127));
  ASSERT_TRUE(deepest) << deepest.error().detail();
  EXPECT_EQ(write_json(*deepest), nested_arrays(127));

  // The 128th opening bracket fails at column 128, inside 127 levels. The 128th object opened
  // likewise yields a path of 127 keys.
  auto too_deep = read_json_value(nested_arrays(128));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
  EXPECT_EQ(too_deep.error().kind, ReadFailure::Class::Syntax);
  EXPECT_EQ(too_deep.error().detail(), index_path(127) + ": recursion limit exceeded at line 1 column 128");

  std::string objects;
  for (int i = 0; i < 128; ++i) objects += R"({"a":)";
  auto too_deep_objects = read_json_value(objects);
  ASSERT_FALSE(too_deep_objects);
  EXPECT_EQ(too_deep_objects.error().message, "recursion limit exceeded");
  EXPECT_EQ(too_deep_objects.error().path.size(), 127u);

  // Although the outline keeps only member texts, depth still counts from the document. An object
  // holding 127 nested arrays is 128 deep and fails the same way, while one holding 126 passes.
  for (const std::string& text : {nested_arrays(128), objects, R"({"a":)" + nested_arrays(127) + "}"}) {
    auto outline = read_json_outline(text);
    ASSERT_FALSE(outline);
    EXPECT_EQ(outline.error().detail(), read_json_value(text).error().detail());
  }
  EXPECT_TRUE(read_json_outline(R"({"a":)" + nested_arrays(126) + "}"));
}

TEST(JsonReadOutline, KeepsTheTextOfEachMemberAndTheLastOfARepeatedKey) {
  // Member texts are kept as written, without surrounding blanks and with escapes undecoded. The
  // "}" inside a string does not end a member. The repeated "b" keeps its later text, leaving
  // three members.
  const std::string text = R"( {"b" : [1, {"x":"}"}] , "a":"\u00e9","b":  {"c":null} ,"n":-1.5e3} trailing)";
  auto outline = read_json_outline(text);
  ASSERT_TRUE(outline) << outline.error().detail();
  EXPECT_TRUE(outline->is_object);
  ASSERT_EQ(outline->members.size(), 3u);
  EXPECT_EQ(*outline->find("a"), R"("\u00e9")");
  EXPECT_EQ(*outline->find("b"), R"({"c":null})");
  EXPECT_EQ(*outline->find("n"), "-1.5e3");
  EXPECT_EQ(outline->find("c"), nullptr);

  // Any top-level value other than an object gives an outline with is_object false and no members.
  for (const std::string other : {"[1,2]", "\"x\"", "null", "7"}) {
    auto value = read_json_outline(other);
    ASSERT_TRUE(value) << other;
    EXPECT_FALSE(value->is_object) << other;
    EXPECT_TRUE(value->members.empty()) << other;
  }
  // A failure inside a member keeps the member's path and the document's position.
  const std::string broken = "{\"a\":1,\n\"b\":[true,nul]}";
  auto failed = read_json_outline(broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().detail(), "b[1]: expected ident at line 2 column 14");
  EXPECT_EQ(failed.error().detail(), read_json_value(broken).error().detail());
}

TEST(JsonReadOutline, ElementsAreBuiltOneAtATime) {
  std::vector<std::string> seen;
  // Repeated keys inside an element collapse to the last value, as in read_json_value.
  auto walked = for_each_json_element(R"( [ {"a":1,"a":2}, "x", [3] , null ] )", [&](Json& element, std::size_t index) {
    seen.push_back(std::to_string(index) + ":" + write_json(element));
    return true;
  });
  ASSERT_TRUE(walked);
  EXPECT_EQ(seen, (std::vector<std::string>{R"(0:{"a":2})", R"(1:"x")", "2:[3]", "3:null"}));

  seen.clear();
  walked = for_each_json_element("[1,2,3]", [&](Json& element, std::size_t) {
    seen.push_back(write_json(element));
    // Returning false from the callback stops the walk after the second element without making it
    // a failure.
    return seen.size() < 2;
  });
  ASSERT_TRUE(walked);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));

  // A top-level object, string or number, or an empty array, calls the callback zero times and
  // still succeeds.
  for (const std::string other : {"{\"a\":[1]}", "\"[1]\"", "7", "[]"}) {
    EXPECT_TRUE(for_each_json_element(other, [&](Json&, std::size_t) {
      ADD_FAILURE() << other;
      return true;
    }));
  }
  // The failure inside element 1 carries "[1]" in its path and the column within the whole
  // document.
  auto broken = for_each_json_element("[1,{]", [](Json&, std::size_t) { return true; });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().detail(), "[1]: key must be a string at line 1 column 5");
}

// Two MiB of '[' with no closing brackets fail on depth in both readers, not at the end of the
// text.
TEST(JsonReadValue, TwoMebibytesOfOpeningBrackets) {
  const std::string text(2 * 1024 * 1024, '[');
  auto value = read_json_value(text);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "recursion limit exceeded");
  auto document = parse_json_document(text);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().message, "recursion limit exceeded");
}

TEST(JsonParseDocument, OnlyWhitespaceMayFollow) {
  auto ok = parse_json_document(" {\"a\":[1,2]} \r\n\t");
  ASSERT_TRUE(ok);
  EXPECT_EQ(write_json(*ok), R"({"a":[1,2]})");

  auto trailing = parse_json_document(R"({"a":1} x)");
  ASSERT_FALSE(trailing);
  // The column points at the first non-whitespace byte after the value: 'x' is byte 9 of `{"a":1}
  // x`.
  EXPECT_EQ(trailing.error().detail(), "trailing characters at line 1 column 9");

  auto second = parse_json_document("[1][2]");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().detail(), "trailing characters at line 1 column 4");

  auto empty = parse_json_document("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().detail(), "EOF while parsing a value at line 1 column 0");
}

// detail() joins keys with dots and indexes in brackets, then adds ": ", the message, and " at
// line L column C". A leading index gets no dot, and an empty path drops the prefix and its colon.
TEST(JsonReadFailure, DetailJoinsThePath) {
  ReadFailure failure;
  failure.message = "invalid type: floating point `2.5`, expected i32";
  failure.path = {std::string("items"), std::size_t{1}, std::string("qty")};
  failure.line = 1;
  failure.column = 30;
  EXPECT_EQ(failure.detail(), "items[1].qty: invalid type: floating point `2.5`, expected i32 at line 1 column 30");

  failure.path = {std::size_t{2}, std::string("id")};
  EXPECT_EQ(failure.detail().substr(0, 8), "[2].id: ");

  failure.path.clear();
  failure.message = "missing field `pin`";
  failure.column = 16;
  EXPECT_EQ(failure.detail(), "missing field `pin` at line 1 column 16");
}

TEST(JsonDescribe, Doubles) {
  struct Case {
    double value;
    const char* text;
  };
  // Every value here is written as a plain decimal with a fractional part. Where
  // format_json_double would switch to exponents, as at 1e16 and 1.5e-7, describe_double stays
  // plain.
  const Case cases[] = {
      {2.0, "2.0"},
      {100.0, "100.0"},
      {2.5, "2.5"},
      {-3.25, "-3.25"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e16, "10000000000000000.0"},
      {1.5e-7, "0.00000015"},
      {2147483648.0, "2147483648.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_double(c.value), c.text) << c.text;
}

TEST(JsonDescribe, Strings) {
  EXPECT_EQ(describe_string("abc"), R"(string "abc")");
  EXPECT_EQ(describe_string("a\"b\\c"), R"(string "a\"b\\c")");
  EXPECT_EQ(describe_string("t\tn\nr\r"), R"(string "t\tn\nr\r")");
  EXPECT_EQ(describe_string(std::string("\0\x01\x1f\x7f", 4)), R"(string "\0\u{1}\u{1f}\u{7f}")");
  EXPECT_EQ(describe_string("\xC2\x85 caf\xC3\xA9"), "string \"\\u{85} caf\xC3\xA9\"");
}

}  // namespace
}  // namespace brasvel::json
