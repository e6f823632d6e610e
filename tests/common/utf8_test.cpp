/*
 * Tests the UTF-8 helpers: validation of well-formed and ill-formed byte sequences, lossy repair
 * that puts a replacement character where the text breaks, and counting and cutting text only on
 * character boundaries, never inside a multi-byte sequence.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace brasvel {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ascii", true},
      {"caf\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x8d\x95", true},
      {"\xef\xbf\xbf", true},
      {"\xf4\x8f\xbf\xbf", true},
      {"\xc3", false},
      {"\xc0\xaf", false},
      {"\xe0\x80\xaf", false},
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
      {"\xf0\x9f\x8d", false},
      {"\x80", false},
      {"\xff", false},
      {"ok\xe2\x82", false},
      // Long ASCII runs, then other bytes at several places.
      {"0123456789abcdef", true},
      {"0123456789abcdef\x80", false},
      {"01234567\xff" "89abcdef", false},
      {"0123456\xc3\xa9" "789abcdef", true},
      {"0123456789abcde\xe2\x82\xac", true},
      {"0123456789abcdef0123456\xe2\x82", false},
      {"0123456789abcdef0123456\xed\xa0\x80" "zz", false},
  };
  // PrintToString shows the failing case's bytes escaped, so an invalid sequence still reads in
  // the test log.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, LossyRepairReplacesEachIllFormedPart) {
  EXPECT_EQ(utf8_lossy("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(utf8_lossy("a\xff" "b"), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(utf8_lossy("\xf0\x9f\x8d"), "\xef\xbf\xbd");          // one truncated sequence: one U+FFFD
  EXPECT_EQ(utf8_lossy("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // a surrogate: byte by byte
  EXPECT_EQ(utf8_lossy("ok\xe2\x82"), "ok\xef\xbf\xbd");
}

TEST(Utf8, CountsAndCutsBetweenCharacters) {
  // The nine bytes count as five characters: T, h, a two-byte sequence, the space, and a
  // three-byte sequence.
  EXPECT_EQ(utf8_char_count("Th\xc3\xa9 \xe2\xb5\x9c"), 5u);
  EXPECT_EQ(utf8_prefix_chars("Th\xc3\xa9!", 3), "Th\xc3\xa9");
  EXPECT_EQ(utf8_prefix_chars("ab", 5), "ab");
  // A three-byte cap would split the two-byte sequence at bytes 2 and 3, so the cut falls back to
  // the two bytes before it.
  EXPECT_EQ(utf8_prefix_bytes("Th\xc3\xa9!", 3), "Th");
  EXPECT_EQ(utf8_prefix_bytes("Th\xc3\xa9!", 4), "Th\xc3\xa9");
  EXPECT_EQ(utf8_prefix_bytes("ab", 0), "");
}

}  // namespace
}  // namespace brasvel
