// The PC's LAN IPv4 address: the first IPv4 address of the first interface
// that carries a default route in the kernel's IPv4 routing table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace brasvel::platform {

enum class AddressFamily { IPv4, IPv6 };

// One address of one interface, as getifaddrs(3) lists it.
struct InterfaceAddress {
  std::string interface;  // the interface name, possibly with an alias label ("eth0:1")
  AddressFamily family = AddressFamily::IPv4;
  std::string address;  // dotted IPv4 or IPv6 text
};

// The interfaces of the rows of /proc/net/route text whose destination is
// 0.0.0.0, in table order (duplicates kept). The header and malformed rows
// are skipped.
std::vector<std::string> default_route_interfaces(std::string_view route_table);

// The first IPv4 address, in `addresses` order, of an interface named in
// `route_interfaces`. Fails when there is none.
Result<std::string> pick_lan_ipv4(const std::vector<std::string>& route_interfaces,
                                  const std::vector<InterfaceAddress>& addresses);

// Reads /proc/net/route and the interface addresses and picks the LAN
// address as above.
Result<std::string> local_ipv4_address();

// local_ipv4_address(), or "127.0.0.1" on any failure.
std::string lan_ipv4_or_loopback();

}  // namespace brasvel::platform
