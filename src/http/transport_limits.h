// The time and count limits of the HTTP and WebSocket sessions. The
// defaults are the production values; tests shorten them.
#pragma once

#include <chrono>
#include <cstddef>

namespace brasvel::http {

struct TransportLimits {
  // A kept-alive connection waiting for its next request to begin.
  std::chrono::milliseconds idle{30000};
  // The whole request header, from its first byte on.
  std::chrono::milliseconds header{10000};
  // The whole body: `body_base`, plus one second for every
  // `body_bytes_per_second` it declares (the body limit when chunked).
  std::chrono::milliseconds body_base{10000};
  std::size_t body_bytes_per_second = 64 * 1024;
  // Each piece of an answer.
  std::chrono::milliseconds write{30000};
  // After an answer given before its body was read (a 413 from the declared
  // length, a 403), what the client still sends is read and dropped, for at
  // most this long and this many bytes, before the connection closes: a
  // client that sends its whole body before it reads the answer (WebKit's
  // upload does) then reads it, rather than losing it to a reset connection.
  std::chrono::milliseconds linger{5000};
  std::size_t linger_bytes = 64 * 1024 * 1024;
  // A screen taking one live-update message; one that cannot is closed as
  // lagging.
  std::chrono::milliseconds websocket_write{5000};
  // Live-update WebSockets open at once per client address (the host's own
  // machine has no limit).
  std::size_t websockets_per_address = 32;
  // HTTP connections open at once per client address, its WebSockets
  // included (the host's own machine has no limit); one past it is closed
  // as soon as it is accepted. A browser opens about six per host and a
  // staff tablet a handful, with its screens' WebSockets at most 32 more:
  // one device of a busy shop stays well below, while a device that floods
  // the host holds no more than this many connections' memory.
  std::size_t connections_per_address = 64;
  // Descriptors kept for the host's own machine: once a new connection's
  // descriptor comes within this many of the open-files limit, connections
  // from other addresses are closed at once.
  std::size_t reserved_descriptors = 64;
};

}  // namespace brasvel::http
