// Token buckets keyed by client address: work that anyone on the shop's
// network may ask for (anonymous orders) is limited per device. A bucket
// holds up to `burst` tokens and gains `per_minute` tokens a minute; each
// piece of work takes one. The caller names the rule of its book on every
// call.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brasvel::server {

struct RateRule {
  double burst = 10;
  double per_minute = 20;
};

class RateBook {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes a token of `key`'s bucket; false when it is empty.
  bool take(const RateRule& rule, const std::string& key, Clock::time_point now = Clock::now());
  // Gives back a token taken for work that turned out to cost nothing.
  void give_back(const RateRule& rule, const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;  // when `tokens` was counted
  };
  // The bucket of `key` with its tokens counted at `now`; mutex held.
  Bucket& refill(const RateRule& rule, const std::string& key, Clock::time_point now);
  // Now and then drops the buckets that have filled up again, so that the
  // book holds only the devices that used it lately.
  void sweep(const RateRule& rule, Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point last_sweep_{};
};

}  // namespace brasvel::server
