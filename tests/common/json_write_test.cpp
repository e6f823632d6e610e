/*
 * Checks the writer. format_json_double's number forms, append_json_string's escaping, and
 * write_json's key order and number kinds are each covered.
 */
#include "common/json_write.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace brasvel {
namespace {

TEST(JsonWriteDouble, NumberForms) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole doubles keep ".0" so they read back as floats. Plain decimals are used from 1e-5 up to
  // below 1e16, and exponents outside that range, with "+" on positive exponents. Digits are the
  // fewest that round-trip, as 0.1 + 0.2 shows. The literal 9007199254740993.0 already rounds to
  // 2^53 as a double.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {100.0, "100.0"},
      {12.0, "12.0"},
      {12.5, "12.5"},
      {17.5, "17.5"},
      {0.15, "0.15"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0025, "0.0025"},
      {-8.75, "-8.75"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {2.5e20, "2.5e+20"},
      {-2.5e20, "-2.5e+20"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_json_double(c.value), c.text) << c.text;
  }
}

// NaN and both infinities have no JSON form, so each is written as null.
TEST(JsonWriteDouble, NonFiniteIsNull) {
  EXPECT_EQ(format_json_double(std::nan("")), "null");
  EXPECT_EQ(format_json_double(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(format_json_double(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriteDouble, RoundTripsBitForBit) {
  // from_chars must give back the identical double from each text, including the smallest normal
  // value and a subnormal.
  const double values[] = {0.1, 1.0 / 3.0, 123456.789, 2.2250738585072014e-308, 4.9e-324, 1e22, 123e-7};
  for (double v : values) {
    const std::string text = format_json_double(v);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
  }
}

TEST(JsonWriteString, EscapesOnlyWhatMustBe) {
  struct Case {
    std::string input;
    const char* output;
  };
  // Only quote, backslash and bytes below 0x20 are escaped. '/', DEL and bytes above 0x7F are
  // copied whether or not they form valid UTF-8.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nfeed\r\t", R"("line\nfeed\r\t")"},
      {"\b\f", R"("\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"caf\xc3\xa9 \xd8\xb4\xd8\xa7\xd9\x8a", "\"caf\xc3\xa9 \xd8\xb4\xd8\xa7\xd9\x8a\""},
      {"\xff\xfe", "\"\xff\xfe\""},  // bytes are copied, never refused
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.input);
    EXPECT_EQ(out, c.output);
  }
}

TEST(JsonWrite, ValuesWithSortedKeysAndNumberKinds) {
  // Keys come out sorted whatever order they were given. Integers print without a fraction while
  // 2.0 and 8.0 keep ".0", and the 64-bit extremes print exactly.
  Json doc = {{"zeta", 1},     {"alpha", Json::array({1, 2.0, -3})}, {"Beta", nullptr},
              {"mid", true},   {"taxRate", 0},                       {"price", 8.0},
              {"n", {{"b", false}, {"a", "x"}}}};
  EXPECT_EQ(write_json(doc),
            R"({"Beta":null,"alpha":[1,2.0,-3],"mid":true,"n":{"a":"x","b":false},"price":8.0,"taxRate":0,"zeta":1})");
  EXPECT_EQ(write_json(Json::object()), "{}");
  EXPECT_EQ(write_json(Json::array()), "[]");
  EXPECT_EQ(write_json(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(write_json(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
}

TEST(JsonWrite, KeysInByteOrderNotLocaleOrder) {
  // Byte order puts upper case before lower case and non-ASCII after both.
  Json doc = {{"\xc3\xa9t\xc3\xa9", 1}, {"b", 2}, {"B", 3}, {"_", 4}};
  EXPECT_EQ(write_json(doc), "{\"B\":3,\"_\":4,\"b\":2,\"\xc3\xa9t\xc3\xa9\":1}");
}

TEST(JsonWrite, ParsedNumbersKeepTheirKind) {
  // The kind is fixed at parse: 1e2 and 1.0 are floats and print as 100.0 and 1.0. Json::parse
  // takes "-0" as an integer and prints 0, unlike read_json_value, which keeps it as a float.
  const Json parsed = Json::parse(R"({"a":1e2,"b":100,"c":-0,"d":1.0})");
  EXPECT_EQ(write_json(parsed), R"({"a":100.0,"b":100,"c":0,"d":1.0})");
}

}  // namespace
}  // namespace brasvel
