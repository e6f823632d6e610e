#include "server/completion_relay.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

namespace brasvel::server {

namespace asio = boost::asio;

asio::execution_context::id CompletionRelay::id;

CompletionRelay::CompletionRelay(asio::execution_context& context) : asio::execution_context::service(context) {}

void CompletionRelay::hand_off(asio::any_io_executor executor, asio::any_completion_handler<void()> handler) {
  bool post_batch = false;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(Item{asio::make_work_guard(executor), std::move(handler)});
    post_batch = !armed_;
    armed_ = true;
  }
  // The batch runs where the first of its tasks waits; the others are
  // entered from there.
  if (post_batch) asio::post(executor, [this] { run_batch(); });
}

void CompletionRelay::run_batch() {
  std::vector<Item> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(waiting_);
    armed_ = false;
  }
  for (auto& item : batch) {
    // Inside an io thread: the task's own executor runs it here when it is
    // free, else queues it there.
    asio::dispatch(item.work.get_executor(), std::move(item.handler));
    item.work.reset();
  }
}

void CompletionRelay::shutdown() {
  std::vector<Item> dropped;  // destroyed after the lock is given back
  std::lock_guard lock(mutex_);
  dropped.swap(waiting_);
}

CompletionRelay& completion_relay_of(const asio::any_io_executor& executor) {
  return asio::use_service<CompletionRelay>(asio::query(executor, asio::execution::context));
}

}  // namespace brasvel::server
