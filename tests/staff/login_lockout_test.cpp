// The sign-in lock-outs of client addresses and of users, with a clock in the
// test's hand.
#include "staff/login_lockout.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "staff/lockout_entry.h"

namespace brasvel::staff {

using server::LockoutEntry;
using server::SteadyTime;

namespace {

using std::chrono::seconds;

class LockoutTest : public ::testing::Test {
 protected:
  // One attempt of `user` from `address` at `at` after the start that ends
  // as told (a wrong PIN of a user that exists, of one that does not, or the
  // right PIN).
  enum class Outcome { Wrong, Unknown, Right };
  bool attempt(const std::string& address, Outcome outcome, seconds at = seconds(0), const std::string& user = "u1") {
    SignInAttempt attempt(logins, address, user, start + at);
    if (!attempt.granted()) return false;
    if (outcome == Outcome::Right) {
      attempt.succeeded();
    } else {
      attempt.failed(outcome == Outcome::Wrong, start + at);
    }
    return true;
  }

  std::optional<LockoutEntry> entry(const std::string& address) { return testing::lockout_entry(logins->by_address, address); }
  std::optional<LockoutEntry> user_entry(const std::string& user) { return testing::lockout_entry(logins->by_user, user); }

  static LockoutEntry failures(std::uint32_t count, std::optional<SteadyTime> locked_until, SteadyTime at) {
    LockoutEntry entry;
    for (std::uint32_t i = 0; i < count; ++i) entry.failures.push_back({at, "u1"});
    entry.locked_until = locked_until;
    return entry;
  }

  SteadyTime start = std::chrono::steady_clock::now();
  std::shared_ptr<FailedLogins> logins = std::make_shared<FailedLogins>();
};

TEST_F(LockoutTest, FourFailuresThenASuccessClearTheEntry) {
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 4u);
  EXPECT_FALSE(entry("10.0.0.5")->locked_until);
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Right));
  EXPECT_FALSE(entry("10.0.0.5"));
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 1u);
}

TEST_F(LockoutTest, TheFifthFailureLocksForSixtySeconds) {
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(i)));
  const auto locked = entry("10.0.0.5");
  ASSERT_TRUE(locked->locked_until);
  EXPECT_EQ(*locked->locked_until, start + seconds(4) + seconds(60));

  // Refused until the lock has run out, the right PIN too; nothing changes.
  EXPECT_FALSE(attempt("10.0.0.5", Outcome::Right, seconds(5)));
  EXPECT_FALSE(attempt("10.0.0.5", Outcome::Right, seconds(63)));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 5u);
  EXPECT_EQ(entry("10.0.0.5")->locked_until, locked->locked_until);

  // At the end of the lock counting starts again from zero.
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(64)));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 1u);
  EXPECT_FALSE(entry("10.0.0.5")->locked_until);
}

TEST_F(LockoutTest, AddressesAreCountedSeparately) {
  for (int i = 0; i < 5; ++i) attempt("10.0.0.5", Outcome::Wrong);
  EXPECT_FALSE(attempt("10.0.0.5", Outcome::Right));
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Wrong));
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Right));
  EXPECT_FALSE(entry("10.0.0.6"));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 5u);
}

TEST_F(LockoutTest, FailuresBelowFiveNeverExpire) {
  for (int i = 0; i < 4; ++i) attempt("10.0.0.5", Outcome::Wrong);
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(5 * 3600)));
  EXPECT_TRUE(entry("10.0.0.5")->locked_until);
}

TEST_F(LockoutTest, AttemptsInFlightCountAgainstTheLimit) {
  std::vector<std::unique_ptr<SignInAttempt>> pending;
  for (int i = 0; i < 5; ++i) {
    pending.push_back(std::make_unique<SignInAttempt>(logins, "10.0.0.5", "u1", start));
    EXPECT_TRUE(pending.back()->granted());
  }
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 5u);
  EXPECT_FALSE(SignInAttempt(logins, "10.0.0.5", "u1", start).granted());

  // An attempt that ends without an outcome gives its place back.
  pending.pop_back();
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 4u);
  pending.push_back(std::make_unique<SignInAttempt>(logins, "10.0.0.5", "u1", start));
  EXPECT_TRUE(pending.back()->granted());

  for (auto& p : pending) p->failed(true, start);
  EXPECT_EQ(entry("10.0.0.5")->failed(), 5u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 0u);
  EXPECT_TRUE(entry("10.0.0.5")->locked_until);
}

