// Failed attempts counted under a key (a client address, a user id), with a
// lock once they reach a limit: the storage and the counting of the sign-in
// lock-outs (staff/login_lockout.h says which rules apply).
//
// Each attempt reserves its place before it is judged, so attempts that
// overlap in time are counted together and no more than the limit of
// guesses per lock period are ever judged. A key whose failures plus
// attempts in flight reach the limit is busy: a further attempt may wait in
// line for a place instead of being refused while nothing is locked yet.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brasvel::server {

using SteadyTime = std::chrono::steady_clock::time_point;

struct LockoutRule {
  std::uint32_t max_failures = 5;
  // The lock starts at the failure that reaches the limit; when it has run
  // out, the key's failures are forgotten and counting starts again.
  std::chrono::seconds lock{60};
  // Failures older than this are forgotten; none: kept until a lock ends.
  std::optional<std::chrono::seconds> window;
};

// What a book holds for one key.
struct LockoutEntry {
  struct Failure {
    SteadyTime at;
    // The attempt's key in the other book, which a success forgets the
    // failure by: the user's key in an address's book, the address in a
    // user's book.
    std::string other_key;
  };
  // An attempt waiting for a place: `wake` is called at most once, unless
  // `alive` has expired by then.
  struct Waiter {
    std::function<void()> wake;
    std::weak_ptr<void> alive;
  };
  std::deque<Failure> failures;  // oldest first
  std::optional<SteadyTime> locked_until;
  std::uint32_t in_flight = 0;  // places reserved and not yet judged
  std::deque<Waiter> waiting;   // in arrival order

  std::uint32_t failed() const { return static_cast<std::uint32_t>(failures.size()); }
};

// One book of keys. Every operation takes the mutex briefly; waiters are
// woken after it is released (on the calling thread; a wake must not block).
class LockoutBook {
 public:
  enum class Verdict {
    Granted,  // a place is reserved: judge it with failed, succeeded or release
    Locked,   // refused
    Busy,     // every place is held by attempts in flight; `waiter`, when given, waits in line
  };

  // First forgets what has run out in the whole book (failures past the
  // window, locks past their end, entries left empty), then judges `key`.
  Verdict reserve(const LockoutRule& rule, const std::string& key, SteadyTime now,
                  LockoutEntry::Waiter* waiter = nullptr);

  // The outcomes of a reserved place. A failure is counted and locks the key
  // when it reaches the limit (each further one sets the lock anew); a
  // success forgets the key's failures of `other_key` (and a lock they no
  // longer reach); a release changes no count.
  void failed(const LockoutRule& rule, const std::string& key, std::string other_key, SteadyTime now);
  void succeeded(const LockoutRule& rule, const std::string& key, std::string_view other_key);
  void release(const LockoutRule& rule, const std::string& key);

  // When the lock of `key` ends, once what has run out by `now` is
  // forgotten; nothing when the key is not locked.
  std::optional<SteadyTime> lock_end(const LockoutRule& rule, const std::string& key, SteadyTime now);

  std::mutex mutex;
  std::unordered_map<std::string, LockoutEntry> entries;

 private:
  // Frees a reserved place of `key`, forgetting the failures of `forget`
  // when given.
  void give_back(const LockoutRule& rule, const std::string& key, std::optional<std::string_view> forget);
};

// The sign-in lock-outs of one run of the host (ApiState::failed_logins).
struct FailedLogins {
  LockoutBook by_address;  // keyed by client address text
  LockoutBook by_user;     // keyed by the user's key: the id, or the digest of a long one
};

}  // namespace brasvel::server
