/*
 * Turns raw IP bytes into text: IPv4 as dotted decimal, IPv4-mapped IPv6 with a dotted tail, and
 * other IPv6 as lower-case hex groups with the longest zero run compressed.
 */
#include "http/peer_address.h"

#include <cstdio>

namespace brasvel::http {

namespace {

std::string dotted(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

}  // namespace

std::string format_ipv6(const std::array<std::uint8_t, 16>& bytes) {
  // Mapped means ten zero bytes, then FF FF; the last four bytes are the IPv4 address.
  bool mapped = bytes[10] == 0xFF && bytes[11] == 0xFF;
  for (int i = 0; i < 10; ++i) mapped = mapped && bytes[i] == 0;
  if (mapped) return "::ffff:" + dotted(bytes[12], bytes[13], bytes[14], bytes[15]);

  std::array<unsigned, 8> groups{};
  for (int i = 0; i < 8; ++i) groups[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];

  // The longest run of two or more zero groups (the first on a tie) becomes "::".
  int best_start = -1;
  // Starting at 1 means a lone zero group is never compressed, so 1:0:2:3:4:5:6:7 stays whole.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }

  std::string out;
  char group[8];
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += "::";
      // Skips the compressed groups; the loop's ++i then lands on the first group after the run.
      i += best_length - 1;
      continue;
    }
    // No separator goes after "::" or before the first group: 2001:db8:0:0:0:0:0:1 gives
    // "2001:db8::1".
    if (!out.empty() && !out.ends_with(':')) out += ':';
    std::snprintf(group, sizeof group, "%x", groups[i]);
    out += group;
  }
  return out;
}

std::string format_ip(const boost::asio::ip::address& address) {
  if (address.is_v4()) {
    const auto b = address.to_v4().to_bytes();
    return dotted(b[0], b[1], b[2], b[3]);
  }
  const auto b = address.to_v6().to_bytes();
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = b[i];
  return format_ipv6(bytes);
}

}  // namespace brasvel::http
