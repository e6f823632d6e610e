/*
 * Implements the per-address lock-out behind SignInAttempt. Every method takes the shared
 * FailedLogins mutex. A granted attempt raises its address's in_flight count once and lowers it
 * once, through failed(), succeeded() or the destructor, with open_ making sure only the first of
 * these acts.
 */
#include "server/login_lockout.h"

#include <mutex>
#include <utility>

namespace brasvel::server {

SignInAttempt::SignInAttempt(std::shared_ptr<FailedLogins> logins, std::string address, SteadyTime now)
    : logins_(std::move(logins)), address_(std::move(address)) {
  std::lock_guard lock(logins_->mutex);
  auto& attempts = logins_->attempts;
  // Example: an address locked until t=100 with one attempt still in flight asks again at t=120;
  // its entry stays, with failed reset to 0, and the new attempt is weighed against that in_flight
  // of 1.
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

  // operator[] creates a zeroed entry for a new address. Example: with a limit of five, three
  // failures plus two attempts in flight refuse a further caller, even though fewer than five have
  // failed.
  auto& entry = attempts[address_];
  // A refusal changes nothing (a new entry is never refused).
  if (entry.locked_until || entry.failed + entry.in_flight >= kMaxFailedLogins) return;
  ++entry.in_flight;
  granted_ = true;
  open_ = true;
}

SignInAttempt::~SignInAttempt() {
  if (!open_) return;
  std::lock_guard lock(logins_->mutex);
  auto found = logins_->attempts.find(address_);
  if (found == logins_->attempts.end()) return;
  auto& entry = found->second;
  if (entry.in_flight > 0) --entry.in_flight;
  // An entry left with nothing in flight, no failures and no lock is removed, so the map does not
  // keep addresses with nothing to remember.
  if (entry.in_flight == 0 && entry.failed == 0 && !entry.locked_until) logins_->attempts.erase(found);
}

void SignInAttempt::failed(SteadyTime now) {
  if (!open_) return;
  open_ = false;
  std::lock_guard lock(logins_->mutex);
  auto& entry = logins_->attempts[address_];
  if (entry.in_flight > 0) --entry.in_flight;
  ++entry.failed;
  if (entry.failed >= kMaxFailedLogins) {
    // The lock runs from this failure: a fifth failure at t=10 s locks the address until t=70 s.
    entry.locked_until = now + std::chrono::duration_cast<SteadyTime::duration>(kLoginLockout);
  }
}

void SignInAttempt::succeeded() {
  if (!open_) return;
  open_ = false;
  std::lock_guard lock(logins_->mutex);
  auto found = logins_->attempts.find(address_);
  if (found == logins_->attempts.end()) return;
  auto& entry = found->second;
  if (entry.in_flight > 0) --entry.in_flight;
  entry.failed = 0;
  entry.locked_until.reset();
  // The entry stays while other attempts are in flight, so that their later decrements still find
  // it.
  if (entry.in_flight == 0) logins_->attempts.erase(found);
}

}  // namespace brasvel::server
