// UTF-8 validation, repair and counting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brasvel {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed part replaced by U+FFFD (one per maximal
// ill-formed prefix); well-formed text comes back unchanged.
std::string utf8_lossy(std::string_view text);

// The number of characters of well-formed `text` (bytes that do not continue
// a sequence).
std::size_t utf8_char_count(std::string_view text);

// The first `chars` characters of well-formed `text` (all of it when shorter).
std::string_view utf8_prefix_chars(std::string_view text, std::size_t chars);

// The longest beginning of well-formed `text` of at most `max_bytes` bytes
// that ends between two characters.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);

}  // namespace brasvel
