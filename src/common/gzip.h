// gzip (RFC 1952) through zlib: the compressed form of replies and of the
// front end's files, whole or written piece by piece.
#pragma once

#include <cstddef>
#include <memory>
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

// One gzip member written piece by piece into memory: the input is never
// held, only its compressed form.
class GzipWriter {
 public:
  explicit GzipWriter(int level = kGzipDefault);
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  // False when zlib could not start (no memory) or failed since.
  bool ok() const;
  void write(std::string_view bytes);
  // The whole member; nothing when the writer is not ok. Ends the writer.
  std::optional<std::string> finish();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace brasvel
