// The host's own request and response values, independent of the HTTP
// library: handlers see only these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/json_write.h"
#include "server/client_presence.h"

namespace brasvel::server {

// Header fields in arrival order; names compare without regard to case.
class Headers {
 public:
  void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);
  // The first field of that name.
  std::optional<std::string_view> get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

using brasvel::iequals;  // common/ascii.h

// The client end of the connection.
struct PeerAddress {
  std::string ip;  // dotted IPv4, or RFC 5952 IPv6 text; never the port
  std::uint16_t port = 0;
};

// Whether a client address is the host's own machine, where the counter's
// window runs: exactly 127.0.0.1 or ::1. Every other address is another
// device of the shop's network, other loopback addresses included.
bool is_host_machine(std::string_view ip);

// The address as one device: an IPv4-mapped IPv6 address ("::ffff:a.b.c.d")
// as its IPv4 form; any other as it is.
std::string device_address(std::string_view ip);

struct Request {
  std::string method;  // as received, e.g. "GET"
  std::string target;  // request target as received (path and query)
  std::string path;    // the path part of the target, not decoded
  Headers headers;
  std::string body;  // the received body (never more than the body limit)
  PeerAddress peer;
  std::map<std::string, std::string> params;  // percent-decoded path parameters
  // Starts watching the connection for the client leaving until the reply is
  // made, and gives the presence it marks. Set by the transport; call it on
  // the request's own executor, before the handler first waits. Unset for a
  // request made without a connection: its client is taken to wait.
  std::function<std::shared_ptr<const ClientPresence>()> watch_client;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // When set, the body is this file, streamed from disk; `body` is unused.
  std::optional<std::filesystem::path> file;
  // When set, the body is these bytes, shared with other replies (a kept
  // snapshot); `body` is unused. `shared_gzip` is their gzip form, when the
  // sender keeps one beside them.
  std::shared_ptr<const std::string> shared_body;
  std::shared_ptr<const std::string> shared_gzip;

  // The bytes of the body held in memory: `shared_body` or `body`.
  std::string_view body_bytes() const { return shared_body ? std::string_view(*shared_body) : std::string_view(body); }

  // A JSON reply: content-type application/json, body written by write_json.
  static Response json(int status, const Json& value);
  // A plain-text reply: content-type "text/plain; charset=utf-8".
  static Response text(int status, std::string text);
  // {"error": message} with the status.
  static Response error(int status, std::string_view message);
};

// The cache-control of a reply that never changes under its address.
inline constexpr std::string_view kImmutableCaching = "public, max-age=31536000, immutable";

// The key of JSON error replies.
std::string error_key();

// Whether the request's If-None-Match field names `etag` (weak comparison)
// or is "*". Without the field: false.
bool none_match_names(const Request& request, std::string_view etag);

}  // namespace brasvel::server
