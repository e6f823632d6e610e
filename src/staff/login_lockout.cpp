#include "staff/login_lockout.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <mutex>
#include <utility>
#include <vector>

namespace brasvel::staff {

namespace {

void wake_all(const std::vector<std::function<void()>>& waiting) {
  for (const auto& wake : waiting) wake();
}

}  // namespace

SignInAttempt::SignInAttempt(std::shared_ptr<FailedLogins> logins, std::string address, SteadyTime now)
    : logins_(std::move(logins)), address_(std::move(address)) {
  try_reserve(now, nullptr);
}

void SignInAttempt::retry(std::function<void()> wake, std::weak_ptr<void> alive, SteadyTime now) {
  if (!busy_) return;
  LoginAttempt::Waiter waiter{std::move(wake), std::move(alive)};
  try_reserve(now, &waiter);
}

void SignInAttempt::try_reserve(SteadyTime now, LoginAttempt::Waiter* waiter) {
  std::lock_guard lock(logins_->mutex);
  auto& attempts = logins_->attempts;
  for (auto it = attempts.begin(); it != attempts.end();) {
    auto& entry = it->second;
    if (entry.locked_until && now >= *entry.locked_until) {
      if (entry.in_flight == 0) {
        it = attempts.erase(it);
        continue;
      }
      if (it->first == address_) {
        entry.failed = 0;
        entry.locked_until.reset();
      }
    }
    ++it;
  }

  auto& entry = attempts[address_];
  // A refusal changes nothing (a new entry is never refused), but a busy
  // address remembers who waits.
  busy_ = false;
  if (entry.locked_until) return;
  if (entry.failed + entry.in_flight >= kMaxFailedLogins) {
    busy_ = entry.in_flight > 0;
    if (busy_ && waiter != nullptr) entry.waiting.push_back(std::move(*waiter));
    return;
  }
  ++entry.in_flight;
  granted_ = true;
  open_ = true;
}

void SignInAttempt::free_place(LoginAttempt& entry) {
  if (entry.in_flight > 0) --entry.in_flight;
}

void SignInAttempt::take_waiters(LoginAttempt& entry, std::vector<std::function<void()>>& wake) {
  const std::uint32_t held = entry.failed + entry.in_flight;
  std::size_t places = entry.locked_until ? entry.waiting.size() : held < kMaxFailedLogins ? kMaxFailedLogins - held : 0;
  while (places > 0 && !entry.waiting.empty()) {
    auto waiter = std::move(entry.waiting.front());
    entry.waiting.pop_front();
    if (waiter.alive.expired()) continue;
    wake.push_back(std::move(waiter.wake));
    --places;
  }
}

SignInAttempt::~SignInAttempt() {
  if (open_) give_back(false);
}

void SignInAttempt::give_back(bool forget_failures) {
  std::vector<std::function<void()>> wake;
  {
    std::lock_guard lock(logins_->mutex);
    auto found = logins_->attempts.find(address_);
    if (found == logins_->attempts.end()) return;
    auto& entry = found->second;
    free_place(entry);
    if (forget_failures) {
      entry.failed = 0;
      entry.locked_until.reset();
    }
    take_waiters(entry, wake);
    if (entry.in_flight == 0 && entry.failed == 0 && !entry.locked_until && entry.waiting.empty()) {
      logins_->attempts.erase(found);
    }
  }
  wake_all(wake);
}

void SignInAttempt::failed(SteadyTime now) {
  if (!open_) return;
  open_ = false;
  std::vector<std::function<void()>> wake;
  {
    std::lock_guard lock(logins_->mutex);
    auto& entry = logins_->attempts[address_];
    free_place(entry);
    ++entry.failed;
    if (entry.failed >= kMaxFailedLogins) {
      entry.locked_until = now + std::chrono::duration_cast<SteadyTime::duration>(kLoginLockout);
    }
    take_waiters(entry, wake);
  }
  wake_all(wake);
}

void SignInAttempt::succeeded() {
  if (!open_) return;
  open_ = false;
  give_back(true);
}

boost::asio::awaitable<void> wait_for_sign_in_place(SignInAttempt& attempt, std::chrono::milliseconds limit) {
  namespace asio = boost::asio;
  const auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor, limit);
  while (attempt.busy()) {
    // The wake-up is posted to this coroutine's strand: it runs only once
    // the wait below has begun, and cancels it.
    auto wake = [weak = std::weak_ptr<asio::steady_timer>(timer), executor] {
      asio::post(executor, [weak] {
        if (auto t = weak.lock()) t->cancel();
      });
    };
    attempt.retry(std::move(wake), timer);
    if (!attempt.busy()) break;
    if (asio::steady_timer::clock_type::now() >= timer->expiry()) break;
    auto [ec] = co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    (void)ec;
  }
}

}  // namespace brasvel::staff
