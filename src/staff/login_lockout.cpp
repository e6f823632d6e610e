#include "staff/login_lockout.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "common/sha256.h"
#include "server/http_message.h"

namespace brasvel::staff {

using server::LockoutBook;
using server::LockoutEntry;

std::string lockout_user_key(std::string_view user_id) {
  if (user_id.size() <= kMaxUserIdBytes) return std::string(user_id);
  return "sha256:" + sha256_hex(user_id);
}

SignInAttempt::SignInAttempt(std::shared_ptr<FailedLogins> logins, std::string address, std::string_view user_id,
                             SteadyTime now)
    : logins_(std::move(logins)),
      address_(std::move(address)),
      user_key_(lockout_user_key(user_id)),
      counts_per_user_(!server::is_host_machine(address_)) {
  try_reserve(now, nullptr);
}

void SignInAttempt::retry(std::function<void()> wake, std::weak_ptr<void> alive, SteadyTime now) {
  if (!busy_) return;
  LockoutEntry::Waiter waiter{std::move(wake), std::move(alive)};
  try_reserve(now, &waiter);
}

void SignInAttempt::try_reserve(SteadyTime now, LockoutEntry::Waiter* waiter) {
  busy_ = false;
  const auto by_address = logins_->by_address.reserve(kAddressLockout, address_, now, waiter);
  if (by_address != LockoutBook::Verdict::Granted) {
    busy_ = by_address == LockoutBook::Verdict::Busy;
    return;
  }
  if (counts_per_user_) {
    const auto by_user = logins_->by_user.reserve(kUserLockout, user_key_, now, waiter);
    if (by_user != LockoutBook::Verdict::Granted) {
      // The address's place is not held while the user's is awaited.
      logins_->by_address.release(kAddressLockout, address_);
      busy_ = by_user == LockoutBook::Verdict::Busy;
      return;
    }
  }
  granted_ = true;
  open_ = true;
}

void SignInAttempt::release() {
  logins_->by_address.release(kAddressLockout, address_);
  if (counts_per_user_) logins_->by_user.release(kUserLockout, user_key_);
}

SignInAttempt::~SignInAttempt() {
  if (open_) release();
}

void SignInAttempt::failed(bool user_exists, SteadyTime now) {
  if (!open_) return;
  open_ = false;
  logins_->by_address.failed(kAddressLockout, address_, user_key_, now);
  if (!counts_per_user_) return;
  if (user_exists) {
    logins_->by_user.failed(kUserLockout, user_key_, address_, now);
  } else {
    logins_->by_user.release(kUserLockout, user_key_);
  }
}

void SignInAttempt::succeeded() {
  if (!open_) return;
  open_ = false;
  logins_->by_address.succeeded(kAddressLockout, address_, user_key_);
  // The user's failures from other devices stay counted: a success here
  // proves nothing about who guessed there.
  if (counts_per_user_) logins_->by_user.succeeded(kUserLockout, user_key_, address_);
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
