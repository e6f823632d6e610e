// The host against a bare Beast server: GET /api/health and POST /api/auth at
// 1, 50 and 256 keep-alive connections, alternated over several rounds, and
// the sign-in rate after 100,000 live sessions.
//
//   bench_host [rounds] [seconds per run]
//   bench_host profile <health|signin> <connections> <seconds>   (the host alone, e.g. under perf)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bare_server.h"
#include "bench_support.h"
#include "common/json_write.h"
#include "load_client.h"
#include "server/api_state.h"
#include "server/sessions.h"
#include "store/seed.h"

using namespace brasvel;
using bench::LoadOptions;
using bench::LoadRequest;
using bench::LoadResult;
using bench::median;
using bench::spread;

namespace {

struct Pair {
  std::vector<double> host_rps, bare_rps, rate_ratio, p99_ratio, host_p99;
};

Pair compare(const std::string& name, std::uint16_t host_port, std::uint16_t bare_port,
             const std::vector<LoadRequest>& requests, std::size_t connections, int rounds,
             std::chrono::milliseconds duration) {
  Pair out;
  std::printf("\n%s, %zu connection%s\n", name.c_str(), connections, connections == 1 ? "" : "s");
  std::printf("  round      host req/s    p50 us    p99 us |   bare req/s    p50 us    p99 us | rate ratio  p99 ratio\n");
  for (int round = 1; round <= rounds; ++round) {
    LoadOptions options;
    options.connections = connections;
    options.threads = std::min<std::size_t>(4, connections);
    options.duration = duration;
    // Alternate which one goes first.
    LoadResult host, bare;
    if (round % 2 == 1) {
      options.port = host_port;
      host = bench::run_load(options, requests);
      options.port = bare_port;
      bare = bench::run_load(options, requests);
    } else {
      options.port = bare_port;
      bare = bench::run_load(options, requests);
      options.port = host_port;
      host = bench::run_load(options, requests);
    }
    const double rate = host.per_second / std::max(bare.per_second, 1.0);
    const double p99 = host.p99_us / std::max(bare.p99_us, 1.0);
    std::printf("  %5d  %12.0f  %8.0f  %8.0f | %12.0f  %8.0f  %8.0f |  %8.2f  %8.2f%s\n", round, host.per_second,
                host.p50_us, host.p99_us, bare.per_second, bare.p50_us, bare.p99_us, rate, p99,
                host.not_2xx + bare.not_2xx + host.failures + bare.failures > 0 ? "  (errors!)" : "");
    out.host_rps.push_back(host.per_second);
    out.bare_rps.push_back(bare.per_second);
    out.rate_ratio.push_back(rate);
    out.p99_ratio.push_back(p99);
    out.host_p99.push_back(host.p99_us);
  }
  std::printf("  rate host/bare: %s\n  p99  host/bare: %s\n", spread(out.rate_ratio).c_str(),
              spread(out.p99_ratio).c_str());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool profile = argc > 4 && std::string(argv[1]) == "profile";
  const int rounds = argc > 1 && !profile ? std::atoi(argv[1]) : 5;
  const auto duration =
      std::chrono::milliseconds(argc > 2 && !profile ? static_cast<int>(std::atof(argv[2]) * 1000) : 2000);
  const std::size_t io_threads = bench::host_io_threads();
  const bench::BenchFolder folder;

  if (profile) {
    bench::Host host(folder.copy_of_seed("host.db"), io_threads);
    const auto pins = store::initial_pins();
    LoadRequest request{"GET", "/api/health", {}, {}};
    if (std::string(argv[2]) == "signin") {
      request = LoadRequest{"POST", "/api/auth", {{"Content-Type", "application/json"}},
                            write_json(Json{{"user_id", "u1"}, {"pin", pins.admin}})};
    }
    LoadOptions options;
    options.port = host.port();
    options.connections = static_cast<std::size_t>(std::atoi(argv[3]));
    options.threads = std::min<std::size_t>(4, options.connections);
    options.duration = std::chrono::milliseconds(static_cast<int>(std::atof(argv[4]) * 1000));
    const auto result = bench::run_load(options, {request});
    std::printf("%s, %zu connections: %.0f req/s  p50 %.0f us  p99 %.0f us  (not 2xx: %llu)\n", argv[2],
                options.connections, result.per_second, result.p50_us, result.p99_us,
                static_cast<unsigned long long>(result.not_2xx));
    return 0;
  }
  std::printf("io threads: %zu (host and bare server), client threads: up to 4, %d rounds of %.1f s\n", io_threads,
              rounds, std::chrono::duration<double>(duration).count());
  int status = 0;
  {
    bench::Host host(folder.copy_of_seed("host.db"), io_threads);
    bench::BareServer bare(folder.copy_of_seed("bare.db"), io_threads);
    const auto pins = store::initial_pins();

    const std::vector<LoadRequest> health{LoadRequest{"GET", "/api/health", {}, {}}};
    const std::vector<LoadRequest> sign_in{LoadRequest{
        "POST", "/api/auth", {{"Content-Type", "application/json"}},
        write_json(Json{{"user_id", "u1"}, {"pin", pins.admin}})}};

    std::printf("\nhost health answer:\n%s\nbare health answer:\n%s\n",
                bench::fetch_once("127.0.0.1", host.port(), health[0]).c_str(),
                bench::fetch_once("127.0.0.1", bare.port(), health[0]).c_str());

    std::vector<std::pair<std::string, Pair>> summary;
    for (const std::size_t connections : {std::size_t{1}, std::size_t{50}, std::size_t{256}}) {
      summary.emplace_back("health " + std::to_string(connections),
                           compare("GET /api/health", host.port(), bare.port(), health, connections, rounds, duration));
    }
    for (const std::size_t connections : {std::size_t{1}, std::size_t{50}, std::size_t{256}}) {
      summary.emplace_back("sign-in " + std::to_string(connections),
                           compare("POST /api/auth", host.port(), bare.port(), sign_in, connections, rounds, duration));
    }

    std::size_t before = 0;
    {
      auto& map = *host.state().sessions;
      std::lock_guard lock(map.mutex);
      before = map.sessions.size();
    }
    const auto now = std::chrono::steady_clock::now();
    for (int i = static_cast<int>(before); i < 100000; ++i) {
      server::add_session(*host.state().sessions, server::new_session_token(), server::StaffSession{"u2", "cashier", now},
                          now);
    }
    std::size_t live = 0;
    {
      auto& map = *host.state().sessions;
      std::lock_guard lock(map.mutex);
      live = map.sessions.size();
    }
    std::printf("\n%zu live sessions now (%zu from the runs above)\n", live, before);
    const auto after = compare("POST /api/auth after 100,000 sessions", host.port(), bare.port(), sign_in, 50, rounds,
                               duration);
    const auto& earlier = summary[4].second;
    std::printf("  host sign-in rate after / before 100,000 sessions (medians, 50 connections): %.2f\n",
                median(after.host_rps) / median(earlier.host_rps));

    std::printf("\nsummary (medians): rate ratio host/bare, p99 ratio host/bare\n");
    for (const auto& [name, pair] : summary) {
      std::printf("  %-14s %6.2f  %6.2f   (host %.0f req/s, p99 %.0f us)\n", name.c_str(), median(pair.rate_ratio),
                  median(pair.p99_ratio), median(pair.host_rps), median(pair.host_p99));
    }
  }
  return status;
}
