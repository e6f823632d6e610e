/*
 * Runs one sign-in attempt against the two lock-out books of FailedLogins. The constructor tries
 * to reserve a place for the client address and, unless the client is the host's own machine, for
 * the user's key. A refused attempt records a Refusal and may be busy; wait_for_sign_in_place then
 * calls retry in a loop, handing the books a waiter that cancels a timer when a place frees. A
 * granted attempt stays open until failed, succeeded or destruction settles it, and the open flag
 * lets only the first of these touch the books.
 */
#include "staff/login_lockout.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <algorithm>
#include <utility>

#include "platform/digest.h"
#include "server/http_message.h"

namespace brasvel::staff {

using server::LockoutBook;
using server::LockoutEntry;

std::string lockout_user_key(std::string_view user_id) {
  if (user_id.size() <= kMaxUserIdBytes) return std::string(user_id);
  return "sha256:" + platform::sha256_hex(user_id);
}

SignInAttempt::SignInAttempt(std::shared_ptr<FailedLogins> logins, std::string address, std::string_view user_id,
                             SteadyTime now)
    : logins_(std::move(logins)),
      address_(std::move(address)),
      user_key_(lockout_user_key(user_id)),
      counts_per_user_(!server::is_host_machine(address_)) {
  // No waiter on the first try: a busy attempt joins the line only when retry is called.
  try_reserve(now, nullptr);
}

void SignInAttempt::retry(std::function<void()> wake, std::weak_ptr<void> alive, SteadyTime now) {
  // Granted or locked attempts are left as they are.
  if (!busy_) return;
  LockoutEntry::Waiter waiter{std::move(wake), std::move(alive)};
  try_reserve(now, &waiter);
}

void SignInAttempt::try_reserve(SteadyTime now, LockoutEntry::Waiter* waiter) {
  using Verdict = LockoutBook::Verdict;
  // Cleared first, so that a retry which now finds a lock stops the waiting loop.
  busy_ = false;
  const auto by_address = logins_->by_address.reserve(kAddressLockout, address_, now, waiter);
  if (by_address != Verdict::Granted) {
    // Only a lock has an end; a busy address has none, and refuse then falls back to the rule's
    // full lock.
    const auto address_end = by_address == Verdict::Locked
                                 ? logins_->by_address.lock_end(kAddressLockout, address_, now)
                                 : std::nullopt;
    // A locked user is told so, and no place is awaited for it.
    auto user_end =
        counts_per_user_ ? logins_->by_user.lock_end(kUserLockout, user_key_, now) : std::optional<SteadyTime>();
    if (user_end) {
      // Example: the user's lock ends in 40 s and the address's in 55 s, so the reply names the
      // user's lock with 55 s, the later end.
      if (address_end && *address_end > *user_end) user_end = address_end;
      refuse(true, user_end, now);
      return;
    }
    busy_ = by_address == Verdict::Busy;
    refuse(false, address_end, now);
    return;
  }
  if (counts_per_user_) {
    const auto by_user = logins_->by_user.reserve(kUserLockout, user_key_, now, waiter);
    if (by_user != Verdict::Granted) {
      // The address's place is not held while the user's is awaited.
      logins_->by_address.release(kAddressLockout, address_);
      busy_ = by_user == Verdict::Busy;
      refuse(true,
             by_user == Verdict::Locked ? logins_->by_user.lock_end(kUserLockout, user_key_, now) : std::nullopt, now);
      return;
    }
  }
  granted_ = true;
  open_ = true;
}

void SignInAttempt::refuse(bool by_user, std::optional<SteadyTime> lock_end, SteadyTime now) {
  const auto& rule = by_user ? kUserLockout : kAddressLockout;
  refusal_.text = by_user ? kUserLockedText : kAddressLockedText;
  // Example: 12.3 s left rounds up to 13; 0.2 s gives the floor of 1; a busy address, which has no
  // end, gives 60, and a busy user gives 300.
  const auto left = lock_end ? *lock_end - now : std::chrono::duration_cast<SteadyTime::duration>(rule.lock);
  refusal_.retry_after = std::max(std::chrono::ceil<std::chrono::seconds>(left), std::chrono::seconds(1));
}

void SignInAttempt::release() {
  logins_->by_address.release(kAddressLockout, address_);
  if (counts_per_user_) logins_->by_user.release(kUserLockout, user_key_);
}

SignInAttempt::~SignInAttempt() {
  if (open_) release();
}

// Only an open attempt counts, so a second call, or a call after succeeded, does nothing.
void SignInAttempt::failed(bool user_exists, SteadyTime now) {
  if (!open_) return;
  open_ = false;
  logins_->by_address.failed(kAddressLockout, address_, user_key_, now);
  if (!counts_per_user_) return;
  if (user_exists) {
    logins_->by_user.failed(kUserLockout, user_key_, address_, now);
  } else {
    // A failure for an id that names no user gives its user place back without counting it.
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
  // Held by a shared pointer so that the wake-up and the books keep only weak references; once
  // this coroutine ends and the timer is gone, a late wake-up does nothing.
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
    // Cancelling does not move the expiry, so `limit` bounds the whole wait across retries; an
    // attempt still busy at that point is answered with its refusal.
    if (asio::steady_timer::clock_type::now() >= timer->expiry()) break;
    // Both a cancel by the wake-up and the timer running out end this wait; the error code is not
    // needed, since the loop checks again either way.
    auto [ec] = co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    (void)ec;
  }
}

}  // namespace brasvel::staff
