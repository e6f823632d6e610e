// The lists of HTTP header values: comma-separated elements ("gzip;q=0.5, br"),
// each with semicolon-separated parameters.
#pragma once

#include <string_view>

#include "common/white_space.h"

namespace brasvel::server {

// The first element of `rest` up to `separator`, trimmed; `rest` keeps what
// follows the separator (nothing once the last element is taken).
inline std::string_view take_list_element(std::string_view& rest, char separator = ',') {
  const auto end = rest.find(separator);
  const std::string_view element = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return trim_white_space(element);
}

}  // namespace brasvel::server
