// Clock helpers: RFC 3339 UTC text ("+00:00" offset) and Unix milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brasvel {

using SysTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00": the fraction only when
// the sub-second part is not zero, with the fewest of 3, 6 or 9 digits that
// show it exactly.
std::string format_rfc3339_utc(SysTime t);

// The current time in that form.
std::string now_rfc3339_utc();

// Reads an RFC 3339 date-time with any offset ("Z" or "+HH:MM"); nothing when
// the text is not one.
std::optional<SysTime> parse_rfc3339(std::string_view text);

// Reads the date-time forms that stored order times come in, as Unix
// milliseconds (a finer fraction is cut, which rounds down):
// "YYYY-MM-DDTHH:MM[:SS[.fraction of any length]]" followed by "Z", "+HH:MM",
// "-HH:MM" or nothing (UTC); a blank may stand for the "T"; a bare
// "YYYY-MM-DD" is UTC midnight. Nothing when the text is none of these or
// names no real moment (month 13, hour 24, second 60).
std::optional<std::int64_t> read_date_time_millis(std::string_view text);

// Milliseconds since the Unix epoch (UTC wall clock).
std::int64_t unix_millis_now();

// Unix milliseconds that only move forward within this process: each call
// returns more than the one before, also within one wall-clock millisecond
// or when the wall clock is set back. For ids built from the time.
std::int64_t forward_unix_millis();

SysTime now_utc();

}  // namespace brasvel
