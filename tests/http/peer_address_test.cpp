#include "http/peer_address.h"

#include <gtest/gtest.h>

namespace brasvel::http {
namespace {

TEST(PeerAddress, FormatsIpv4AndIpv6Canonically) {
  const std::pair<std::string, std::string> cases[] = {
      {"192.168.1.7", "192.168.1.7"},
      {"0.0.0.0", "0.0.0.0"},
      {"::1", "::1"},
      {"::", "::"},
      {"2001:db8::1", "2001:db8::1"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group is not shortened
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of equal runs
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longest run
      {"fe80::1:2", "fe80::1:2"},
      {"1:0:0:0:0:0:0:0", "1::"},
      {"::ffff:192.168.1.7", "::ffff:192.168.1.7"},
      {"::192.168.1.7", "::c0a8:107"},
      {"64:ff9b::c0a8:107", "64:ff9b::c0a8:107"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(format_ip(boost::asio::ip::make_address(input)), expected) << input;
  }
}

}  // namespace
}  // namespace brasvel::http
