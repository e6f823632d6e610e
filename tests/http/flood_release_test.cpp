// When the memory a flood of connections left is given back: once, when a
// flood has fallen back to calm, and never for a shop's own traffic.
#include "http/flood_release.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brasvel::http {
namespace {

TEST(FloodRelease, GivesMemoryBackOnceAFloodHasFallenBackToCalm) {
  int releases = 0;
  FloodRelease flood({.flood = 6, .calm = 2}, [&releases] { ++releases; });
  std::vector<FloodRelease::Guard> open;
  const auto open_until = [&](std::size_t count) {
    while (open.size() < count) open.push_back(flood.enter());
  };
  const auto close_until = [&](std::size_t count) {
    while (open.size() > count) open.pop_back();
  };
  struct Step {
    const char* what;
    std::size_t open_to;
    std::size_t close_to;
    int releases;
  };
  const Step steps[] = {
      {"up to just below the flood and back to none", 5, 0, 0},
      {"a flood, falling to just above calm", 6, 3, 0},
      {"falling to calm", 3, 2, 1},
      {"all closed after", 2, 0, 1},
      {"ordinary traffic after", 5, 0, 1},
      {"a second flood, ending at once", 9, 0, 2},
  };
  for (const auto& step : steps) {
    open_until(step.open_to);
    close_until(step.close_to);
    EXPECT_EQ(releases, step.releases) << step.what;
  }
}

TEST(FloodRelease, AMovedGuardCountsOnce) {
  int releases = 0;
  FloodRelease flood({.flood = 1, .calm = 0}, [&releases] { ++releases; });
  std::optional<FloodRelease::Guard> kept;
  {
    FloodRelease::Guard guard = flood.enter();
    kept.emplace(std::move(guard));
  }
  EXPECT_EQ(releases, 0);
  kept.reset();
  EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace brasvel::http
