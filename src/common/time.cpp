/*
 * Converts between system-clock instants and RFC 3339 text, and hands out millisecond timestamps
 * that never repeat. The parsers chain small cursor helpers that advance a shared position and
 * return false on any mismatch, and they reject the whole text at the first false. parse_rfc3339
 * requires seconds and an offset. read_date_time_millis also takes a date alone, or a time without
 * seconds.
 */
#include "common/time.h"

#include <atomic>

#include <cstdio>

namespace brasvel {

using namespace std::chrono;

SysTime now_utc() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::int64_t unix_millis_now() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_rfc3339_utc(SysTime t) {
  // Flooring to days splits the instant into a calendar date and a time of day, which hh_mm_ss
  // breaks into fields.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> hms{t - day};
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                        static_cast<int>(hms.seconds().count()));
  std::string out(buf, static_cast<std::size_t>(n));
  const long long nanos = hms.subseconds().count();
  if (nanos != 0) {
    // The fraction uses the shortest of 3, 6 or 9 digits that holds it exactly: 250000000 ns gives
    // .250 and 1500000 ns gives .001500. A whole second gets no fraction.
    if (nanos % 1000000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03lld", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06lld", nanos / 1000);
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  out.append("+00:00");
  return out;
}

std::int64_t forward_unix_millis() {
  static std::atomic<std::int64_t> last{0};
  const std::int64_t now = unix_millis_now();
  // The clock is read once; the loop only retries the swap, and a failed compare_exchange_weak
  // reloads previous so that next is recomputed. Each call returns a value above any returned
  // before: with last at 1000 and the clock at 1000 or earlier, the result is 1001.
  std::int64_t previous = last.load();
  std::int64_t next = 0;
  do {
    next = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

std::string now_rfc3339_utc() { return format_rfc3339_utc(now_utc()); }

namespace {

bool read_digits(std::string_view s, std::size_t& pos, int count, int& value) {
  // A non-digit leaves pos already past it; every caller abandons the parse on false.
  if (pos + static_cast<std::size_t>(count) > s.size()) return false;
  value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = s[pos++];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// An optional fraction of a second at `pos` (".ddd…"), in units of
// 10^-places: digits past `places` are cut. A '.' without digits is refused.
bool read_fraction(std::string_view s, std::size_t& pos, int places, long long& value) {
  value = 0;
  if (pos >= s.size() || s[pos] != '.') return true;
  ++pos;
  int digits = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // Digits past places are consumed but ignored, and a short fraction is scaled up afterwards:
    // with places 9, .5 becomes 500000000.
    if (digits < places) value = value * 10 + (s[pos] - '0');
    ++digits;
    ++pos;
  }
  if (digits == 0) return false;
  for (int i = digits; i < places; ++i) value *= 10;
  return true;
}

// The offset at `pos`: "Z", "+hh:mm" or "-hh:mm", in minutes; none is 0.
// Refused when it is not well formed or beyond 23:59.
bool read_offset(std::string_view s, std::size_t& pos, int& minutes_east) {
  minutes_east = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
    return true;
  }
  // With no sign and no Z, pos is unchanged and the offset is 0. parse_rfc3339 then refuses the
  // unread byte, while read_date_time_millis takes a text that ends here as UTC.
  if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return true;
  const int sign = s[pos] == '-' ? -1 : 1;
  ++pos;
  int oh, om;
  if (!read_digits(s, pos, 2, oh) || !expect(s, pos, ':') || !read_digits(s, pos, 2, om)) return false;
  if (oh > 23 || om > 59) return false;
  // Minutes east of UTC, e.g. +05:30 gives 330 and -01:00 gives -60; callers subtract this value
  // to reach UTC.
  minutes_east = sign * (oh * 60 + om);
  return true;
}

}  // namespace

std::optional<SysTime> parse_rfc3339(std::string_view s) {
  std::size_t pos = 0;
  int y, mo, d, h, mi, sec;
  if (!read_digits(s, pos, 4, y) || !expect(s, pos, '-') || !read_digits(s, pos, 2, mo) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, d)) {
    return std::nullopt;
  }
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!read_digits(s, pos, 2, h) || !expect(s, pos, ':') || !read_digits(s, pos, 2, mi) ||
      !expect(s, pos, ':') || !read_digits(s, pos, 2, sec)) {
    return std::nullopt;
  }
  long long nanos = 0;
  if (!read_fraction(s, pos, 9, nanos)) return std::nullopt;
  // An offset is required here.
  if (pos >= s.size()) return std::nullopt;
  int offset_minutes = 0;
  if (!read_offset(s, pos, offset_minutes)) return std::nullopt;
  if (pos != s.size()) return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ymd.ok() refuses a day the month does not have. A seconds value of 60 is accepted and carries
  // into the next minute in the sum below.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  SysTime t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} + nanoseconds{nanos};
  return t - minutes{offset_minutes};
}

std::optional<std::int64_t> read_date_time_millis(std::string_view s) {
  std::size_t pos = 0;
  int y, mo, d;
  if (!read_digits(s, pos, 4, y) || !expect(s, pos, '-') || !read_digits(s, pos, 2, mo) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, d)) {
    return std::nullopt;
  }
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  const auto midnight = duration_cast<milliseconds>(sys_days{ymd}.time_since_epoch()).count();
  // A date with nothing after it means midnight UTC.
  if (pos == s.size()) return midnight;

  if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return std::nullopt;
  ++pos;
  int h, mi, sec = 0;
  if (!read_digits(s, pos, 2, h) || !expect(s, pos, ':') || !read_digits(s, pos, 2, mi)) return std::nullopt;
  long long millis = 0;
  // Seconds are optional, and a fraction is read only after them, to milliseconds.
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!read_digits(s, pos, 2, sec)) return std::nullopt;
    if (!read_fraction(s, pos, 3, millis)) return std::nullopt;
  }
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;

  int offset_minutes = 0;
  if (!read_offset(s, pos, offset_minutes)) return std::nullopt;
  if (pos != s.size()) return std::nullopt;
  // The offset is folded into the minutes of the day, which may go below zero or past a full day
  // and then lands on the neighbouring day: 10:00+02:00 gives 480 minutes after midnight.
  const std::int64_t minutes_of_day = std::int64_t{h} * 60 + mi - offset_minutes;
  return midnight + (minutes_of_day * 60 + sec) * 1000 + millis;
}

}  // namespace brasvel
