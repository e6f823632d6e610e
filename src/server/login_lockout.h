// The sign-in lock-out of client addresses: five failed sign-ins lock an
// address out for 60 seconds.
//
// Each attempt reserves its place before the PIN is checked, so attempts
// that overlap in time are counted together: an address whose failures plus
// attempts still in flight reach five is refused at once, and no more than
// five guesses per lock period ever reach the database.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/api_state.h"

namespace brasvel::server {

inline constexpr std::uint32_t kMaxFailedLogins = 5;
inline constexpr std::chrono::seconds kLoginLockout{60};

// One sign-in attempt of one address, from the lock-out test to its outcome.
// The constructor takes the `failed_logins` lock briefly: it first drops
// every entry whose lock has run out and that has nothing in flight (the
// caller's own entry also when attempts are in flight: its counts restart),
// then refuses the attempt when the address is locked or its failures plus
// attempts in flight are already five, and otherwise reserves it.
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

  // False: the address is locked out; answer 429 without checking the PIN.
  bool granted() const { return granted_; }

  // The PIN was wrong: one more failure; the fifth locks the address until
  // `now` + 60 s (each later one sets the lock anew).
  void failed(SteadyTime now = std::chrono::steady_clock::now());
  // The PIN was right: the address's counts are cleared, its lock with them.
  void succeeded();

 private:
  std::shared_ptr<FailedLogins> logins_;
  std::string address_;
  bool granted_ = false;
  bool open_ = false;  // granted and not yet failed, succeeded or released
};

}  // namespace brasvel::server
