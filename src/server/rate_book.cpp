/*
 * Keeps one token bucket per key under a single mutex. take and give_back both bring the key's
 * bucket up to date through refill before changing it, and take also sweeps away full buckets at
 * most once a minute.
 */
#include "server/rate_book.h"

#include <algorithm>

namespace brasvel::server {

namespace {

constexpr auto kSweepPeriod = std::chrono::minutes(1);

// The tokens of a bucket that held `tokens` at `at`, counted at `now`.
double tokens_at(const RateRule& rule, double tokens, RateBook::Clock::time_point at,
                 RateBook::Clock::time_point now) {
  // A clock reading at or before the count time adds nothing.
  if (now <= at) return tokens;
  // Example: with burst 10 and per_minute 20, a bucket holding 3 tokens 9 seconds ago gains 0.15 ×
  // 20 = 3 tokens, giving 6; a full minute later it would reach 23 and is capped at 10.
  const double minutes = std::chrono::duration<double, std::ratio<60>>(now - at).count();
  return std::min(rule.burst, tokens + minutes * rule.per_minute);
}

}  // namespace

RateBook::Bucket& RateBook::refill(const RateRule& rule, const std::string& key, Clock::time_point now) {
  // A key seen for the first time starts full, with burst tokens.
  auto [found, added] = buckets_.try_emplace(key, Bucket{rule.burst, now});
  Bucket& bucket = found->second;
  if (!added && now > bucket.at) {
    bucket.tokens = tokens_at(rule, bucket.tokens, bucket.at, now);
    bucket.at = now;
  }
  return bucket;
}

void RateBook::sweep(const RateRule& rule, Clock::time_point now) {
  if (now - last_sweep_ < kSweepPeriod) return;
  last_sweep_ = now;
  std::erase_if(buckets_,
                [&](const auto& entry) { return tokens_at(rule, entry.second.tokens, entry.second.at, now) >= rule.burst; });
}

bool RateBook::take(const RateRule& rule, const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  sweep(rule, now);
  Bucket& bucket = refill(rule, key, now);
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

void RateBook::give_back(const RateRule& rule, const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Bucket& bucket = refill(rule, key, now);
  // Capped at burst, so giving a token back cannot lift a bucket above full.
  bucket.tokens = std::min(rule.burst, bucket.tokens + 1);
}

}  // namespace brasvel::server
