// Protocol tokens compared without regard to ASCII case (header names, media
// types, schemes); other bytes must be equal.
#pragma once

#include <string_view>

namespace brasvel {

bool iequals(std::string_view a, std::string_view b);

}  // namespace brasvel
