/*
 * Generates HTTP/1.1 load from keep-alive connections and also provides one-off blocking requests.
 * run_load serialises each request once and starts one coroutine per connection, each on its own
 * strand, across `threads` threads. Each coroutine binds to its own loopback source, sends one
 * request at a time, reads a full answer framed by Content-Length, and records latency only inside
 * the measured window. The coroutines write into a Shared block: the window and the requests are
 * fixed before the threads start, and counts are merged under the mutex when each connection ends.
 * Once io.run returns on every thread, the merged latencies are sorted into the result.
 */
#include "load_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <thread>

namespace brasvel::bench {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Each await yields the error code as a tuple element instead of throwing, so every step checks it
// and marks the connection failed.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// Connection i comes from 127.0.0.2 + i (the whole of 127.0.0.0/8 is
// loopback on Linux).
asio::ip::address_v4 source_of(std::size_t index) {
  // For example, index 3 gives 127.0.0.5.
  return asio::ip::address_v4(0x7f000002u + static_cast<std::uint32_t>(index));
}

bool has_header(const LoadRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == b; })) {
      return true;
    }
  }
  return false;
}

// The end of the head and the body length of an answer held in `buffer`
// from `from`; nothing while the head is incomplete.
struct Head {
  std::size_t head_end = 0;
  std::size_t body_length = 0;
  int status = 0;
};

// The status is read 9 characters past `from`, just after "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives
// 200. Without a Content-Length header the body length stays 0.
std::optional<Head> parse_head(const std::string& buffer, std::size_t from) {
  const auto end = buffer.find("\r\n\r\n", from);
  if (end == std::string::npos) return std::nullopt;
  Head head;
  head.head_end = end + 4;
  if (end - from >= 12) head.status = std::atoi(buffer.c_str() + from + 9);
  // content-length, in any case
  std::size_t line = buffer.find("\r\n", from);
  while (line != std::string::npos && line < end) {
    const std::size_t start = line + 2;
    constexpr std::string_view kName = "content-length:";
    // A line shorter than the name, counted up to the end of the head, cannot match.
    if (end - start >= kName.size()) {
      bool match = true;
      for (std::size_t i = 0; i < kName.size() && match; ++i) {
        match = std::tolower(static_cast<unsigned char>(buffer[start + i])) == kName[i];
      }
      // strtoull skips the spaces after the colon.
      if (match) head.body_length = std::strtoull(buffer.c_str() + start + kName.size(), nullptr, 10);
    }
    line = buffer.find("\r\n", start);
  }
  return head;
}

// Every connection's coroutine reads this block. Fields above the mutex are set before any thread
// runs and are only read afterwards. The aggregates are touched once per connection under the
// mutex, and first_status is atomic because any connection may finish first.
struct Shared {
  const std::vector<std::string>* wire = nullptr;
  std::chrono::milliseconds pause{0};
  Clock::time_point measure_from;
  Clock::time_point measure_to;
  std::mutex mutex;
  std::vector<std::uint32_t> latencies;
  std::uint64_t not_2xx = 0;
  std::uint64_t failures = 0;
  std::uint64_t body_bytes = 0;
  std::atomic<int> first_status{0};
};

// Counts are kept locally and merged once at the end, so the mutex is not taken per request.
asio::awaitable<void> drive(tcp::endpoint endpoint, std::size_t index, Shared& shared) {
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  asio::steady_timer timer(executor);
  std::vector<std::uint32_t> latencies;
  latencies.reserve(1 << 16);
  std::uint64_t not_2xx = 0;
  std::uint64_t body_bytes = 0;
  bool failed = false;
  boost::system::error_code bind_error;
  socket.open(tcp::v4(), bind_error);
  // Binding before connecting fixes this connection's source address.
  if (!bind_error) socket.bind(tcp::endpoint(source_of(index), 0), bind_error);
  if (bind_error) {
    failed = true;
  } else {
    auto [connect_error] = co_await socket.async_connect(endpoint, kAwait);
    if (connect_error) failed = true;
  }
  boost::system::error_code ignored_option;
  socket.set_option(tcp::no_delay(true), ignored_option);
  std::string buffer;
  // Starting at `index` spreads the connections over the request list: with 4 requests, connection
  // 5 starts with request 1 (5 % 4).
  std::size_t next = index;
  char chunk[16384];
  // A request sent just before the deadline still completes but is not counted, because it ends
  // after measure_to.
  while (!failed && Clock::now() < shared.measure_to) {
    const std::string& request = (*shared.wire)[next++ % shared.wire->size()];
    const auto sent_at = Clock::now();
    auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(request), kAwait);
    if (write_error) {
      failed = true;
      break;
    }
    std::optional<Head> head;
    for (;;) {
      // The head is parsed once it is complete; later reads only wait for the rest of the body.
      if (!head) head = parse_head(buffer, 0);
      if (head && buffer.size() >= head->head_end + head->body_length) break;
      auto [read_error, n] = co_await socket.async_read_some(asio::buffer(chunk), kAwait);
      if (read_error) {
        failed = true;
        break;
      }
      buffer.append(chunk, n);
    }
    if (failed) break;
    const auto done_at = Clock::now();
    // Only this answer is removed; any bytes past it stay at the front for the next one.
    buffer.erase(0, head->head_end + head->body_length);
    int expected = 0;
    // Only the first answer seen by any connection sets the status, including one from the
    // warm-up.
    shared.first_status.compare_exchange_strong(expected, head->status);
    // An answer counts only if it was sent after the warm-up and completed before the end.
    if (sent_at >= shared.measure_from && done_at <= shared.measure_to) {
      latencies.push_back(static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(done_at - sent_at).count()));
      if (head->status < 200 || head->status > 299) ++not_2xx;
      body_bytes += head->body_length;
    }
    // The pause follows every answer, warm-up ones included.
    if (shared.pause.count() > 0) {
      timer.expires_after(shared.pause);
      auto [timer_error] = co_await timer.async_wait(kAwait);
      (void)timer_error;
    }
  }
  boost::system::error_code ignored;
  socket.close(ignored);
  std::lock_guard lock(shared.mutex);
  shared.latencies.insert(shared.latencies.end(), latencies.begin(), latencies.end());
  shared.not_2xx += not_2xx;
  shared.body_bytes += body_bytes;
  if (failed) ++shared.failures;
}

