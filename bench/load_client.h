// A closed-loop HTTP/1.1 load generator: each keep-alive connection sends a
// request, waits for the whole answer, and sends the next. Requests are any
// method, target, headers and body; each connection cycles through the list
// given (starting at its own index), optionally pausing between an answer and
// its next request. Each connection comes from a loopback address of its own
// (127.0.0.2, 127.0.0.3, ...), as the shop's other devices would: the host
// treats 127.0.0.1 as its own machine. Latencies are kept per request for
// percentiles.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brasvel::bench {

struct LoadRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with a Content-Length when not empty
};

struct LoadOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  std::size_t connections = 50;
  std::size_t threads = 2;  // client threads
  std::chrono::milliseconds warmup{300};
  std::chrono::milliseconds duration{3000};
  std::chrono::milliseconds pause{0};  // each connection's wait after an answer
};

struct LoadResult {
  std::uint64_t requests = 0;     // answers completed within the measured time
  std::uint64_t not_2xx = 0;      // of those, answers outside 200..299
  std::uint64_t failures = 0;     // connections that failed (connect, read, write)
  std::uint64_t body_bytes = 0;   // bodies of those answers, as sent (compressed or not)
  double seconds = 0;
  double per_second = 0;
  double p50_us = 0;
  double p99_us = 0;
  int first_status = 0;           // the status of the first answer, for a sanity check
};

// The request as sent on the wire ("Host" is added when missing).
std::string to_wire(const LoadRequest& request, const std::string& host);

LoadResult run_load(const LoadOptions& options, const std::vector<LoadRequest>& requests);

// One request on a new connection; the whole answer (head and body) as
// received, or empty on failure.
std::string fetch_once(const std::string& address, std::uint16_t port, const LoadRequest& request);

}  // namespace brasvel::bench
