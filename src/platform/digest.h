// Digests of byte strings, computed by GLib: a fixed-size name for text too
// long to keep as it is.
#pragma once

#include <string>
#include <string_view>

namespace brasvel::platform {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace brasvel::platform
