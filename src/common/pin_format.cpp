/*
 * Checks the length before scanning, so only strings of 4 to 6 bytes reach the digit check.
 */
#include "common/pin_format.h"

#include <algorithm>

namespace brasvel {

bool is_valid_pin_format(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 6) return false;
  return std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace brasvel
