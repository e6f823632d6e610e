// What a read in slices is told of the commits that replace the shop: it
// reads anew when one began during it or was under way as it began, also
// when two overlap.
#include "server/shop_replacement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace brasvel::server {
namespace {

TEST(ShopReplacementTest, AReadIsMadeAnewWhenAReplacementOverlapsIt) {
  std::atomic<std::uint64_t> count{0};
  std::optional<ShopReplacement> a;
  std::optional<ShopReplacement> b;

  // Nothing happens: the read stands.
  std::uint64_t seen = shop_seen(count);
  EXPECT_TRUE(same_shop(count, seen));

  // One begins and ends during the read.
  a.emplace(count);
  EXPECT_FALSE(same_shop(count, seen));
  a.reset();
  EXPECT_FALSE(same_shop(count, seen));

  // One under way as the read begins: its commit may land in the read.
  a.emplace(count);
  seen = shop_seen(count);
  EXPECT_FALSE(same_shop(count, seen));

  // Two at once: the read begun while both are under way, then one ends.
  b.emplace(count);
  seen = shop_seen(count);
  EXPECT_FALSE(same_shop(count, seen));
  a.reset();
  EXPECT_FALSE(same_shop(count, seen));
  // A read begun while the second is still under way.
  seen = shop_seen(count);
  EXPECT_FALSE(same_shop(count, seen));
  b.reset();
  EXPECT_FALSE(same_shop(count, seen));

  // Both ended: a read begun now stands.
  seen = shop_seen(count);
  EXPECT_TRUE(same_shop(count, seen));
}

}  // namespace
}  // namespace brasvel::server
