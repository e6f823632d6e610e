// Outcomes of database work handed back to the io threads in batches. Each
// hand-off made alone wakes an idle io thread; the relay gathers those made
// while its last batch has not started running yet, and a batch costs one
// wake-up: it runs on one io thread, resuming each waiting task in order
// through that task's own executor (at once when that executor is free).
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/executor_work_guard.hpp>

namespace brasvel::server {

// One per io_context (an Asio service of the executor's context).
class CompletionRelay : public boost::asio::execution_context::service {
 public:
  using key_type = CompletionRelay;
  static boost::asio::execution_context::id id;

  explicit CompletionRelay(boost::asio::execution_context& context);

  // Runs `handler` on `executor`'s io_context, in a batch with the other
  // hand-offs made before that batch started. Callable from any thread.
  void hand_off(boost::asio::any_io_executor executor, boost::asio::any_completion_handler<void()> handler);

 private:
  struct Item {
    boost::asio::executor_work_guard<boost::asio::any_io_executor> work;
    boost::asio::any_completion_handler<void()> handler;
  };

  void shutdown() override;
  void run_batch();

  std::mutex mutex_;
  std::vector<Item> waiting_;
  bool armed_ = false;  // a batch is posted and has not started yet
};

// The relay of `executor`'s execution context.
CompletionRelay& completion_relay_of(const boost::asio::any_io_executor& executor);

}  // namespace brasvel::server
