/*
 * Encodes bytes as padded standard base64 and decodes it in a strict form and a lenient form. Each
 * decoder handles the padding itself and passes the rest to one shared loop. That loop maps
 * characters through a compile-time lookup table and returns the bits left after the last whole
 * byte. The strict form demands those bits be zero; the lenient form drops them.
 */
#include "common/base64.h"

#include <array>
#include <cstdint>

namespace brasvel {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's value in the alphabet, -1 for any other byte.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

// The bytes of base64 `data` without its padding; `leftover` gets the bits
// past the last whole byte. Nothing for a character outside the alphabet.
std::optional<std::string> decode_unpadded(std::string_view data, std::uint32_t& leftover) {
  std::string out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : data) {
    const int value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    // Only the buffer's low bits matter: at most 13 are pending before a byte is taken, and older
    // bits are simply shifted out.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Example: "QQ" is 12 bits, giving one byte 0x41 and 4 leftover zero bits.
  leftover = buffer & ((1u << bits) - 1);
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    // Example: the single byte 'M' gives "TQ=="; two leftover bytes give three characters and one
    // '='.
    const std::uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A '=' anywhere else stays in the data and fails the table lookup, so "A=B=" is rejected.
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with('=')) {
    padding = 1;
  }
  // Example: "QR==" decodes to 'A' but leaves the bits 0001, so it is refused, while "QQ==" gives
  // "A".
  std::uint32_t leftover = 0;
  auto out = decode_unpadded(text.substr(0, text.size() - padding), leftover);
  // What is left over is the padding's share: zero bits only.
  if (leftover != 0) return std::nullopt;
  return out;
}

std::optional<std::string> base64_decode_forgiving(std::string_view text) {
  std::string data;
  data.reserve(text.size());
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') data.push_back(c);
  }
  // These two steps drop one or two trailing '=': "QQ==" becomes "QQ=" and then "QQ", and "QQ="
  // becomes "QQ".
  if (data.size() % 4 == 0 && data.ends_with('=')) data.pop_back();
  if (data.size() % 4 == 3 && data.ends_with('=')) data.pop_back();
  // One character beyond whole groups carries only 6 bits, too few for a byte.
  if (data.size() % 4 == 1) return std::nullopt;
  std::uint32_t leftover = 0;
  return decode_unpadded(data, leftover);
}

}  // namespace brasvel
