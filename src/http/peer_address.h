// Text form of a client's IP address: dotted IPv4, RFC 5952 IPv6 (IPv4-mapped
// addresses as "::ffff:a.b.c.d"), never a zone or a port.
#pragma once

#include <array>
#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <string>

namespace brasvel::http {

std::string format_ipv6(const std::array<std::uint8_t, 16>& bytes);

std::string format_ip(const boost::asio::ip::address& address);

}  // namespace brasvel::http
