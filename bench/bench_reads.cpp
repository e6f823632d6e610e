// How long a long read holds its read connection: the host's request service
// over a given database file (read_bounds.mjs gives it a copy of a large
// shop), All Time read alone a few times, then All Time, 7 Days, 30 Days and
// a few wide windows asked from several devices at once; then the longest
// any lease of a read connection was held (store::ReadConnections).
//
//   bench_reads <database> [seconds of load] [connections]
//
// The database is opened and changed in place (pass a copy). The
// administrator's PIN comes from VELMOR_INITIAL_ADMIN_PIN, as the host reads it.
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "load_client.h"
#include "server/api_state.h"
#include "store/read_connections.h"
#include "store/seed.h"

using namespace brasvel;
using bench::LoadRequest;

namespace {

using Clock = std::chrono::steady_clock;

// Local midnight `back` days before today (negative: after), in Unix ms, as
// the page counts its periods.
std::int64_t midnight(int back) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  ::localtime_r(&now, &day);
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_mday -= back;
  day.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&day)) * 1000;
}

// The bounds of `bars` daily bars ending with today, as the page sends them.
std::string bounds(int bars) {
  std::string out;
  for (int i = 0; i <= bars; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(midnight(bars - 1 - i));
  }
  return out;
}

std::string all_time() { return "days=" + bounds(30); }

// The page's 7 and 30 days, and windows from two years back to up to two
// days before today, each a different one.
std::vector<std::string> period_queries() {
  std::vector<std::string> queries{
      all_time(),
      "from=" + std::to_string(midnight(6)) + "&days=" + bounds(7),
      "from=" + std::to_string(midnight(29)) + "&days=" + bounds(30),
  };
  for (int k = 1; k <= 3; ++k) {
    queries.push_back("from=" + std::to_string(midnight(730) + k * 60000) +
                      "&to=" + std::to_string(midnight(0) - k * 17 * 3600000LL));
  }
  return queries;
}

LoadRequest summary_request(const std::string& query, const std::string& token) {
  return LoadRequest{"GET",
                     "/api/orders/summary?" + query,
                     {{"Authorization", "Bearer " + token}, {"Accept-Encoding", "gzip"}},
                     {}};
}

double millis(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

}  // namespace

int main(int argc, char** argv) {
  ::setenv(store::kInitialAdminPinVar, std::string(store::kDefaultAdminPin).c_str(), 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_reads <database> [seconds of load] [connections]\n");
    return 2;
  }
  const std::string database = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 15;
  const std::size_t connections = argc > 3 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[3]))) : 8;
  try {
    const auto opening = Clock::now();
    bench::Host host(database, bench::host_io_threads());
    std::printf("database opened in %.0f ms\n", millis(Clock::now() - opening));
    if (!host.state().reads) throw std::runtime_error("the database is not in WAL mode: no read connections");
    const std::string token = bench::admin_token(host.port());

    std::vector<double> alone;
    for (int i = 0; i < 5; ++i) {
      const auto started = Clock::now();
      const std::string answer = bench::fetch_once("127.0.0.1", host.port(), summary_request(all_time(), token));
      if (answer.rfind("HTTP/1.1 200", 0) != 0) throw std::runtime_error("All Time failed: " + answer.substr(0, 200));
      alone.push_back(millis(Clock::now() - started));
    }
    std::printf("All Time alone, 5 reads (ms): %s\n", bench::spread(alone).c_str());
    std::printf("longest lease after them: %.1f ms\n",
                static_cast<double>(host.state().reads->longest_lease().count()) / 1000);

    std::vector<LoadRequest> reads;
    for (const auto& query : period_queries()) reads.push_back(summary_request(query, token));
    bench::LoadOptions load;
    load.port = host.port();
    load.connections = connections;
    load.threads = 2;
    load.warmup = std::chrono::milliseconds(0);
    load.duration = std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    const bench::LoadResult result = bench::run_load(load, reads);
    std::printf("under load: %zu devices for %.0f s: %llu reads, p50 %.0f ms, p99 %.0f ms, %llu not 200, "
                "%llu failed\n",
                connections, seconds, static_cast<unsigned long long>(result.requests), result.p50_us / 1000,
                result.p99_us / 1000, static_cast<unsigned long long>(result.not_2xx),
                static_cast<unsigned long long>(result.failures));
    std::printf("longest lease: %.1f ms\n", static_cast<double>(host.state().reads->longest_lease().count()) / 1000);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_reads: %s\n", error.what());
    return 1;
  }
  return 0;
}
