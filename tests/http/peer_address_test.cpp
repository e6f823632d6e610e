#include "http/peer_address.h"

#include <gtest/gtest.h>

#include "server/http_message.h"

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

// One device whatever form its address takes: an IPv4-mapped address is its
// IPv4 one, and the host's own machine stays so; every other text is kept.
TEST(PeerAddress, DeviceAddressIsTheIpv4FormOfAMappedAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {"::ffff:192.168.1.20", "192.168.1.20"},
      {"::FFFF:192.168.1.20", "192.168.1.20"},
      {"::ffff:127.0.0.1", "127.0.0.1"},
      {"192.168.1.20", "192.168.1.20"},
      {"::1", "::1"},
      {"2001:db8::1", "2001:db8::1"},
      {"::ffff:c0a8:114", "::ffff:c0a8:114"},              // not the text form of a mapped address
      {"::ffff:0:192.168.1.20", "::ffff:0:192.168.1.20"},  // IPv4-translated: another address
      {"64:ff9b::c0a8:114", "64:ff9b::c0a8:114"},
      {"::ffff:", "::ffff:"},
      {"", ""},
  };
  for (const auto& [ip, device] : cases) EXPECT_EQ(server::device_address(ip), device) << ip;
  EXPECT_TRUE(server::is_host_machine(server::device_address("::ffff:127.0.0.1")));
  EXPECT_FALSE(server::is_host_machine(server::device_address("::ffff:127.0.0.2")));
}

}  // namespace
}  // namespace brasvel::http
