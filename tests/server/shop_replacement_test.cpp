// What a read in slices is told of the commits that replace the shop: it
// reads anew when one began during it or was under way as it began, also
// when two overlap.
#include "server/shop_replacement.h"

#include <gtest/gtest.h>

#include <optional>

namespace brasvel::server {
namespace {

TEST(ShopReplacementTest, AReadIsMadeAnewWhenAReplacementOverlapsIt) {
  ApiState state;
  std::optional<ShopReplacement> a;
  std::optional<ShopReplacement> b;

  // Nothing happens: the read stands.
  std::uint64_t seen = shop_seen(state);
  EXPECT_TRUE(same_shop(state, seen));

  // One begins and ends during the read.
  a.emplace(*state.shop_replacements);
  EXPECT_FALSE(same_shop(state, seen));
  a.reset();
  EXPECT_FALSE(same_shop(state, seen));

  // One under way as the read begins: its commit may land in the read.
  a.emplace(*state.shop_replacements);
  seen = shop_seen(state);
  EXPECT_FALSE(same_shop(state, seen));

  // Two at once: the read begun while both are under way, then one ends.
  b.emplace(*state.shop_replacements);
  seen = shop_seen(state);
  EXPECT_FALSE(same_shop(state, seen));
  a.reset();
  EXPECT_FALSE(same_shop(state, seen));
  // A read begun while the second is still under way.
  seen = shop_seen(state);
  EXPECT_FALSE(same_shop(state, seen));
  b.reset();
  EXPECT_FALSE(same_shop(state, seen));

  // Both ended: a read begun now stands.
  seen = shop_seen(state);
  EXPECT_TRUE(same_shop(state, seen));
}

}  // namespace
}  // namespace brasvel::server