TEST_F(LockoutTest, ASuccessClearsTheCountsWhileOthersAreInFlight) {
  for (int i = 0; i < 3; ++i) attempt("10.0.0.5", Outcome::Wrong);
  SignInAttempt slow(logins, "10.0.0.5", "u1", start);
  ASSERT_TRUE(slow.granted());
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Right));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 0u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 1u);
  slow.failed(true, start);
  EXPECT_EQ(entry("10.0.0.5")->failed(), 1u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 0u);
}

TEST_F(LockoutTest, AReleasedAttemptLeavesNoEntry) {
  { SignInAttempt unfinished(logins, "10.0.0.5", "u1", start); }
  EXPECT_FALSE(entry("10.0.0.5"));
  attempt("10.0.0.5", Outcome::Wrong);
  { SignInAttempt unfinished(logins, "10.0.0.5", "u1", start); }
  EXPECT_EQ(entry("10.0.0.5")->failed(), 1u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 0u);
}

TEST_F(LockoutTest, RunOutLocksOfEveryAddressArePurged) {
  {
    std::lock_guard lock(logins->by_address.mutex);
    auto& entries = logins->by_address.entries;
    entries["10.0.0.1"] = failures(5, start - seconds(1), start - seconds(61));   // ran out
    entries["10.0.0.2"] = failures(3, std::nullopt, start - seconds(3600));        // below five: kept
    entries["10.0.0.3"] = failures(5, start + seconds(30), start - seconds(30));   // in force
    entries["10.0.0.4"] = failures(5, start, start - seconds(60));                 // runs out now
  }
  EXPECT_TRUE(attempt("10.0.0.9", Outcome::Right));
  EXPECT_FALSE(entry("10.0.0.1"));
  EXPECT_EQ(entry("10.0.0.2")->failed(), 3u);
  EXPECT_TRUE(entry("10.0.0.3"));
  EXPECT_FALSE(entry("10.0.0.4"));
  EXPECT_FALSE(entry("10.0.0.9"));
  EXPECT_EQ(logins->by_address.entries.size(), 2u);
}

// A success forgets only its own user's failures from that address: a
// cashier who knows their PIN cannot keep guessing another user's.
TEST_F(LockoutTest, ASuccessForgetsOnlyItsOwnUsersFailures) {
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(0), "u1"));
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Right, seconds(0), "u2"));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 4u);
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(1), "u1"));
  EXPECT_TRUE(entry("10.0.0.5")->locked_until);
  EXPECT_FALSE(attempt("10.0.0.5", Outcome::Right, seconds(2), "u2"));

  // Failures of two users: the success of one forgets its own only.
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Wrong, seconds(0), "u1"));
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Wrong, seconds(0), "u2"));
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Wrong, seconds(0), "u2"));
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Right, seconds(0), "u2"));
  ASSERT_EQ(entry("10.0.0.6")->failed(), 1u);
  EXPECT_EQ(entry("10.0.0.6")->failures.front().other_key, "u1");
}

// Ten failures of one user within ten minutes, from any devices, lock that
// user for five minutes after the last; the host's own machine is neither
// counted nor refused.
TEST_F(LockoutTest, AUserIsLockedAcrossAddresses) {
  for (int i = 0; i < 10; ++i) {
    const std::string address = "10.0.1." + std::to_string(i);
    EXPECT_TRUE(attempt(address, Outcome::Wrong, seconds(i * 50), "u1")) << i;
  }
  const auto locked = user_entry("u1");
  ASSERT_TRUE(locked->locked_until);
  EXPECT_EQ(*locked->locked_until, start + seconds(450) + seconds(300));
  // Refused from a fresh device, even with the right PIN; other users and the
  // host's own machine go on.
  EXPECT_FALSE(attempt("10.0.2.1", Outcome::Right, seconds(451), "u1"));
  EXPECT_TRUE(attempt("10.0.2.1", Outcome::Right, seconds(451), "u2"));
  EXPECT_TRUE(attempt("127.0.0.1", Outcome::Wrong, seconds(452), "u1"));
  EXPECT_TRUE(attempt("127.0.0.1", Outcome::Right, seconds(453), "u1"));
  EXPECT_EQ(user_entry("u1")->failed(), 10u);
  EXPECT_FALSE(attempt("10.0.2.1", Outcome::Right, seconds(749), "u1"));
  // At the end of the lock counting starts again.
  EXPECT_TRUE(attempt("10.0.2.1", Outcome::Wrong, seconds(750), "u1"));
  EXPECT_EQ(user_entry("u1")->failed(), 1u);
  EXPECT_FALSE(user_entry("u1")->locked_until);
}

