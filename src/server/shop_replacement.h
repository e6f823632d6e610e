// A backup import or a reset, told to the reads in slices
// (ApiState::shop_replacements) around the commit that replaces the shop: a
// read that began while no such commit was under way, and during which none
// began, read one shop throughout.
//
//   ... the new shop's rows ...; { ShopReplacement replacing(count); COMMIT }
//   const auto seen = shop_seen(state); ... slices ...; if (!same_shop(state, seen)) read anew
#pragma once

#include <atomic>
#include <cstdint>

#include "server/api_state.h"

namespace brasvel::server {

// The count holds, as one value, how many replacements began or ended (its
// high 32 bits) and how many are under way (its low 32 bits), so that two
// at once are told as well as one.
class ShopReplacement {
 public:
  explicit ShopReplacement(std::atomic<std::uint64_t>& count) : count_(count) { count_.fetch_add(kBegin); }
  ~ShopReplacement() { count_.fetch_add(kEnd); }
  ShopReplacement(const ShopReplacement&) = delete;
  ShopReplacement& operator=(const ShopReplacement&) = delete;

  static constexpr std::uint64_t kMoved = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kUnderWay = kMoved - 1;

 private:
  static constexpr std::uint64_t kBegin = kMoved + 1;
  static constexpr std::uint64_t kEnd = kMoved - 1;
  std::atomic<std::uint64_t>& count_;
};

inline std::uint64_t shop_seen(const std::atomic<std::uint64_t>& count) { return count.load(); }
inline std::uint64_t shop_seen(const ApiState& state) { return shop_seen(*state.shop_replacements); }

// None was under way at `seen`, and none began since.
inline bool same_shop(const std::atomic<std::uint64_t>& count, std::uint64_t seen) {
  return (seen & ShopReplacement::kUnderWay) == 0 && count.load() == seen;
}
inline bool same_shop(const ApiState& state, std::uint64_t seen) { return same_shop(*state.shop_replacements, seen); }

}  // namespace brasvel::server
