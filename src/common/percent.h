// Percent-encoding of URL parts: path segments and their parameters, query
// values, and the bodies of data URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brasvel {

// Decodes every "%XY" (two hex digits) to its byte; a '%' not followed by two
// hex digits stays as it is. '+' is not a blank in paths.
std::string percent_decode(std::string_view text);

// Decodes a query value as a form writes it: '+' is a blank and "%XY" its
// byte; nothing when a '%' is not followed by two hex digits.
std::optional<std::string> form_decode(std::string_view text);

// Encodes one path segment: unreserved characters and the sub-delimiters
// ":@!$&'()*+,;=" stay, every other byte becomes "%XY" (upper-case hex), so
// the result holds no '/', '\', '?', '#', blank or control byte.
std::string percent_encode_segment(std::string_view segment);

// Encodes text as the browser's encodeURIComponent does with its UTF-8:
// letters, digits and "-_.!~*'()" stay, every other byte becomes "%XY"
// (upper-case hex).
std::string percent_encode_component(std::string_view text);

}  // namespace brasvel
