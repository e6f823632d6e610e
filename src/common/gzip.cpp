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

// The room the output grows by when it is full: the first step for small
// replies, then a quarter of what it holds, so that a large member is not
// copied often.
constexpr std::size_t kFirstRoom = 16 * 1024;

}  // namespace

struct GzipWriter::Stream {
  z_stream zlib{};
  std::string out;
  std::size_t written = 0;
  bool started = false;
  bool ok = false;

  ~Stream() {
    if (started) deflateEnd(&zlib);
  }

  // Feeds `bytes` to zlib with `flush`; true once the member has ended.
  bool deflate_all(std::string_view bytes, int flush) {
    const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    for (;;) {
      if (zlib.avail_in == 0 && left > 0) {
        const std::size_t piece = std::min(left, kPiece);
        zlib.next_in = const_cast<Bytef*>(next);
        zlib.avail_in = static_cast<uInt>(piece);
        next += piece;
        left -= piece;
      }
      if (written == out.size()) out.resize(out.size() + std::max(kFirstRoom, out.size() / 4));
      const std::size_t room = std::min(out.size() - written, kPiece);
      zlib.next_out = reinterpret_cast<Bytef*>(out.data() + written);
      zlib.avail_out = static_cast<uInt>(room);
      const int status = deflate(&zlib, left == 0 ? flush : Z_NO_FLUSH);
      written += room - zlib.avail_out;
      if (status == Z_STREAM_END) return true;
      if (status != Z_OK && status != Z_BUF_ERROR) {
        ok = false;
        return false;
      }
      // Short of the end: done once zlib took every byte and had room to spare.
      if (flush == Z_NO_FLUSH && left == 0 && zlib.avail_in == 0 && zlib.avail_out > 0) return false;
    }
  }
};

GzipWriter::GzipWriter(int level) : stream_(std::make_unique<Stream>()) {
  stream_->started =
      deflateInit2(&stream_->zlib, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  stream_->ok = stream_->started;
}

GzipWriter::~GzipWriter() = default;

bool GzipWriter::ok() const { return stream_->ok; }

void GzipWriter::write(std::string_view bytes) {
  if (stream_->ok && !bytes.empty()) stream_->deflate_all(bytes, Z_NO_FLUSH);
}

std::optional<std::string> GzipWriter::finish() {
  if (!stream_->ok || !stream_->deflate_all({}, Z_FINISH)) return std::nullopt;
  stream_->ok = false;
  std::string out = std::move(stream_->out);
  out.resize(stream_->written);
  out.shrink_to_fit();
  return out;
}

std::optional<std::string> gzip_compress(std::string_view bytes, int level) {
  GzipWriter writer(level);
  writer.write(bytes);
  return writer.finish();
}

}  // namespace brasvel
