/*
 * Counts attempts per key under the book's mutex. `reserve` first sweeps the whole book of what
 * has run out, then grants a place, refuses a locked key or reports busy and may queue a waiter.
 * `failed`, `succeeded` and `release` each free the place a grant reserved, adjust failures and
 * lock, and collect the waiters that may now go on. Those wakes are called only after the mutex is
 * released. Entries are created on first use and erased once nothing in them remains.
 */
#include "server/lockout_book.h"

#include <utility>
#include <vector>

namespace brasvel::server {

namespace {

using Wakes = std::vector<std::function<void()>>;

void wake_all(const Wakes& wakes) {
  for (const auto& wake : wakes) wake();
}

// An entry is dropped only when it holds no failure, lock, place in flight or waiter.
bool is_empty(const LockoutEntry& entry) {
  return entry.failures.empty() && !entry.locked_until && entry.in_flight == 0 && entry.waiting.empty();
}

// Forgets what has run out in `entry` by `now`.
void expire(const LockoutRule& rule, LockoutEntry& entry, SteadyTime now) {
  // The end of a lock also clears the failures, so counting restarts from zero.
  if (entry.locked_until && now >= *entry.locked_until) {
    entry.locked_until.reset();
    entry.failures.clear();
  }
  if (rule.window) {
    const auto window = std::chrono::duration_cast<SteadyTime::duration>(*rule.window);
    while (!entry.failures.empty() && now - entry.failures.front().at >= window) entry.failures.pop_front();
  }
}

// The waiting attempts that may now go on: as many as places are free, or
// all of them once the key is locked (they are then refused).
void take_waiters(const LockoutRule& rule, LockoutEntry& entry, Wakes& wakes) {
  // With max_failures 5, 3 failures and 1 place in flight, one waiter may go on; a locked key
  // releases every waiter.
  const std::uint32_t held = entry.failed() + entry.in_flight;
  std::size_t places = entry.locked_until                ? entry.waiting.size()
                       : held < rule.max_failures ? rule.max_failures - held
                                                          : 0;
  while (places > 0 && !entry.waiting.empty()) {
    auto waiter = std::move(entry.waiting.front());
    entry.waiting.pop_front();
    // A waiter whose owner is gone is dropped without using a place.
    if (waiter.alive.expired()) continue;
    wakes.push_back(std::move(waiter.wake));
    --places;
  }
}

}  // namespace

LockoutBook::Verdict LockoutBook::reserve(const LockoutRule& rule, const std::string& key, SteadyTime now,
                                          LockoutEntry::Waiter* waiter) {
  std::lock_guard lock(mutex);
  // Every reserve sweeps all entries, so the cost grows with the number of keys held.
  for (auto it = entries.begin(); it != entries.end();) {
    expire(rule, it->second, now);
    if (is_empty(it->second)) {
      it = entries.erase(it);
    } else {
      ++it;
    }
  }

  // operator[] creates the entry if needed; a granted place keeps it, and an entry left empty goes
  // at the next sweep.
  auto& entry = entries[key];
  if (entry.locked_until) return Verdict::Locked;
  if (entry.failed() + entry.in_flight >= rule.max_failures) {
    // Only attempts in flight can hold every place of an unlocked key.
    if (entry.in_flight == 0) return Verdict::Locked;
    // The waiter is moved into the line, leaving the caller's object moved-from; without one, Busy
    // is simply returned.
    if (waiter != nullptr) entry.waiting.push_back(std::move(*waiter));
    return Verdict::Busy;
  }
  ++entry.in_flight;
  return Verdict::Granted;
}

std::optional<SteadyTime> LockoutBook::lock_end(const LockoutRule& rule, const std::string& key, SteadyTime now) {
  std::lock_guard lock(mutex);
  // `find` is used, so asking about an unknown key creates no entry.
  const auto found = entries.find(key);
  if (found == entries.end()) return std::nullopt;
  expire(rule, found->second, now);
  return found->second.locked_until;
}

void LockoutBook::failed(const LockoutRule& rule, const std::string& key, std::string other_key, SteadyTime now) {
  Wakes wakes;
  {
    std::lock_guard lock(mutex);
    // operator[] records the failure even if the entry was swept away since its place was
    // reserved.
    auto& entry = entries[key];
    // The count never goes below zero, even without a matching reserve.
    if (entry.in_flight > 0) --entry.in_flight;
    entry.failures.push_back(LockoutEntry::Failure{now, std::move(other_key)});
    if (entry.failed() >= rule.max_failures) {
      // Each failure at or over the limit moves the lock end to `now` plus the lock time.
      entry.locked_until = now + std::chrono::duration_cast<SteadyTime::duration>(rule.lock);
    }
    take_waiters(rule, entry, wakes);
  }
  wake_all(wakes);
}

void LockoutBook::succeeded(const LockoutRule& rule, const std::string& key, std::string_view other_key) {
  give_back(rule, key, other_key);
}

void LockoutBook::release(const LockoutRule& rule, const std::string& key) { give_back(rule, key, std::nullopt); }

void LockoutBook::give_back(const LockoutRule& rule, const std::string& key, std::optional<std::string_view> forget) {
  Wakes wakes;
  {
    std::lock_guard lock(mutex);
    const auto found = entries.find(key);
    // An unknown key has nothing to free, so nothing is woken.
    if (found == entries.end()) return;
    auto& entry = found->second;
    if (entry.in_flight > 0) --entry.in_flight;
    if (forget) {
      // Every failure of that other key is forgotten, not only the latest.
      std::erase_if(entry.failures, [&](const LockoutEntry::Failure& f) { return f.other_key == *forget; });
      // The lock is lifted if the failures left no longer reach the limit.
      if (entry.failed() < rule.max_failures) entry.locked_until.reset();
    }
    take_waiters(rule, entry, wakes);
    // The entry is erased once freeing the place and waking the waiters leaves it empty.
    if (is_empty(entry)) entries.erase(found);
  }
  wake_all(wakes);
}

}  // namespace brasvel::server
