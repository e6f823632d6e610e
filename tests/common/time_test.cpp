/*
 * Checks the time helpers. format_rfc3339_utc writes UTC with "+00:00", and parse_rfc3339 reads
 * that back along with other offsets. read_date_time_millis accepts a wider set of forms and
 * returns Unix milliseconds. forward_unix_millis must rise on every call.
 */
#include "common/time.h"

#include <gtest/gtest.h>

namespace brasvel {
namespace {

using namespace std::chrono;

// Builds a UTC time point from calendar fields plus nanoseconds. sys_days handles dates before
// 1970 as well.
SysTime at(int y, unsigned m, unsigned d, int h, int mi, int s, long long ns = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

TEST(Rfc3339, FractionOnlyWhenNeededWithFewestOf369Digits) {
  struct Case {
    long long nanos;
    const char* text;
  };
  // The fraction is omitted at zero and otherwise uses the fewest of 3, 6 or 9 digits that hold it
  // exactly. 1000000 ns is .001, 123456000 ns is .123456, and 1 ns needs all nine.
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
  // Before the epoch the fraction still counts forward within the second: 250 ms after 23:59:59
  // gives .250.
  EXPECT_EQ(format_rfc3339_utc(at(1969, 12, 31, 23, 59, 59, 250000000)), "1969-12-31T23:59:59.250+00:00");
}

TEST(Rfc3339, ParsesWhatItWritesAndOtherOffsets) {
  const SysTime t = at(2026, 12, 14, 9, 5, 3, 123456789);
  EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(t)), t);
  // Offsets are subtracted to reach UTC. 10:05 at +01:00 and 23:05 the day before at -10:00 both
  // give 09:05Z, and a lowercase 't' is accepted.
  EXPECT_EQ(parse_rfc3339("2026-12-14T10:05:03.123456789+01:00"), t);
  EXPECT_EQ(parse_rfc3339("2026-12-14T09:05:03.123456789Z"), t);
  EXPECT_EQ(parse_rfc3339("2026-12-14t09:05:03Z"), at(2026, 12, 14, 9, 5, 3));
  EXPECT_EQ(parse_rfc3339("2026-12-13T23:05:03-10:00"), at(2026, 12, 14, 9, 5, 3));
}

TEST(Rfc3339, RefusesOtherTexts) {
  // Refused: a missing or colon-less offset, a space separator, an impossible date, a dot with no
  // digits, and anything after the offset.
  for (const char* text : {"", "2026-12-14", "2026-12-14 09:05:03", "2026-12-14T09:05:03", "2026-13-01T00:00:00Z",
                           "2026-02-30T00:00:00Z", "2026-12-14T09:05:03.Z", "2026-12-14T09:05:03+0100",
                           "2026-12-14T09:05:03Z junk", "abcd-ef-ghTij:kl:mnZ"}) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
}

TEST(DateTimeMillis, ReadsTheStoredFormsAsUnixMilliseconds) {
  const std::int64_t base = 1797239103000;  // 2026-12-14T09:05:03Z
  struct Case {
    const char* text;
    std::int64_t millis;
  };
  // Unlike parse_rfc3339, a missing offset means UTC, and a space separator, lowercase z, and
  // missing seconds or time are all accepted. Fractions are cut toward the earlier millisecond.
  // For example, .999999 gives 999, and 0.1 ms before the epoch gives -1, not 0.
  const Case cases[] = {
      {"2026-12-14T09:05:03Z", base},
      {"2026-12-14T09:05:03+00:00", base},
      {"2026-12-14T10:05:03+01:00", base},
      {"2026-12-13T23:05:03-10:00", base},
      {"2026-12-14T09:05:03", base},  // no offset: UTC
      {"2026-12-14 09:05:03Z", base},
      {"2026-12-14t09:05:03z", base},
      {"2026-12-14T09:05Z", base - 3000},
      {"2026-12-14T09:05", base - 3000},
      {"2026-12-14", base - (9 * 3600 + 5 * 60 + 3) * 1000},
      {"2026-12-14T09:05:03.5Z", base + 500},
      {"2026-12-14T09:05:03.123456789Z", base + 123},  // cut to the millisecond
      {"2026-12-14T09:05:03.999999+00:00", base + 999},
      {"2026-12-14T09:05:03.0000000000001Z", base},
      {"1969-12-31T23:59:59.9999Z", -1},
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T00:00:00+05:30", 1709145000000},
  };
  for (const auto& c : cases) EXPECT_EQ(read_date_time_millis(c.text), std::optional<std::int64_t>(c.millis)) << c.text;
}

TEST(DateTimeMillis, RefusesOtherTexts) {
  // Refused: single-digit fields, a fraction without seconds, an offset without its colon or
  // minutes, and an offset of 24 hours. Also refused: an offset after a bare date, 29 February in
  // a non-leap year, hour 24, minute 60, second 60, other separators and a trailing newline.
  for (const char* text :
       {"", "x", "2026-12-1", "2026-12-14T", "2026-12-14T09", "2026-12-14T9:05", "2026-12-14T09:05:3",
        "2026-12-14T09:05:03.", "2026-12-14T09:05:03.Z", "2026-12-14T09:05.5Z", "2026-12-14T09:05:03+0100",
        "2026-12-14T09:05:03+01", "2026-12-14T09:05:03+24:00", "2026-12-14T09:05:03Z junk", "2026-12-14Z",
        "2026-13-01T00:00:00Z", "2026-02-29", "2026-12-14T24:00:00Z", "2026-12-14T09:60:00Z",
        "2026-12-14T23:59:60Z", "2026-12-14_09:05:03Z", "12/14/2026", "2026-12-14T09:05:03\n"}) {
    EXPECT_FALSE(read_date_time_millis(text).has_value()) << text;
  }
}

TEST(Rfc3339, NowIsRecentAndUnixMillisAgree) {
  // The two clocks must agree within 5000 ms once the text is parsed back.
  const auto parsed = parse_rfc3339(now_rfc3339_utc());
  ASSERT_TRUE(parsed.has_value());
  const auto millis = duration_cast<milliseconds>(parsed->time_since_epoch()).count();
  EXPECT_LE(std::llabs(unix_millis_now() - millis), 5000);
}

// The first result is no earlier than unix_millis_now just before, and each later call must give a
// strictly larger value even when the wall clock has not moved.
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
