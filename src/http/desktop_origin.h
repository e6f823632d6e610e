// The origin of the program's own desktop window, allowed to call the host
// from another origin.
#pragma once

#include <string_view>

namespace brasvel::http {

inline constexpr std::string_view kDesktopOrigin = "brasvel://localhost";

}  // namespace brasvel::http
