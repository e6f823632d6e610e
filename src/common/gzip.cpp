#include "common/gzip.h"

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

std::optional<std::string> gzip_compress(std::string_view bytes, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(std::min(bytes.size(), kPiece))) + 32);
  const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  std::size_t written = 0;
  int status = Z_OK;
  do {
    if (stream.avail_in == 0 && left > 0) {
      const std::size_t piece = std::min(left, kPiece);
      stream.next_in = const_cast<Bytef*>(next);
      stream.avail_in = static_cast<uInt>(piece);
      next += piece;
      left -= piece;
    }
    if (written == out.size()) out.resize(out.size() * 2);
    const std::size_t room = std::min(out.size() - written, kPiece);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    stream.avail_out = static_cast<uInt>(room);
    status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    written += room - stream.avail_out;
  } while (status != Z_STREAM_END && (status == Z_OK || status == Z_BUF_ERROR));
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace brasvel
