/*
 * Finds the machine's LAN IPv4 address. Interfaces with a default route come from /proc/net/route
 * and every interface's addresses come from getifaddrs. The first IPv4 address on a routed device
 * wins. lan_ipv4_or_loopback turns any failure on that path into the loopback address.
 */
#include "platform/lan_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace brasvel::platform {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A destination field: exactly eight hexadecimal digits.
bool is_zero_destination(std::string_view field) {
  if (field.size() != 8 || !std::all_of(field.begin(), field.end(), is_hex_digit)) return false;
  // A destination of eight zeros is the default route. The header line's "Destination" fails the
  // hex check and is skipped.
  return std::all_of(field.begin(), field.end(), [](char c) { return c == '0'; });
}

// "eth0:1" (an address label) belongs to the device "eth0".
std::string_view device_of(std::string_view name) { return name.substr(0, name.find(':')); }

std::string errno_text(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

Result<std::string> read_route_table() {
  std::ifstream in("/proc/net/route");
  if (!in) return fail(Error{errno_text("cannot read /proc/net/route", errno)});
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<std::vector<InterfaceAddress>> read_interface_addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return fail(Error{errno_text("getifaddrs", errno)});
  std::vector<InterfaceAddress> out;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Entries with no address or no name are skipped.
    if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    // Only IPv4 and IPv6 addresses are kept; entries of any other family are dropped.
    if (entry->ifa_addr->sa_family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) == nullptr) continue;
      out.push_back({entry->ifa_name, AddressFamily::IPv4, text});
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      if (::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text) == nullptr) continue;
      out.push_back({entry->ifa_name, AddressFamily::IPv6, text});
    }
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace

std::vector<std::string> default_route_interfaces(std::string_view route_table) {
  std::vector<std::string> out;
  std::istringstream lines{std::string(route_table)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface;
    std::string destination;
    // A line with fewer than two fields is skipped, and only the first two fields are read.
    if (!(fields >> iface >> destination)) continue;
    if (is_zero_destination(destination)) out.push_back(iface);
  }
  return out;
}

Result<std::string> pick_lan_ipv4(const std::vector<std::string>& route_interfaces,
                                  const std::vector<InterfaceAddress>& addresses) {
  for (const auto& entry : addresses) {
    // A label such as "eth0:1" is matched by its device, so an alias address counts when eth0 has
    // the default route.
    const auto device = device_of(entry.interface);
    const bool routed = std::any_of(route_interfaces.begin(), route_interfaces.end(),
                                    [&](const std::string& name) { return name == device; });
    // The first IPv4 entry in getifaddrs order wins; IPv6 entries are read but never picked here.
    if (routed && entry.family == AddressFamily::IPv4) return entry.address;
  }
  return fail(Error{"no IPv4 address on an interface with a default route"});
}

Result<std::string> local_ipv4_address() {
  auto table = read_route_table();
  if (!table) return fail(std::move(table).error());
  const auto interfaces = default_route_interfaces(*table);
  // Without a default route, the interface addresses are never read.
  if (interfaces.empty()) return fail(Error{"no default route"});
  auto addresses = read_interface_addresses();
  if (!addresses) return fail(std::move(addresses).error());
  return pick_lan_ipv4(interfaces, *addresses);
}

// The error text is dropped, and every failure gives 127.0.0.1.
std::string lan_ipv4_or_loopback() { return local_ipv4_address().value_or("127.0.0.1"); }

}  // namespace brasvel::platform
