/*
 * Checks base64 in both directions. Known pairs cover every padding case and a zero byte, and all
 * 256 byte values make a round trip. The strict decoder refuses every other form, while the
 * forgiving decoder reads what a browser would.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace brasvel {
namespace {

TEST(Base64, EncodesAndDecodesEveryLengthAndByte) {
  const std::pair<std::string, std::string> known[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [bytes, text] : known) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Dropping 0 to 3 leading bytes gives lengths 256, 255, 254 and 253. Their remainders mod 3 are
  // 1, 0, 2 and 1, so each of the two-pad, no-pad and one-pad endings is checked.
  for (std::size_t cut = 0; cut < 4; ++cut) {
    const std::string bytes = all.substr(cut);
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << cut;
  }
}

TEST(Base64, RefusesAnyOtherForm) {
  // Refused: short or missing padding, padding before the end, blanks, the URL-safe '-' and '_',
  // and set leftover bits. In "Zh==" the low bits of 'h' are set, and in "Zm+=" the low bits of
  // '+' are set.
  for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm9-", "Zm9_", "Zh==",
                           "Zm9=Zm9v", "Zm+="}) {
    EXPECT_EQ(base64_decode(text), std::nullopt) << text;
  }
}

// As browsers read a data URL's base64: blanks skipped, padding optional,
// leftover bits dropped; a length no base64 has, or another character, fails.
TEST(Base64, TheForgivingFormReadsWhatBrowsersRead) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Zm9v", "foo"},       {"Zg==", "f"},          {"Zg", "f"},           {"Zg=", "f"},
      {"Zm 9v\n", "foo"},    {"\tZm8=\r\f", "fo"},  {"Zh", "f"},           {"", ""},
      {"Z", std::nullopt},   {"Zm9vZ", std::nullopt}, {"Zm9-", std::nullopt}, {"Zg==Zg==", std::nullopt},
  };
  // "Zh" decodes to "f" here though "Zh==" is refused strictly, because the leftover bits are
  // dropped. "Z" and "Zm9vZ" have lengths of 1 mod 4, which no encoding yields.
  for (const auto& [text, bytes] : cases) EXPECT_EQ(base64_decode_forgiving(text), bytes) << text;
}

}  // namespace
}  // namespace brasvel
