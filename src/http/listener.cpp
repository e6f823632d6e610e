#include "http/listener.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/log.h"
#include "http/address_tally.h"
#include "http/flood_release.h"
#include "http/http_session.h"
#include "http/peer_address.h"
#include "http/request_service.h"
#include "platform/free_memory.h"
#include "platform/open_files.h"
#include "server/http_message.h"

namespace brasvel::http {

namespace {

constexpr std::chrono::milliseconds kAcceptPause{100};

// A line that may repeat many times a second, logged at most once per
// period with the number of times since the last line.
class RepeatedLine {
 public:
  explicit RepeatedLine(std::chrono::seconds period) : period_(period) {}

  void note(const std::string& line) {
    const auto now = std::chrono::steady_clock::now();
    if (logged_ && now - last_ < period_) {
      ++unlogged_;
      return;
    }
    std::string text = line;
    if (unlogged_ > 0) text += " (" + std::to_string(unlogged_ + 1) + " times since the last line)";
    log_host_line(text);
    logged_ = true;
    last_ = now;
    unlogged_ = 0;
  }

 private:
  std::chrono::seconds period_;
  bool logged_ = false;
  std::chrono::steady_clock::time_point last_;
  std::uint64_t unlogged_ = 0;
};

// Failures of one accept that leave the listener usable: out of descriptors
// or memory for now, or a connection that failed before it was taken.
bool is_passing_accept_error(const boost::system::error_code& ec) {
  if (ec.category() != boost::system::system_category()) return false;
  switch (ec.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case ECONNRESET:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case ENOPROTOOPT:
    case EOPNOTSUPP: return true;
    default: return false;
  }
}

// Keeps the last descriptors for the host's own machine. Descriptors are
// handed out lowest first, so an accepted connection's descriptor number
// counts those open below it: from `first_reserved` on, a connection from
// another address is closed at once (logged at most once a minute), and the
// counter's window still gets in however many devices hold connections.
class DescriptorReserve {
 public:
  explicit DescriptorReserve(std::size_t reserved) {
    const auto limit = platform::open_file_limit();
    if (limit && *limit > reserved) first_reserved_ = *limit - reserved;
  }

  // Whether `socket`, from `address`, may be served; closes it when not.
  bool admit(asio::ip::tcp::socket& socket, const std::string& address) {
    if (!first_reserved_ || static_cast<std::uint64_t>(socket.native_handle()) < *first_reserved_) return true;
    if (server::is_host_machine(address)) return true;
    boost::system::error_code ec;
    socket.close(ec);
    refusals_.note("open files near the limit: closing new connections from other devices");
    return false;
  }

 private:
  std::optional<std::uint64_t> first_reserved_;
  RepeatedLine refusals_{std::chrono::minutes(1)};
};

// The client's address; empty when the connection is already gone.
std::string address_of(const asio::ip::tcp::socket& socket) {
  boost::system::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  return ec ? std::string() : format_ip(peer.address());
}

// An admitted connection, counted for its address and in the flood count
// until it ends (a WebSocket upgrade included).
asio::awaitable<void> serve_counted(asio::ip::tcp::socket socket, std::shared_ptr<RequestService> service,
                                    [[maybe_unused]] AddressTally::Slot slot,
                                    [[maybe_unused]] FloodRelease::Guard counted) {
  co_await run_http_session(std::move(socket), std::move(service));
}

}  // namespace

asio::awaitable<Result<void>> serve(asio::ip::tcp::acceptor& acceptor, std::shared_ptr<RequestService> service,
                                    ConnectionExecutors connection_executors) {
  const auto executor = co_await asio::this_coro::executor;
  RepeatedLine accept_errors(std::chrono::seconds(10));
  DescriptorReserve reserve(service->limits().reserved_descriptors);
  AddressTally connections;
  RepeatedLine crowded(std::chrono::minutes(1));
  FloodRelease flood({}, platform::release_free_memory);
  for (;;) {
    const asio::any_io_executor target = connection_executors
                                             ? connection_executors()
                                             : asio::any_io_executor(asio::make_strand(acceptor.get_executor()));
    auto [ec, socket] = co_await acceptor.async_accept(target, asio::as_tuple(asio::use_awaitable));
    if (!ec) {
      const std::string address = address_of(socket);
      if (!reserve.admit(socket, address)) continue;
      auto slot = connections.claim(address, service->limits().connections_per_address);
      if (!slot) {
        boost::system::error_code ignored;
        socket.close(ignored);
        crowded.note("too many connections from " + address + ": closing its new ones");
        continue;
      }
      auto connection_executor = socket.get_executor();
      asio::co_spawn(connection_executor, serve_counted(std::move(socket), service, std::move(*slot), flood.enter()),
                     asio::detached);
      continue;
    }
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !acceptor.is_open()) {
      co_return Result<void>();
    }
    if (!is_passing_accept_error(ec)) co_return fail(Error{ec.message()});
    accept_errors.note("accept error: " + ec.message());
    asio::steady_timer pause(executor, kAcceptPause);
    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

}  // namespace brasvel::http
