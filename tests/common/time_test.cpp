#include "common/time.h"

#include <gtest/gtest.h>

namespace brasvel {
namespace {

using namespace std::chrono;

SysTime at(int y, unsigned m, unsigned d, int h, int mi, int s, long long ns = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

TEST(Rfc3339, FractionOnlyWhenNeededWithFewestOf369Digits) {
  struct Case {
    long long nanos;
    const char* text;
  };
  const Case cases[] = {
      {0, "2026-12-14T09:05:03+00:00"},
      {500000000, "2026-12-14T09:05:03.500+00:00"},
      {1000000, "2026-12-14T09:05:03.001+00:00"},
      {123456000, "2026-12-14T09:05:03.123456+00:00"},
      {1000, "2026-12-14T09:05:03.000001+00:00"},
      {123456789, "2026-12-14T09:05:03.123456789+00:00"},
      {1, "2026-12-14T09:05:03.000000001+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339_utc(at(2026, 12, 14, 9, 5, 3, c.nanos)), c.text);
  }
}

TEST(Rfc3339, EarlyAndLateDates) {
  EXPECT_EQ(format_rfc3339_utc(SysTime{}), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339_utc(at(2000, 2, 29, 23, 59, 59)), "2000-02-29T23:59:59+00:00");
  EXPECT_EQ(format_rfc3339_utc(at(1969, 12, 31, 23, 59, 59, 250000000)), "1969-12-31T23:59:59.250+00:00");
}

TEST(Rfc3339, ParsesWhatItWritesAndOtherOffsets) {
  const SysTime t = at(2026, 12, 14, 9, 5, 3, 123456789);
  EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(t)), t);
  EXPECT_EQ(parse_rfc3339("2026-12-14T10:05:03.123456789+01:00"), t);
  EXPECT_EQ(parse_rfc3339("2026-12-14T09:05:03.123456789Z"), t);
  EXPECT_EQ(parse_rfc3339("2026-12-14t09:05:03Z"), at(2026, 12, 14, 9, 5, 3));
  EXPECT_EQ(parse_rfc3339("2026-12-13T23:05:03-10:00"), at(2026, 12, 14, 9, 5, 3));
}

TEST(Rfc3339, RefusesOtherTexts) {
  for (const char* text : {"", "2026-12-14", "2026-12-14 09:05:03", "2026-12-14T09:05:03", "2026-13-01T00:00:00Z",
                           "2026-02-30T00:00:00Z", "2026-12-14T09:05:03.Z", "2026-12-14T09:05:03+0100",
                           "2026-12-14T09:05:03Z junk", "abcd-ef-ghTij:kl:mnZ"}) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
}

TEST(Rfc3339, NowIsRecentAndUnixMillisAgree) {
  const auto parsed = parse_rfc3339(now_rfc3339_utc());
  ASSERT_TRUE(parsed.has_value());
  const auto millis = duration_cast<milliseconds>(parsed->time_since_epoch()).count();
  EXPECT_LE(std::llabs(unix_millis_now() - millis), 5000);
}

TEST(ForwardUnixMillis, EveryCallIsLaterThanTheOneBefore) {
  const std::int64_t start = unix_millis_now();
  std::int64_t previous = forward_unix_millis();
  EXPECT_GE(previous, start);
  for (int i = 0; i < 10000; ++i) {  // many calls within one wall-clock millisecond
    const std::int64_t next = forward_unix_millis();
    ASSERT_GT(next, previous);
    previous = next;
  }
}

}  // namespace
}  // namespace brasvel
