#include "common/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace brasvel {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"Sara", "Sara"},
      {"  Sara  ", "Sara"},
      {"\t\n\v\f\rSara\r\n", "Sara"},
      {"Anna Maria", "Anna Maria"},  // inner blanks stay
      {"   ", ""},
      {"", ""},
      {"\xC2\xA0L\xC3\xA9\x61\xE3\x80\x80", "L\xC3\xA9\x61"},            // U+00A0 ... U+3000
      {"\xC2\x85\xE1\x9A\x80x\xE2\x80\xA8\xE2\x80\xA9", "x"},            // U+0085 U+1680 x U+2028 U+2029
      {"\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F" "a", "a"},     // U+2000 U+200A U+202F U+205F
      {"\xE2\x80\x8B" "a\xE2\x80\x8B", "\xE2\x80\x8B" "a\xE2\x80\x8B"},  // U+200B is not white space
      {"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},                          // nor is U+FEFF
      {"\xE2\x80\x83", ""},                                              // U+2003 alone
      {" \xFF ", "\xFF"},                                                // invalid bytes end the trim
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace brasvel
