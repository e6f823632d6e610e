// Notify: a wake-up signal for async tasks. notify_waiters() wakes every task
// that is waiting at that moment; nothing is stored for a task that starts
// waiting later. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/system/error_code.hpp>

namespace brasvel::server {

class Notify {
 public:
  using Handler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

  Notify() : state_(std::make_shared<State>()) {}
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;

  // Completes with no error at the next notify_waiters(), or with
  // operation_aborted when the wait is cancelled through its cancellation
  // slot. Completions run on the waiter's associated executor.
  template <class CompletionToken>
  auto async_wait(CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(boost::system::error_code)>(
        [state = state_](auto handler) {
          boost::asio::any_io_executor executor =
              boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          state->add(std::move(executor), Handler(std::move(handler)));
        },
        token);
  }

  // Wakes every task waiting now.
  void notify_waiters() {
    std::vector<Waiter> woken;
    {
      std::lock_guard lock(state_->mutex);
      woken.swap(state_->waiters);
    }
    for (auto& waiter : woken) complete(std::move(waiter), {});
  }

 private:
  struct Waiter {
    std::uint64_t id = 0;
    boost::asio::any_io_executor executor;
    Handler handler;
  };

  struct State : std::enable_shared_from_this<State> {
    std::mutex mutex;
    std::uint64_t next_id = 0;
    std::vector<Waiter> waiters;

    void add(boost::asio::any_io_executor executor, Handler handler) {
      auto slot = boost::asio::get_associated_cancellation_slot(handler);
      std::lock_guard lock(mutex);
      const std::uint64_t id = next_id++;
      if (slot.is_connected()) {
        slot.assign([weak = weak_from_this(), id](boost::asio::cancellation_type type) {
          if (type == boost::asio::cancellation_type::none) return;
          if (auto self = weak.lock()) self->cancel(id);
        });
      }
      waiters.push_back(Waiter{id, std::move(executor), std::move(handler)});
    }

    void cancel(std::uint64_t id) {
      std::optional<Waiter> found;
      {
        std::lock_guard lock(mutex);
        for (auto it = waiters.begin(); it != waiters.end(); ++it) {
          if (it->id == id) {
            found = std::move(*it);
            waiters.erase(it);
            break;
          }
        }
      }
      if (found) complete(std::move(*found), boost::asio::error::operation_aborted);
    }
  };

  // Never runs the handler inside the caller: notify_waiters() may be called
  // with locks held, and a cancellation from inside the waiter's own slot.
  static void complete(Waiter waiter, boost::system::error_code ec) {
    boost::asio::post(waiter.executor, [handler = std::move(waiter.handler), ec]() mutable { std::move(handler)(ec); });
  }

  std::shared_ptr<State> state_;
};

}  // namespace brasvel::server
