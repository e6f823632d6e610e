// What one client address holds open at once: an IPv4-mapped IPv6 address
// and its IPv4 form are one device, with one count and one limit.
#include "http/address_tally.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brasvel::http {
namespace {

constexpr std::size_t kLimit = 3;

TEST(AddressTally, BothFormsOfAnAddressShareOneLimit) {
  AddressTally tally;
  std::vector<std::optional<AddressTally::Slot>> held;
  for (const char* address : {"192.168.1.20", "::ffff:192.168.1.20", "192.168.1.20"}) {
    held.push_back(tally.claim(address, kLimit));
    ASSERT_TRUE(held.back()) << address;
  }
  EXPECT_FALSE(tally.claim("::ffff:192.168.1.20", kLimit));
  EXPECT_FALSE(tally.claim("192.168.1.20", kLimit));
  // Another device has a count of its own.
  EXPECT_TRUE(tally.claim("::ffff:192.168.1.21", kLimit));

  // A place given back by one form serves the other.
  held[1].reset();
  const auto again = tally.claim("192.168.1.20", kLimit);
  EXPECT_TRUE(again);
  EXPECT_FALSE(tally.claim("::ffff:192.168.1.20", kLimit));
}

TEST(AddressTally, TheHostsOwnMachineHasNoLimitInEitherForm) {
  AddressTally tally;
  std::vector<std::optional<AddressTally::Slot>> held;
  for (std::size_t i = 0; i < 2 * kLimit; ++i) {
    for (const char* address : {"127.0.0.1", "::ffff:127.0.0.1"}) {
      held.push_back(tally.claim(address, kLimit));
      ASSERT_TRUE(held.back()) << address << " " << i;
    }
  }
}

}  // namespace
}  // namespace brasvel::http
