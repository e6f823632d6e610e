/*
 * Checks read_whole_text for unsigned targets. In-range integers are read, and every other text
 * fails with a message naming the offending value or its kind and the expected type.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "common/json_read_record.h"

namespace brasvel::json {
namespace {

// Returns the failure message, or "read" on success, so a wrongly accepted text shows up as a
// mismatch rather than a bad error() call.
template <class T>
std::string failure_of(std::string_view text) {
  auto read = read_whole_text<T>(text);
  return read ? std::string("read") : read.error().message;
}

TEST(JsonReadUnsigned, RangesAndKinds) {
  EXPECT_EQ(read_whole_text<std::uint32_t>("4294967295").value(), 4294967295u);
  // "-0" reads as 0, but "-1" is an invalid value. A float, even the whole "58.0", is an invalid
  // type, as are a string and null.
  EXPECT_EQ(read_whole_text<std::uint32_t>("-0").value(), 0u);
  EXPECT_EQ(read_whole_text<std::uint8_t>("255").value(), 255);
  EXPECT_EQ(failure_of<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(failure_of<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(failure_of<std::uint32_t>("1.5"), "invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(failure_of<std::uint8_t>("256"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(failure_of<std::uint8_t>("58.0"), "invalid type: floating point `58.0`, expected u8");
  EXPECT_EQ(failure_of<std::uint8_t>("\"58\""), "invalid type: string \"58\", expected u8");
  EXPECT_EQ(failure_of<std::uint8_t>("null"), "invalid type: null, expected u8");
}

}  // namespace
}  // namespace brasvel::json
