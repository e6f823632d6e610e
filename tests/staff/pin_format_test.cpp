/*
 * Table test of is_valid_pin_format: only strings of four to six ASCII digits are accepted.
 */
#include "staff/pin_format.h"

#include <gtest/gtest.h>

#include <string>

namespace brasvel::staff {
namespace {

TEST(PinFormat, FourToSixAsciiDigits) {
  struct Case {
    std::string pin;
    bool valid;
  };
  // The NUL case splits its literal so the escape stays \0, and passes length 4 so the string
  // keeps all four bytes.
  const Case cases[] = {
      {"", false},
      {"123", false},
      {"1234", true},
      {"0000", true},
      {"12345", true},
      {"123456", true},
      {"1234567", false},
      {"12a456", false},
      {"12 34", false},
      {" 1234", false},
      {"1234\n", false},
      {"-1234", false},
      {"\xD9\xA1\xD9\xA2\xD9\xA3", false},  // Arabic-Indic digits: six bytes, no ASCII digit
      {std::string("12\0" "4", 4), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_pin_format(c.pin), c.valid) << c.pin;
}

}  // namespace
}  // namespace brasvel::staff
