// gzip through zlib: what is compressed reads back the same, and what is not
// a whole gzip stream reads as nothing.
#include "common/gzip.h"
#include "support/gzip_decompress.h"

#include <gtest/gtest.h>

#include <string>

namespace brasvel {
namespace {

std::string sample(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "{\"id\":\"po" + std::to_string(i * 7919 % 100003) + "\"},";
  text.resize(size);
  return text;
}

TEST(Gzip, CompressedBytesReadBackTheSameAtEveryLevel) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1500}, std::size_t{300'000}}) {
    const std::string text = sample(size);
    for (const int level : {kGzipFast, kGzipDefault, kGzipBest}) {
      const auto packed = gzip_compress(text, level);
      ASSERT_TRUE(packed) << size;
      // A gzip member: magic bytes 1f 8b, deflate.
      ASSERT_GE(packed->size(), 18u);
      EXPECT_EQ(static_cast<unsigned char>((*packed)[0]), 0x1f);
      EXPECT_EQ(static_cast<unsigned char>((*packed)[1]), 0x8b);
      EXPECT_EQ(gzip_decompress(*packed), text) << size << " at level " << level;
      if (size >= 1500) {
        EXPECT_LT(packed->size(), text.size() / 3);
      }
    }
  }
}

TEST(Gzip, AMemberWrittenPieceByPieceReadsBackAsTheWhole) {
  // Pieces of every size, among them empty ones and one far beyond the first
  // room the writer takes.
  const std::string text = sample(3'000'000);
  const std::size_t cuts[] = {0, 0, 1, 70, 70, 65'536, 100'000, 2'900'000, text.size()};
  GzipWriter writer(kGzipFast);
  ASSERT_TRUE(writer.ok());
  for (std::size_t i = 1; i < std::size(cuts); ++i) {
    writer.write(std::string_view(text).substr(cuts[i - 1], cuts[i] - cuts[i - 1]));
  }
  const auto packed = writer.finish();
  ASSERT_TRUE(packed);
  EXPECT_EQ(gzip_decompress(*packed), text);
  EXPECT_FALSE(writer.ok());  // finished
  EXPECT_FALSE(writer.finish());

  GzipWriter empty;
  EXPECT_EQ(gzip_decompress(empty.finish().value_or("")), "");
}

TEST(Gzip, MembersOneAfterAnotherReadAsOneText) {
  const auto first = gzip_compress("one, ");
  const auto second = gzip_compress("two");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(gzip_decompress(*first + *second), "one, two");
}

TEST(Gzip, WhatIsNotAWholeGzipStreamReadsAsNothing) {
  const auto packed = gzip_compress(sample(5000));
  ASSERT_TRUE(packed);
  std::string flipped = *packed;
  flipped[flipped.size() - 6] ^= 0x55;  // the checksum no longer matches
  for (const std::string& bad : {std::string(), std::string("plain text"), packed->substr(0, packed->size() / 2),
                                 packed->substr(0, packed->size() - 1), flipped, *packed + "x"}) {
    EXPECT_FALSE(gzip_decompress(bad)) << bad.size();
  }
  // More than the limit allows.
  EXPECT_FALSE(gzip_decompress(*packed, 4999));
  EXPECT_EQ(gzip_decompress(*packed, 5000)->size(), 5000u);
}

}  // namespace
}  // namespace brasvel
