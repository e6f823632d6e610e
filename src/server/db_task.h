// Database work of a route: one closure with the connection to itself, in
// arrival order. It runs at once on the calling thread when the connection
// is idle, otherwise in its turn on the connection's own thread. This is the
// one way from a handler to the database; the blocking pool
// (server/blocking.h) is for other blocking work.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/result.h"
#include "server/api_state.h"
#include "server/blocking.h"
#include "server/completion_relay.h"
#include "store/db_handle.h"

namespace brasvel::server {

namespace db_task_detail {

template <class F>
using Value = std::conditional_t<std::is_void_v<std::invoke_result_t<F&, sqlite3*>>, std::monostate,
                                 std::invoke_result_t<F&, sqlite3*>>;

template <class F>
using Outcome = Result<Value<F>>;

template <class F>
Outcome<F> call_closure(F& f, sqlite3* db) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, sqlite3*>>) {
      f(db);
      return Outcome<F>(std::monostate{});
    } else {
      return Outcome<F>(f(db));
    }
  } catch (...) {
    return fail(Error{describe_task_exception(std::current_exception())});
  }
}

// Runs the closure where the caller is, keeping its outcome.
template <class F>
class HereTask final : public store::DbTask {
 public:
  explicit HereTask(F& f) : f_(f) {}
  void run(sqlite3* db) override { outcome.emplace(call_closure(f_, db)); }
  std::optional<Outcome<F>> outcome;

 private:
  F& f_;
};

// Runs the closure on the connection's thread, then (once its changes are
// published) hands the outcome to the waiting coroutine on its own executor,
// through the relay that batches such hand-offs.
template <class F, class Handler>
class ClosureTask final : public store::DbTask {
 public:
  ClosureTask(F f, Handler handler)
      : f_(std::move(f)),
        handler_(std::move(handler)),
        work_(boost::asio::make_work_guard(boost::asio::get_associated_executor(handler_))) {}

  void run(sqlite3* db) override { outcome_.emplace(call_closure(f_, db)); }

  void finish() override {
    if (!outcome_) outcome_.emplace(fail(Error{"the task did not run"}));
    auto executor = work_.get_executor();
    auto complete = [handler = std::move(handler_), outcome = std::move(*outcome_)]() mutable {
      std::move(handler)(std::move(outcome));
    };
    if constexpr (std::is_same_v<decltype(executor), boost::asio::any_io_executor>) {
      completion_relay_of(executor).hand_off(executor, std::move(complete));
    } else {
      boost::asio::post(executor, std::move(complete));
    }
    work_.reset();
  }

 private:
  F f_;
  Handler handler_;
  std::optional<Outcome<F>> outcome_;
  boost::asio::executor_work_guard<boost::asio::associated_executor_t<Handler>> work_;
};

}  // namespace db_task_detail

// Runs `fn(sqlite3*)` with the connection to itself for the whole call and
// resumes the caller with its result, or with the task's failure when it
// threw. Closures run one at a time in the order they were given (so commits
// happen in request order). When the connection is idle the closure runs at
// once on the caller's thread; otherwise it waits its turn on the
// connection's thread: one hand-off there and one back, the latter batched
// with those of the other closures finished meanwhile.
// Pass a named closure: no lambda inside the co_await expression.
template <class F>
boost::asio::awaitable<db_task_detail::Outcome<F>> run_db(const store::DbHandle& db, F fn) {
  db_task_detail::HereTask<F> here(fn);
  if (db.run_if_idle(here)) co_return std::move(*here.outcome);

  using Signature = void(db_task_detail::Outcome<F>);
  auto initiate = [db](auto handler, F f) {
    using Handler = decltype(handler);
    db.submit(std::make_unique<db_task_detail::ClosureTask<F, Handler>>(std::move(f), std::move(handler)));
  };
  co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, Signature>(
      std::move(initiate), boost::asio::use_awaitable, std::move(fn));
}

// The same with the host's connection.
template <class F>
boost::asio::awaitable<db_task_detail::Outcome<F>> run_db(const ApiState& state, F fn) {
  auto call = run_db(state.db, std::move(fn));
  co_return co_await std::move(call);
}

}  // namespace brasvel::server
