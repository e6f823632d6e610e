// gzip (RFC 1952) through zlib: the compressed form of replies and of the
// front end's files, and its reading back.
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

// The bytes of a gzip stream (one or more members), or nothing when it is
// not gzip, is cut short or would exceed `limit` bytes.
std::optional<std::string> gzip_decompress(std::string_view compressed, std::size_t limit = 256u << 20);

}  // namespace brasvel
