// Percent-encoding of URL path segments.
#pragma once

#include <string>
#include <string_view>

namespace brasvel::http {

// Decodes every "%XY" (two hex digits) to its byte; a '%' not followed by two
// hex digits stays as it is. '+' is not a blank in paths.
std::string percent_decode(std::string_view text);

// Encodes one path segment: unreserved characters and the sub-delimiters
// ":@!$&'()*+,;=" stay, every other byte becomes "%XY" (upper-case hex), so
// the result holds no '/', '\', '?', '#', blank or control byte.
std::string percent_encode_segment(std::string_view segment);

}  // namespace brasvel::http
