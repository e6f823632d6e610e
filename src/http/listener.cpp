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
#include "http/http_session.h"

namespace brasvel::http {

namespace {

constexpr std::chrono::milliseconds kAcceptPause{100};
// A failing accept is logged at most once per period, with the number of
// failures since the last line.
constexpr std::chrono::seconds kAcceptLogPeriod{10};

class RepeatedErrorLog {
 public:
  void failed(const std::string& message) {
    const auto now = std::chrono::steady_clock::now();
    if (logged_ && now - last_ < kAcceptLogPeriod) {
      ++unlogged_;
      return;
    }
    std::string line = "accept error: " + message;
    if (unlogged_ > 0) line += " (" + std::to_string(unlogged_ + 1) + " times since the last line)";
    log_host_line(line);
    logged_ = true;
    last_ = now;
    unlogged_ = 0;
  }

 private:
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

}  // namespace

asio::awaitable<Result<void>> serve(asio::ip::tcp::acceptor& acceptor, std::shared_ptr<RequestService> service,
                                    ConnectionExecutors connection_executors) {
  const auto executor = co_await asio::this_coro::executor;
  RepeatedErrorLog accept_errors;
  for (;;) {
    const asio::any_io_executor target = connection_executors
                                             ? connection_executors()
                                             : asio::any_io_executor(asio::make_strand(acceptor.get_executor()));
    auto [ec, socket] = co_await acceptor.async_accept(target, asio::as_tuple(asio::use_awaitable));
    if (!ec) {
      auto connection_executor = socket.get_executor();
      asio::co_spawn(connection_executor, run_http_session(std::move(socket), service), asio::detached);
      continue;
    }
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !acceptor.is_open()) {
      co_return Result<void>();
    }
    if (!is_passing_accept_error(ec)) co_return fail(Error{ec.message()});
    accept_errors.failed(ec.message());
    asio::steady_timer pause(executor, kAcceptPause);
    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

}  // namespace brasvel::http
