// What the fuzz targets share: a failed property stops the run with the
// input libFuzzer saves as the crash, and the helpers that compare values
// exactly (doubles bit for bit).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/json_write.h"

namespace brasvel::fuzz {

// Stops the run: libFuzzer writes the input as a crash artifact.
[[noreturn]] inline void property_failed(const char* property, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %s\n%.*s\n", property, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

#define FUZZ_CHECK(condition, detail)                                     \
  do {                                                                    \
    if (!(condition)) ::brasvel::fuzz::property_failed(#condition, detail); \
  } while (false)

inline bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two JSON values are the same when the system writes them alike: types,
// keys and values, doubles to the last bit (the writer's shortest form tells
// every double apart, -0.0 included).
inline bool same_json(const Json& a, const Json& b) { return write_json(a) == write_json(b); }

inline std::string_view text_of(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace brasvel::fuzz
