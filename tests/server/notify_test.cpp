/*
 * Checks Notify, a wake-all signal. async_wait parks a handler, and notify_waiters completes every
 * handler parked at that moment by way of the waiter's executor. Nothing is remembered for a wait
 * begun later. A wait bound to a cancellation slot ends with operation_aborted on terminal
 * cancellation and is then gone.
 */
#include "server/notify.h"

#include <gtest/gtest.h>

#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace brasvel::server {
namespace {

namespace asio = boost::asio;

// Counts one wake per coroutine that got past its wait.
asio::awaitable<void> wait_once(Notify& notify, int& woken) {
  co_await notify.async_wait(asio::use_awaitable);
  ++woken;
}

TEST(Notify, WakesEveryTaskWaitingNow) {
  asio::io_context io;
  Notify notify;
  int woken = 0;
  asio::co_spawn(io, wait_once(notify, woken), asio::detached);
  asio::co_spawn(io, wait_once(notify, woken), asio::detached);
  // The first poll runs each coroutine up to its suspension in async_wait.
  io.poll();  // both are waiting now
  EXPECT_EQ(woken, 0);
  notify.notify_waiters();
  EXPECT_EQ(woken, 0);  // completions run on the waiters' executor, not inside notify
  io.poll();
  EXPECT_EQ(woken, 2);
}

TEST(Notify, StoresNothingForLaterWaiters) {
  asio::io_context io;
  Notify notify;
  int woken = 0;
  // No one waits yet, so this notify is lost.
  notify.notify_waiters();
  asio::co_spawn(io, wait_once(notify, woken), asio::detached);
  io.poll();
  EXPECT_EQ(woken, 0);
  notify.notify_waiters();
  io.poll();
  EXPECT_EQ(woken, 1);
}

TEST(Notify, CancelledWaitEndsWithOperationAborted) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);  // the stored handler is no work of its own
  Notify notify;
  asio::cancellation_signal signal;
  std::optional<boost::system::error_code> result;
  // Bound to io, so the handler runs only in io.poll; the slot lets the signal end the wait.
  notify.async_wait(asio::bind_cancellation_slot(
      signal.slot(), asio::bind_executor(io, [&](boost::system::error_code ec) { result = ec; })));
  io.poll();
  EXPECT_FALSE(result.has_value());
  // Terminal cancellation of the one parked wait.
  signal.emit(asio::cancellation_type::terminal);
  io.poll();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, asio::error::operation_aborted);

  // The cancelled waiter is gone: a later notify wakes nothing twice.
  notify.notify_waiters();
  io.poll();
  EXPECT_EQ(*result, asio::error::operation_aborted);
}

}  // namespace
}  // namespace brasvel::server
