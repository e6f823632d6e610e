// The sign-in lock-out of client addresses: five failed sign-ins lock an
// address out for 60 seconds.
//
// Each attempt reserves its place before the PIN is checked, so attempts
// that overlap in time are counted together and no more than five guesses
// per lock period ever reach the database. An address whose failures plus
// attempts still in flight reach five is busy: a further attempt waits for
// one in flight to be judged (wait_for_sign_in_place) instead of being
// refused while nothing is locked yet.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/sessions.h"

namespace brasvel::staff {

using server::SteadyTime;

// Failed sign-ins of one client address.
struct LoginAttempt {
  std::uint32_t failed = 0;
  std::optional<SteadyTime> locked_until;
  std::uint32_t in_flight = 0;  // attempts reserved and not yet judged
  // Attempts waiting for a place, in arrival order: as many are woken as
  // places free up (all of them once the address is locked).
  struct Waiter {
    std::function<void()> wake;
    std::weak_ptr<void> alive;  // expires when the attempt stopped waiting
  };
  std::deque<Waiter> waiting;
};

// Client address text -> failed sign-ins (ApiState::failed_logins).
struct FailedLogins {
  std::mutex mutex;
  std::unordered_map<std::string, LoginAttempt> attempts;
};

inline constexpr std::uint32_t kMaxFailedLogins = 5;
inline constexpr std::chrono::seconds kLoginLockout{60};

// One sign-in attempt of one address, from the lock-out test to its outcome.
// The constructor takes the `failed_logins` lock briefly: it first drops
// every entry whose lock has run out and that has nothing in flight (the
// caller's own entry also when attempts are in flight: its counts restart),
// then refuses the attempt when the address is locked or its failures plus
// attempts in flight are already five (busy), and otherwise reserves it.
//
// An attempt that is granted and then neither failed nor succeeded (its
// check did not finish) is released when the object is destroyed, leaving
// the counts as they were.
class SignInAttempt {
 public:
  SignInAttempt(std::shared_ptr<FailedLogins> logins, std::string address,
               SteadyTime now = std::chrono::steady_clock::now());
  ~SignInAttempt();
  SignInAttempt(const SignInAttempt&) = delete;
  SignInAttempt& operator=(const SignInAttempt&) = delete;

  // False: the address is locked out or busy; answer 429 without checking
  // the PIN (after waiting while it is busy).
  bool granted() const { return granted_; }
  // Refused only because every place is held by attempts in flight.
  bool busy() const { return busy_; }

  // Tries again to reserve a place after a refusal for being busy. When
  // still busy, the attempt waits in line: `wake` is called at most once
  // (on the thread that frees a place, no lock held; it must not block)
  // when a place is free for it or the address is locked, unless `alive`
  // has expired by then.
  void retry(std::function<void()> wake, std::weak_ptr<void> alive,
             SteadyTime now = std::chrono::steady_clock::now());

  // The PIN was wrong: one more failure; the fifth locks the address until
  // `now` + 60 s (each later one sets the lock anew).
  void failed(SteadyTime now = std::chrono::steady_clock::now());
  // The PIN was right: the address's counts are cleared, its lock with them.
  void succeeded();

 private:
  void try_reserve(SteadyTime now, LoginAttempt::Waiter* waiter);
  // One place fewer in flight.
  void free_place(LoginAttempt& entry);
  // Gives the place back (forgetting the address's failures after a
  // success), wakes the waiters it lets in and drops an entry left empty.
  void give_back(bool forget_failures);
  // The waiting attempts that may now go on, to be woken once the lock is
  // dropped.
  static void take_waiters(LoginAttempt& entry, std::vector<std::function<void()>>& wake);

  std::shared_ptr<FailedLogins> logins_;
  std::string address_;
  bool granted_ = false;
  bool busy_ = false;
  bool open_ = false;  // granted and not yet failed, succeeded or released
};

// How long a sign-in waits at most for a place of its address.
inline constexpr std::chrono::seconds kSignInPlaceWait{5};

// While `attempt` is busy, waits for a place (at most `limit`), retrying
// each time one frees. Must run on a strand (a connection's executor).
boost::asio::awaitable<void> wait_for_sign_in_place(SignInAttempt& attempt,
                                                    std::chrono::milliseconds limit = kSignInPlaceWait);

}  // namespace brasvel::staff
