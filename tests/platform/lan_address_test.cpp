/*
 * Checks the LAN address lookup in two steps. default_route_interfaces reads routing-table text in
 * the tab-separated layout built here and yields, in table order, the interface of each row whose
 * destination field is eight zero hex digits. pick_lan_ipv4 takes those interface names and a list
 * of interface addresses and gives an IPv4 address, or an error when none qualifies. A last test
 * ties lan_ipv4_or_loopback to local_ipv4_address on the real machine.
 */
#include "platform/lan_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brasvel::platform {
namespace {

// Its second field, Destination, is not eight hex digits, so the parser must drop this header like
// any other non-matching row.
constexpr const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Every row gets a trailing line break here, unlike the hand-built text of the malformed-rows
// test.
std::string table(std::initializer_list<const char*> rows) {
  std::string text = kHeader;
  for (const char* row : rows) text += std::string(row) + "\n";
  return text;
}

// Fields in order: interface label, address family, address text.
InterfaceAddress v4(const char* iface, const char* addr) { return {iface, AddressFamily::IPv4, addr}; }
InterfaceAddress v6(const char* iface, const char* addr) { return {iface, AddressFamily::IPv6, addr}; }

// Rows one, three and four have a zero destination; the second does not. Duplicates are kept, and
// metrics (600, 100, 700) do not reorder them.
TEST(DefaultRouteInterfaces, KeepsZeroDestinationRowsInTableOrder) {
  const auto text = table({
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0",
      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0",
      "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0",
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0",
  });
  EXPECT_EQ(default_route_interfaces(text), (std::vector<std::string>{"wlan0", "eth0", "wlan0"}));
}

// Only eth4 and eth5 qualify. Blanks split eth4's fields, and eth5 needs no line break and no
// gateway. An empty line, a lone name, seven or nine digits, a non-hex digit and a blank-only line
// are each dropped.
TEST(DefaultRouteInterfaces, SkipsHeaderAndMalformedRows) {
  const std::string text = std::string(kHeader) +
                           "\n"
                           "eth0\n"
                           "eth1\t0000000\t0\n"      // seven digits
                           "eth2\t000000000\t0\n"    // nine digits
                           "eth3\t0000000g\t0\n"     // not hexadecimal
                           "eth4 00000000 0100A8C0\n"  // blanks separate fields too
                           "   \t  \n"
                           "eth5\t00000000";          // last row without a line break
  EXPECT_EQ(default_route_interfaces(text), (std::vector<std::string>{"eth4", "eth5"}));
}

TEST(DefaultRouteInterfaces, EmptyTableGivesNoInterface) {
  EXPECT_TRUE(default_route_interfaces("").empty());
  EXPECT_TRUE(default_route_interfaces(kHeader).empty());
}

struct PickCase {
  const char* name;
  std::vector<std::string> routes;
  std::vector<InterfaceAddress> addresses;
  // The name doubles as the gtest test name, so it must stay a plain identifier.
  const char* expected;  // nullptr: failure
};

class PickLanIpv4 : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickLanIpv4, Picks) {
  const auto& c = GetParam();
  const auto result = pick_lan_ipv4(c.routes, c.addresses);
  if (c.expected == nullptr) {
    // gtest evaluates the streamed message only when the check fails, that is when result is ok,
    // so value() is never read from an error.
    EXPECT_FALSE(result.ok()) << result.value();
  } else {
    // ASSERT stops here on an error, so *result below is read only from a success.
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, c.expected);
  }
}

// The fixtures expect the first IPv4 entry in address-list order whose interface has a default
// route, not route order. An alias label such as eth0:1 counts as its device, and IPv6 entries or
// unrouted interfaces like lo are passed over.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PickLanIpv4,
    ::testing::Values(
        PickCase{"TwoDefaultRoutesFirstListedInterfaceWins",
                 {"wlan0", "eth0"},
                 {v4("lo", "127.0.0.1"), v4("eth0", "192.168.1.10"), v4("wlan0", "192.168.1.20")},
                 "192.168.1.10"},
        PickCase{"FirstIpv4OfTheInterfaceWins",
                 {"eth0"},
                 {v6("eth0", "fe80::1"), v4("eth0", "10.0.0.5"), v4("eth0", "10.0.0.6")},
                 "10.0.0.5"},
        PickCase{"Ipv6OnlyAdapterIsPassedOver",
                 {"wg0", "eth0"},
                 {v6("wg0", "fd00::2"), v4("eth0", "172.16.0.3")},
                 "172.16.0.3"},
        PickCase{"Ipv6OnlyAdapterAloneFails", {"wg0"}, {v6("wg0", "fd00::2"), v4("lo", "127.0.0.1")}, nullptr},
        PickCase{"NoDefaultRouteFails", {}, {v4("eth0", "192.168.1.10")}, nullptr},
        PickCase{"DuplicateRouteRowsChangeNothing",
                 {"eth0", "eth0"},
                 {v4("eth0", "192.168.1.10")},
                 "192.168.1.10"},
        PickCase{"InterfacesWithoutRouteAreSkipped",
                 {"eth1"},
                 {v4("eth0", "192.168.1.10"), v4("docker0", "172.17.0.1"), v4("eth1", "10.1.1.1")},
                 "10.1.1.1"},
        PickCase{"AliasLabelBelongsToItsDevice", {"eth0"}, {v4("eth0:1", "192.168.5.5")}, "192.168.5.5"},
        PickCase{"NoAddressesFails", {"eth0"}, {}, nullptr}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

TEST(LanIpv4OrLoopback, IsTheLookupOrLoopback) {
  // The machine's own network: whatever it is, the two must agree.
  const auto lookup = local_ipv4_address();
  EXPECT_EQ(lan_ipv4_or_loopback(), lookup ? *lookup : std::string("127.0.0.1"));
}

}  // namespace
}  // namespace brasvel::platform
