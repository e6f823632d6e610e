// The blocking pool: work that may block (printing, a file read, an outgoing
// request) runs here and never on the threads that drive connections.
// Database closures do not: they go through run_db (server/db_task.h), in
// the connection's own order. Long reads have a pool of this kind of their
// own (ApiState::read_pool, server/read_task.h).
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <variant>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/result.h"

namespace brasvel::server {

namespace asio = boost::asio;

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t threads) : threads_(threads), pool_(threads) {}
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  asio::thread_pool::executor_type executor() { return pool_.get_executor(); }
  // Waits for the queued work to finish and joins the threads.
  void join() { pool_.join(); }
  void stop() { pool_.stop(); }
  std::size_t threads() const { return threads_; }

 private:
  std::size_t threads_;
  asio::thread_pool pool_;
};

// What a task that threw failed with, the text that "Task failed: {}"
// replies carry.
std::string describe_task_exception(std::exception_ptr e);

// Runs `fn` on the blocking pool and resumes the caller on its own executor
// with the result, or with the task's failure when `fn` threw.
template <class F, class R = std::invoke_result_t<F&>>
asio::awaitable<Result<std::conditional_t<std::is_void_v<R>, std::monostate, R>>> run_blocking(
    BlockingPool& pool, F fn) {
  using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  std::exception_ptr error;
  std::optional<Value> value;
  // The pool task yields an optional: co_spawn needs a default-constructible
  // result, which Result<T, E> is not. It is a named variable: g++ 12
  // destroys a lambda (or any braced temporary) written inside a co_await
  // expression twice.
  auto task = [f = std::move(fn)]() mutable -> asio::awaitable<std::optional<Value>> {
    if constexpr (std::is_void_v<R>) {
      f();
      co_return std::optional<Value>(std::monostate{});
    } else {
      co_return std::optional<Value>(f());
    }
  };
  try {
    std::optional<Value> result = co_await asio::co_spawn(pool.executor(), std::move(task), asio::use_awaitable);
    value = std::move(result);
  } catch (...) {
    error = std::current_exception();
  }
  if (error || !value) co_return fail(Error{error ? describe_task_exception(error) : "task was cancelled"});
  co_return std::move(*value);
}

}  // namespace brasvel::server