// The index is p·(n − 1), truncated. With 100 values p99 reads index 98; with one value every
// percentile is that value.
double percentile(const std::vector<std::uint32_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[at];
}

}  // namespace

std::string to_wire(const LoadRequest& request, const std::string& host) {
  std::string out = request.method + " " + request.target + " HTTP/1.1\r\n";
  // A Host header is added unless the caller gave one. Content-Length is added only for a
  // non-empty body that lacks it.
  if (!has_header(request, "host")) out += "Host: " + host + "\r\n";
  for (const auto& [key, value] : request.headers) out += key + ": " + value + "\r\n";
  if (!request.body.empty() && !has_header(request, "content-length")) {
    out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  out += "\r\n";
  out += request.body;
  return out;
}

LoadResult run_load(const LoadOptions& options, const std::vector<LoadRequest>& requests) {
  std::vector<std::string> wire;
  const std::string host = options.address + ":" + std::to_string(options.port);
  for (const auto& request : requests) wire.push_back(to_wire(request, host));

  Shared shared;
  shared.wire = &wire;
  shared.pause = options.pause;
  const auto start = Clock::now();
  // The window starts after the warm-up. Nothing ends the coroutines earlier than its end.
  shared.measure_from = start + options.warmup;
  shared.measure_to = shared.measure_from + options.duration;

  // The hint tells the io_context how many threads will run it.
  asio::io_context io(static_cast<int>(options.threads));
  const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
  for (std::size_t i = 0; i < options.connections; ++i) {
    // A strand per connection keeps each coroutine on one thread at a time while the connections
    // run in parallel.
    asio::co_spawn(asio::make_strand(io), drive(endpoint, i, shared), asio::detached);
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < options.threads; ++i) threads.emplace_back([&io] { io.run(); });
  // io.run returns on every thread once all coroutines have finished, since nothing else keeps the
  // context busy.
  for (auto& thread : threads) thread.join();

  LoadResult result;
  std::sort(shared.latencies.begin(), shared.latencies.end());
  result.requests = shared.latencies.size();
  result.not_2xx = shared.not_2xx;
  result.failures = shared.failures;
  result.body_bytes = shared.body_bytes;
  result.seconds = std::chrono::duration<double>(options.duration).count();
  // The rate is divided by the measured duration only, excluding the warm-up.
  result.per_second = static_cast<double>(result.requests) / result.seconds;
  result.p50_us = percentile(shared.latencies, 0.50);
  result.p99_us = percentile(shared.latencies, 0.99);
  result.first_status = shared.first_status.load();
  return result;
}

// This is blocking and returns an empty string on any connect, write or read error. Bytes past the
// first complete answer are cut off.
std::string fetch_once(const std::string& address, std::uint16_t port, const LoadRequest& request) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address(address), port), ec);
  if (ec) return {};
  const std::string wire = to_wire(request, address + ":" + std::to_string(port));
  asio::write(socket, asio::buffer(wire), ec);
  if (ec) return {};
  std::string buffer;
  char chunk[16384];
  for (;;) {
    const auto head = parse_head(buffer, 0);
    if (head && buffer.size() >= head->head_end + head->body_length) {
      buffer.resize(head->head_end + head->body_length);
      return buffer;
    }
    const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
    if (ec) return {};
    buffer.append(chunk, n);
  }
}

}  // namespace brasvel::bench
