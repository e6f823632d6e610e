// SHA-256 (FIPS 180-4) of a byte string: a fixed-size name for text too long
// to keep as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brasvel {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace brasvel
