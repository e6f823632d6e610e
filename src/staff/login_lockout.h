// The sign-in lock-outs, kept in the two books of ApiState::failed_logins
// (server/lockout_book.h):
//   - per client address: five failed sign-ins lock the address out for 60
//     seconds; failures below five never expire;
//   - per user, across addresses: ten failed sign-ins of one user within 10
//     minutes lock that user out for 5 minutes after the last of them. The
//     host's own machine (127.0.0.1, ::1: the counter's window) is never
//     refused by this rule, and its failures count only per address; other
//     devices' failures count only when the user exists.
// A success forgets that user's failures from that address in both books;
// the user's failures from other addresses stay counted. The books keep a
// user id of up to 64 bytes as it is and a longer one as its digest
// (lockout_user_key), so what they hold stays small whatever ids are sent.
// A refused sign-in answers 429 without the database being touched, with
// the text of the lock that refused it and the whole seconds it has left.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/lockout_book.h"

namespace brasvel::staff {

using server::FailedLogins;
using server::SteadyTime;

inline constexpr server::LockoutRule kAddressLockout{5, std::chrono::seconds(60), std::nullopt};
inline constexpr server::LockoutRule kUserLockout{10, std::chrono::minutes(5), std::chrono::minutes(10)};
// What a refused sign-in is told: a lock of the user (also when the device is
// locked too) or of the device.
inline constexpr std::string_view kUserLockedText = "Too many failed attempts for this user. Please wait 5 minutes.";
inline constexpr std::string_view kAddressLockedText = "Too many failed attempts. Please wait 60 seconds.";

// The longest user id the books keep as it is.
inline constexpr std::size_t kMaxUserIdBytes = 64;

// A user's key in the books: the id itself up to kMaxUserIdBytes, else
// "sha256:" and its digest in hexadecimal (71 bytes, so it is never the key
// of a shorter id).
std::string lockout_user_key(std::string_view user_id);

// One sign-in attempt, from the lock-out test to its outcome. The
// constructor reserves a place in the address's book and (for another
// device than the host's own machine) in the user's, or refuses: locked, or
// busy while every place is held by attempts in flight.
//
// An attempt that is granted and then neither failed nor succeeded (its
// check did not finish) gives its places back when destroyed, leaving the
// counts as they were.
class SignInAttempt {
 public:
  // Why an attempt that was not granted is refused.
  struct Refusal {
    std::string_view text;  // kUserLockedText or kAddressLockedText
    // Whole seconds until no lock that refused it holds (rounded up, at
    // least 1). While only busy, the lock its key's attempts in flight may
    // bring.
    std::chrono::seconds retry_after{1};
  };

  SignInAttempt(std::shared_ptr<FailedLogins> logins, std::string address, std::string_view user_id,
                SteadyTime now = std::chrono::steady_clock::now());
  ~SignInAttempt();
  SignInAttempt(const SignInAttempt&) = delete;
  SignInAttempt& operator=(const SignInAttempt&) = delete;

  // False: locked out or busy; answer 429 without checking the PIN (after
  // waiting while it is busy).
  bool granted() const { return granted_; }
  // Refused only because every place is held by attempts in flight.
  bool busy() const { return busy_; }
  // A failure would count against the user too (another device than the
  // host's own machine).
  bool counts_per_user() const { return counts_per_user_; }
  // Meaningful only when not granted.
  const Refusal& refusal() const { return refusal_; }

  // Tries again to reserve after a refusal for being busy. When still busy,
  // the attempt waits in line: `wake` is called at most once (on the thread
  // that frees a place, no lock held; it must not block) when a place may be
  // free for it or the key is locked, unless `alive` has expired by then.
  void retry(std::function<void()> wake, std::weak_ptr<void> alive,
             SteadyTime now = std::chrono::steady_clock::now());

  // The PIN was wrong. `user_exists`: the user id names a user, so the
  // failure counts against that user too.
  void failed(bool user_exists, SteadyTime now = std::chrono::steady_clock::now());
  // The PIN was right: this user's failures from this address are forgotten.
  void succeeded();

 private:
  void try_reserve(SteadyTime now, server::LockoutEntry::Waiter* waiter);
  // Notes a refusal by the user's lock or the address's, which ends at
  // `lock_end` (none: busy).
  void refuse(bool by_user, std::optional<SteadyTime> lock_end, SteadyTime now);
  void release();

  std::shared_ptr<FailedLogins> logins_;
  std::string address_;
  std::string user_key_;  // lockout_user_key of the id
  bool counts_per_user_;  // another device than the host's own machine
  bool granted_ = false;
  bool busy_ = false;
  bool open_ = false;  // granted and not yet failed, succeeded or released
  Refusal refusal_;
};

// How long a sign-in waits at most for a place.
inline constexpr std::chrono::seconds kSignInPlaceWait{5};

// While `attempt` is busy, waits for a place (at most `limit`), retrying
// each time one frees. Must run on a strand (a connection's executor).
boost::asio::awaitable<void> wait_for_sign_in_place(SignInAttempt& attempt,
                                                    std::chrono::milliseconds limit = kSignInPlaceWait);

}  // namespace brasvel::staff
