// gzip (RFC 1952) through zlib: the compressed form of replies and of the
// front end's files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brasvel {

// Levels as zlib counts them: 1 fastest to 9 smallest.
inline constexpr int kGzipFast = 1;
inline constexpr int kGzipDefault = 6;
inline constexpr int kGzipBest = 9;

// `bytes` as one gzip member; nothing when zlib cannot start (no memory).
std::optional<std::string> gzip_compress(std::string_view bytes, int level = kGzipDefault);

}  // namespace brasvel
