// The PIN rule of staff users: 4 to 6 ASCII digits.
#pragma once

#include <string_view>

namespace brasvel {

// True when `pin` is 4 to 6 bytes long and each is an ASCII digit 0 to 9.
bool is_valid_pin_format(std::string_view pin);

}  // namespace brasvel
