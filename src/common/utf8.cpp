/*
 * Checks, repairs, counts and cuts UTF-8. sequence_length is the single decoder behind
 * is_valid_utf8 and utf8_lossy, and it also tells how many bytes one U+FFFD replaces. The counting
 * and cutting functions only test for continuation bytes (10xxxxxx), so they expect well-formed
 * text.
 */
#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace brasvel {
namespace {

// The length of the well-formed sequence at `p`, or 0 when it is not one; in
// `prefix`, how many bytes at `p` begin a well-formed sequence (at least 1):
// the part one U+FFFD replaces.
std::size_t sequence_length(const unsigned char* p, const unsigned char* end, std::size_t& prefix) {
  const unsigned char c = *p;
  prefix = 1;
  if (c < 0x80) return 1;
  int extra;
  // lo and hi bound the second byte only: E0 needs A0..BF, so E0 80 80 (an overlong form) fails.
  // ED, F0 and F4 likewise shut out surrogates, overlong forms and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i <= extra; ++i) {
    // A sequence cut short by the end of the text is ill-formed.
    if (p + i >= end) return 0;
    const unsigned char low = i == 1 ? lo : 0x80;
    const unsigned char high = i == 1 ? hi : 0xBF;
    if (p[i] < low || p[i] > high) return 0;
    // E2 82 followed by "A" returns 0 with prefix 2: one U+FFFD stands for E2 82, then "A" is read
    // on its own.
    prefix = static_cast<std::size_t>(i) + 1;
  }
  return static_cast<std::size_t>(extra) + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time: most stored text is ASCII.
    while (end - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, sizeof block);
      // A byte with its top bit set leaves the fast path.
      if ((block & 0x8080808080808080ULL) != 0) break;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t prefix = 0;
    const std::size_t length = sequence_length(p, end, prefix);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  while (p < end) {
    std::size_t prefix = 0;
    const std::size_t length = sequence_length(p, end, prefix);
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      p += prefix;
    } else {
      out.append(text.substr(static_cast<std::size_t>(p - begin), length));
      p += length;
    }
  }
  return out;
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view utf8_prefix_chars(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte of character chars+1: "añb" with chars 2 gives "añ".
      if (seen == chars) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace brasvel
