// The sign-in lock-out of client addresses, with a clock in the test's hand.
#include "staff/login_lockout.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace brasvel::staff {

using server::SteadyTime;

namespace {

using std::chrono::seconds;

class LockoutTest : public ::testing::Test {
 protected:
  // One attempt from `address` at `at` after the start that ends as told.
  enum class Outcome { Wrong, Right };
  bool attempt(const std::string& address, Outcome outcome, seconds at = seconds(0)) {
    SignInAttempt attempt(logins, address, start + at);
    if (!attempt.granted()) return false;
    if (outcome == Outcome::Wrong) {
      attempt.failed(start + at);
    } else {
      attempt.succeeded();
    }
    return true;
  }

  std::optional<LoginAttempt> entry(const std::string& address) {
    std::lock_guard lock(logins->mutex);
    auto found = logins->attempts.find(address);
    if (found == logins->attempts.end()) return std::nullopt;
    return found->second;
  }

  SteadyTime start = std::chrono::steady_clock::now();
  std::shared_ptr<FailedLogins> logins = std::make_shared<FailedLogins>();
};

TEST_F(LockoutTest, FourFailuresThenASuccessClearTheEntry) {
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong));
  EXPECT_EQ(entry("10.0.0.5")->failed, 4u);
  EXPECT_FALSE(entry("10.0.0.5")->locked_until);
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Right));
  EXPECT_FALSE(entry("10.0.0.5"));
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong));
  EXPECT_EQ(entry("10.0.0.5")->failed, 1u);
}

TEST_F(LockoutTest, TheFifthFailureLocksForSixtySeconds) {
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(i)));
  const auto locked = entry("10.0.0.5");
  ASSERT_TRUE(locked->locked_until);
  EXPECT_EQ(*locked->locked_until, start + seconds(4) + seconds(60));

  // Refused until the lock has run out, the right PIN too; nothing changes.
  EXPECT_FALSE(attempt("10.0.0.5", Outcome::Right, seconds(5)));
  EXPECT_FALSE(attempt("10.0.0.5", Outcome::Right, seconds(63)));
  EXPECT_EQ(entry("10.0.0.5")->failed, 5u);
  EXPECT_EQ(entry("10.0.0.5")->locked_until, locked->locked_until);

  // At the end of the lock counting starts again from zero.
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(64)));
  EXPECT_EQ(entry("10.0.0.5")->failed, 1u);
  EXPECT_FALSE(entry("10.0.0.5")->locked_until);
}

TEST_F(LockoutTest, AddressesAreCountedSeparately) {
  for (int i = 0; i < 5; ++i) attempt("10.0.0.5", Outcome::Wrong);
  EXPECT_FALSE(attempt("10.0.0.5", Outcome::Right));
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Wrong));
  EXPECT_TRUE(attempt("10.0.0.6", Outcome::Right));
  EXPECT_FALSE(entry("10.0.0.6"));
  EXPECT_EQ(entry("10.0.0.5")->failed, 5u);
}

TEST_F(LockoutTest, FailuresBelowFiveNeverExpire) {
  for (int i = 0; i < 4; ++i) attempt("10.0.0.5", Outcome::Wrong);
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Wrong, seconds(5 * 3600)));
  EXPECT_TRUE(entry("10.0.0.5")->locked_until);
}

TEST_F(LockoutTest, AttemptsInFlightCountAgainstTheLimit) {
  std::vector<std::unique_ptr<SignInAttempt>> pending;
  for (int i = 0; i < 5; ++i) {
    pending.push_back(std::make_unique<SignInAttempt>(logins, "10.0.0.5", start));
    EXPECT_TRUE(pending.back()->granted());
  }
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 5u);
  EXPECT_FALSE(SignInAttempt(logins, "10.0.0.5", start).granted());

  // An attempt that ends without an outcome gives its place back.
  pending.pop_back();
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 4u);
  pending.push_back(std::make_unique<SignInAttempt>(logins, "10.0.0.5", start));
  EXPECT_TRUE(pending.back()->granted());

  for (auto& p : pending) p->failed(start);
  EXPECT_EQ(entry("10.0.0.5")->failed, 5u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 0u);
  EXPECT_TRUE(entry("10.0.0.5")->locked_until);
}

TEST_F(LockoutTest, ASuccessClearsTheCountsWhileOthersAreInFlight) {
  for (int i = 0; i < 3; ++i) attempt("10.0.0.5", Outcome::Wrong);
  SignInAttempt slow(logins, "10.0.0.5", start);
  ASSERT_TRUE(slow.granted());
  EXPECT_TRUE(attempt("10.0.0.5", Outcome::Right));
  EXPECT_EQ(entry("10.0.0.5")->failed, 0u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 1u);
  slow.failed(start);
  EXPECT_EQ(entry("10.0.0.5")->failed, 1u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 0u);
}

TEST_F(LockoutTest, AReleasedAttemptLeavesNoEntry) {
  { SignInAttempt unfinished(logins, "10.0.0.5", start); }
  EXPECT_FALSE(entry("10.0.0.5"));
  attempt("10.0.0.5", Outcome::Wrong);
  { SignInAttempt unfinished(logins, "10.0.0.5", start); }
  EXPECT_EQ(entry("10.0.0.5")->failed, 1u);
  EXPECT_EQ(entry("10.0.0.5")->in_flight, 0u);
}

TEST_F(LockoutTest, RunOutLocksOfEveryAddressArePurged) {
  {
    std::lock_guard lock(logins->mutex);
    logins->attempts["10.0.0.1"] = LoginAttempt{5, start - seconds(1), 0};   // ran out
    logins->attempts["10.0.0.2"] = LoginAttempt{3, std::nullopt, 0};         // below five: kept
    logins->attempts["10.0.0.3"] = LoginAttempt{5, start + seconds(30), 0};  // in force
    logins->attempts["10.0.0.4"] = LoginAttempt{5, start, 0};                // runs out now
  }
  EXPECT_TRUE(attempt("10.0.0.9", Outcome::Right));
  EXPECT_FALSE(entry("10.0.0.1"));
  EXPECT_EQ(entry("10.0.0.2")->failed, 3u);
  EXPECT_TRUE(entry("10.0.0.3"));
  EXPECT_FALSE(entry("10.0.0.4"));
  EXPECT_FALSE(entry("10.0.0.9"));
  EXPECT_EQ(logins->attempts.size(), 2u);
}

}  // namespace
}  // namespace brasvel::staff
