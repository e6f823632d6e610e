// A backup import or a reset, told to the reads in slices
// (ApiState::shop_replacements): the count moves on as it begins and again
// as it ends, so a read that saw the same even count before its first slice
// and after its last read one shop throughout.
//
//   { ShopReplacement replacing(state); ... the import, through run_db ... }
//   const auto seen = shop_seen(state); ... slices ...; if (!same_shop(state, seen)) read anew
#pragma once

#include <cstdint>

#include "server/api_state.h"

namespace brasvel::server {

class ShopReplacement {
 public:
  explicit ShopReplacement(const ApiState& state) : count_(*state.shop_replacements) { ++count_; }
  ~ShopReplacement() { ++count_; }
  ShopReplacement(const ShopReplacement&) = delete;
  ShopReplacement& operator=(const ShopReplacement&) = delete;

 private:
  std::atomic<std::uint64_t>& count_;
};

inline std::uint64_t shop_seen(const ApiState& state) { return state.shop_replacements->load(); }

// No replacement began since `seen`, nor was one under way then.
inline bool same_shop(const ApiState& state, std::uint64_t seen) {
  return seen % 2 == 0 && state.shop_replacements->load() == seen;
}

}  // namespace brasvel::server