// A refusal names the lock that refused it and the whole seconds it has left,
// rounded up; a locked user is told so also where the device is locked too,
// with the wait until neither lock holds.
TEST_F(LockoutTest, ARefusalTellsItsLockAndTheSecondsLeft) {
  using std::chrono::milliseconds;
  const auto refusal = [&](const std::string& address, milliseconds at) {
    SignInAttempt attempt(logins, address, "u1", start + at);
    EXPECT_FALSE(attempt.granted()) << address << " at " << at.count() << " ms";
    return attempt.refusal();
  };
  for (int i = 0; i < 5; ++i) attempt("10.0.5.1", Outcome::Wrong, seconds(0), "u9");
  auto device = refusal("10.0.5.1", milliseconds(0));
  EXPECT_EQ(device.text, "Too many failed attempts. Please wait 60 seconds.");
  EXPECT_EQ(device.retry_after, seconds(60));
  EXPECT_EQ(refusal("10.0.5.1", milliseconds(10'500)).retry_after, seconds(50));
  EXPECT_EQ(refusal("10.0.5.1", milliseconds(59'999)).retry_after, seconds(1));

  for (int i = 0; i < 10; ++i) attempt("10.0.6." + std::to_string(i), Outcome::Wrong, seconds(100));
  auto user = refusal("10.0.7.1", milliseconds(100'000));
  EXPECT_EQ(user.text, "Too many failed attempts for this user. Please wait 5 minutes.");
  EXPECT_EQ(user.retry_after, seconds(300));
  EXPECT_EQ(refusal("10.0.7.1", milliseconds(339'100)).retry_after, seconds(61));

  // The device locked too: the user's text, until the later of the two ends.
  for (int i = 0; i < 5; ++i) attempt("10.0.5.2", Outcome::Wrong, seconds(350), "u9");
  const auto both = refusal("10.0.5.2", milliseconds(350'000));
  EXPECT_EQ(both.text, user.text);
  EXPECT_EQ(both.retry_after, seconds(60));
  EXPECT_EQ(refusal("10.0.5.2", milliseconds(380'000)).retry_after, seconds(30));
}

// A success forgets the user's failures from its own device in both books:
// a waiter whose longer PIN was tried at its shorter prefixes signs in all
// shift long. Failures from other devices stay counted.
TEST_F(LockoutTest, ASuccessForgetsTheUsersFailuresFromItsDeviceInBothBooks) {
  for (int shift = 0; shift < 8; ++shift) {
    const seconds at(shift * 30);
    EXPECT_TRUE(attempt("10.0.0.30", Outcome::Wrong, at)) << shift;
    EXPECT_TRUE(attempt("10.0.0.30", Outcome::Wrong, at)) << shift;
    EXPECT_TRUE(attempt("10.0.0.30", Outcome::Right, at)) << shift;
  }
  EXPECT_FALSE(entry("10.0.0.30"));
  EXPECT_FALSE(user_entry("u1"));

  for (int i = 0; i < 3; ++i) attempt("10.0.3." + std::to_string(i), Outcome::Wrong);
  attempt("10.0.0.30", Outcome::Wrong);
  attempt("10.0.0.30", Outcome::Wrong, seconds(0), "u2");
  EXPECT_TRUE(attempt("10.0.0.30", Outcome::Right));
  const auto left = user_entry("u1");
  ASSERT_TRUE(left);
  ASSERT_EQ(left->failed(), 3u);
  for (const auto& failure : left->failures) EXPECT_NE(failure.other_key, "10.0.0.30");
  EXPECT_EQ(user_entry("u2")->failed(), 1u);
  EXPECT_EQ(entry("10.0.0.30")->failed(), 1u);
}

// The books keep an id of up to 64 bytes as it is and a longer one as its
// digest: a user with a long id is counted and locked like any other, and a
// success forgets only its own user's failures, however alike the ids.
TEST_F(LockoutTest, LongUserIdsAreKeptAsTheirDigest) {
  const std::string longest(64, 'a');
  const std::string long_id(76, 'a');
  const std::string other_long_id = long_id + "b";
  EXPECT_EQ(lockout_user_key(longest), longest);
  const std::string key = lockout_user_key(long_id);
  // The SHA-256 digest of 76 "a"s.
  EXPECT_EQ(key, "sha256:f8b8aba652e5b3cde6bc74bcb7bff15289a222cfdb7759a9809dc08574911f60");
  EXPECT_NE(key, lockout_user_key(other_long_id));
  EXPECT_NE(key, lockout_user_key(key));

  EXPECT_TRUE(attempt("10.0.0.7", Outcome::Wrong, seconds(0), longest));
  EXPECT_EQ(user_entry(longest)->failed(), 1u);
  EXPECT_EQ(entry("10.0.0.7")->failures.back().other_key, longest);

  for (int i = 0; i < 2; ++i) EXPECT_TRUE(attempt("10.0.0.8", Outcome::Wrong, seconds(0), long_id));
  EXPECT_TRUE(attempt("10.0.0.8", Outcome::Wrong, seconds(0), other_long_id));
  EXPECT_EQ(user_entry(key)->failed(), 2u);
  EXPECT_FALSE(user_entry(long_id));
  EXPECT_TRUE(attempt("10.0.0.8", Outcome::Right, seconds(0), long_id));
  EXPECT_FALSE(user_entry(key));
  const auto kept = entry("10.0.0.8");
  ASSERT_EQ(kept->failed(), 1u);
  EXPECT_EQ(kept->failures.front().other_key, lockout_user_key(other_long_id));

  // Ten failures from ten devices lock the user; an eleventh device is
  // refused, the host's own machine is not.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(attempt("10.0.4." + std::to_string(i), Outcome::Wrong, seconds(1), long_id)) << i;
  }
  EXPECT_TRUE(user_entry(key)->locked_until);
  EXPECT_FALSE(attempt("10.0.4.10", Outcome::Right, seconds(2), long_id));
  EXPECT_TRUE(attempt("10.0.4.10", Outcome::Right, seconds(2), other_long_id));
  EXPECT_TRUE(attempt("127.0.0.1", Outcome::Right, seconds(2), long_id));
}

TEST_F(LockoutTest, AUsersFailuresOlderThanTenMinutesAreForgotten) {
  for (int i = 0; i < 9; ++i) attempt("10.0.1." + std::to_string(i), Outcome::Wrong, seconds(i), "u1");
  // The first nine have left the window when the tenth comes.
  EXPECT_TRUE(attempt("10.0.1.20", Outcome::Wrong, seconds(608), "u1"));
  EXPECT_EQ(user_entry("u1")->failed(), 1u);
  EXPECT_FALSE(user_entry("u1")->locked_until);
  // A success from another device does not forget them.
  EXPECT_TRUE(attempt("10.0.1.21", Outcome::Right, seconds(609), "u1"));
  EXPECT_EQ(user_entry("u1")->failed(), 1u);
}

TEST_F(LockoutTest, FailuresOfUnknownUsersAndOfTheHostMachineCountOnlyPerAddress) {
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Unknown, seconds(0), "nobody"));
  EXPECT_TRUE(attempt("::1", Outcome::Wrong, seconds(0), "u1"));
  EXPECT_TRUE(attempt("127.0.0.1", Outcome::Wrong, seconds(0), "u1"));
  EXPECT_FALSE(user_entry("nobody"));
  EXPECT_FALSE(user_entry("u1"));
  EXPECT_EQ(entry("10.0.0.5")->failed(), 1u);
  EXPECT_EQ(entry("127.0.0.1")->failed(), 1u);
  EXPECT_EQ(entry("::1")->failed(), 1u);
  // Other loopback addresses are other devices.
  EXPECT_TRUE(attempt("127.0.0.2", Outcome::Wrong, seconds(0), "u1"));
  EXPECT_EQ(user_entry("u1")->failed(), 1u);
}

TEST_F(LockoutTest, AttemptsInFlightCountAgainstTheUsersLimit) {
  std::vector<std::unique_ptr<SignInAttempt>> pending;
  for (int i = 0; i < 10; ++i) {
    pending.push_back(std::make_unique<SignInAttempt>(logins, "10.0.1." + std::to_string(i), "u1", start));
    EXPECT_TRUE(pending.back()->granted());
  }
  SignInAttempt eleventh(logins, "10.0.1.10", "u1", start);
  EXPECT_FALSE(eleventh.granted());
  EXPECT_TRUE(eleventh.busy());
  // It holds no place of its address while it waits.
  EXPECT_FALSE(entry("10.0.1.10"));
  for (auto& p : pending) p->failed(true, start);
  EXPECT_TRUE(user_entry("u1")->locked_until);
  EXPECT_EQ(user_entry("u1")->in_flight, 0u);
}

}  // namespace
}  // namespace brasvel::staff
