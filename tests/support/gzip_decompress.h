// Reading gzip back, for the tests of what the host compresses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brasvel {

// The bytes of a gzip stream (one or more members), or nothing when it is
// not gzip, is cut short or would exceed `limit` bytes.
std::optional<std::string> gzip_decompress(std::string_view compressed, std::size_t limit = 256u << 20);

}  // namespace brasvel
