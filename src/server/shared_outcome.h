// One outcome awaited by many coroutines: each waiter resumes on its own
// executor once the outcome is given, at once when it already was.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>

namespace brasvel::server {

template <class T>
class SharedOutcome {
 public:
  using Handler = boost::asio::any_completion_handler<void(std::shared_ptr<const T>)>;

  // Completes with the outcome, on the waiter's executor.
  template <class CompletionToken>
  auto async_wait(CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(std::shared_ptr<const T>)>(
        [this](auto handler) {
          boost::asio::any_io_executor executor =
              boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          add_waiter(std::move(executor), Handler(std::move(handler)));
        },
        token);
  }

  // Gives the outcome to every waiter, present and future; only the first
  // outcome counts.
  void complete(std::shared_ptr<const T> outcome) {
    std::vector<std::pair<boost::asio::any_io_executor, Handler>> woken;
    {
      std::lock_guard lock(mutex_);
      if (outcome_) return;
      outcome_ = outcome;
      woken.swap(waiters_);
    }
    // Never inside the caller: each waiter resumes on its own executor.
    for (auto& [executor, handler] : woken) {
      boost::asio::post(executor, [handler = std::move(handler), outcome]() mutable { std::move(handler)(outcome); });
    }
  }

 private:
  void add_waiter(boost::asio::any_io_executor executor, Handler handler) {
    std::shared_ptr<const T> done;
    {
      std::lock_guard lock(mutex_);
      if (!outcome_) {
        waiters_.emplace_back(std::move(executor), std::move(handler));
        return;
      }
      done = outcome_;
    }
    boost::asio::post(executor, [handler = std::move(handler), done = std::move(done)]() mutable {
      std::move(handler)(std::move(done));
    });
  }

  std::mutex mutex_;
  std::shared_ptr<const T> outcome_;
  std::vector<std::pair<boost::asio::any_io_executor, Handler>> waiters_;
};

}  // namespace brasvel::server
