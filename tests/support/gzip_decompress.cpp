#include "support/gzip_decompress.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace brasvel {

namespace {

// Window bits 15 with 16 added: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindow = 15 + 16;

// zlib counts in uInt: feed larger inputs in pieces.
constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();

}  // namespace

std::optional<std::string> gzip_decompress(std::string_view compressed, std::size_t limit) {
  if (compressed.empty()) return std::nullopt;
  std::string out;
  const auto* next = reinterpret_cast<const Bytef*>(compressed.data());
  std::size_t left = compressed.size();
  char buffer[64 * 1024];
  // One member per turn: zlib ends at the end of a member.
  while (left > 0) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK) return std::nullopt;
    bool ended = false;
    bool failed = false;
    while (!ended && !failed) {
      if (stream.avail_in == 0) {
        if (left == 0) break;  // cut short
        const std::size_t piece = std::min(left, kPiece);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        left -= piece;
      }
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      const int status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t produced = sizeof buffer - stream.avail_out;
      failed = (status != Z_OK && status != Z_STREAM_END) || produced > limit - out.size();
      if (!failed) out.append(buffer, produced);
      ended = status == Z_STREAM_END;
    }
    // What zlib was given past the member's end belongs to the next one.
    left += stream.avail_in;
    next -= stream.avail_in;
    inflateEnd(&stream);
    if (!ended || failed) return std::nullopt;
  }
  return out;
}

}  // namespace brasvel
