// The host against a bare Beast server: GET /api/health and POST /api/auth at
// 1, 50 and 256 keep-alive connections, alternated over several rounds, and
// the sign-in rate after 100,000 live sessions. Then the program as people
// start it (the build's launcher `brasvel` as a child process, headless, its
// data in a temporary folder, on the port it falls back to while the bench
// holds 7470): POST /api/auth against the bare server with the same io
// threads, at the same connection counts, and its rate over the in-process
// host's. With BRASVEL_BASELINE naming another build's launcher, that
// program is measured too in the same rounds ("baseline" next to "this
// build"). Every client connection comes from a loopback address of its own
// (127.0.0.2 and up), as another device of the shop; the first place in a
// round alternates.
//
//   bench_host [rounds] [seconds per run]     BRASVEL_EXECUTABLE: this build's launcher (default: ../brasvel)
//   bench_host profile <health|signin> <connections> <seconds>   (the host alone, e.g. under perf)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bare_server.h"
#include "bench_support.h"
#include "common/json_write.h"
#include "load_client.h"
#include "program.h"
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

// One server of a comparison: its name in the table and its port.
struct Side {
  std::string name;
  std::uint16_t port = 0;
};

// One side's figures over the rounds; the ratios are against the last side,
// the yardstick (none for the yardstick itself).
struct Figures {
  std::vector<double> rps, p99, rate_ratio, p99_ratio;
};

// Each round runs every side once, in the order given in odd rounds and in
// the reverse order in even ones.
std::vector<Figures> compare(const std::string& name, const std::vector<Side>& sides,
                             const std::vector<LoadRequest>& requests, std::size_t connections, int rounds,
                             std::chrono::milliseconds duration) {
  const Side& yardstick = sides.back();
  std::vector<Figures> out(sides.size());
  std::printf("\n%s, %zu connection%s\n", name.c_str(), connections, connections == 1 ? "" : "s");
  std::printf("  round");
  for (const auto& side : sides) std::printf(" | %11s req/s  p50 us  p99 us", side.name.c_str());
  for (std::size_t i = 0; i + 1 < sides.size(); ++i) {
    std::printf(" | %s/%s rate    p99", sides[i].name.c_str(), yardstick.name.c_str());
  }
  std::printf("\n");
  for (int round = 1; round <= rounds; ++round) {
    LoadOptions options;
    options.connections = connections;
    options.threads = std::min<std::size_t>(4, connections);
    options.duration = duration;
    std::vector<LoadResult> results(sides.size());
    for (std::size_t n = 0; n < sides.size(); ++n) {
      const std::size_t i = round % 2 == 1 ? n : sides.size() - 1 - n;
      options.port = sides[i].port;
      results[i] = bench::run_load(options, requests);
    }
    std::printf("  %5d", round);
    bool errors = false;
    for (const auto& result : results) {
      std::printf(" | %17.0f  %6.0f  %6.0f", result.per_second, result.p50_us, result.p99_us);
      errors = errors || result.not_2xx + result.failures > 0;
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
      out[i].rps.push_back(results[i].per_second);
      out[i].p99.push_back(results[i].p99_us);
      if (i + 1 == sides.size()) break;
      const double rate = results[i].per_second / std::max(results.back().per_second, 1.0);
      const double p99 = results[i].p99_us / std::max(results.back().p99_us, 1.0);
      std::printf(" | %*.2f  %5.2f", static_cast<int>(sides[i].name.size() + yardstick.name.size() + 6), rate, p99);
      out[i].rate_ratio.push_back(rate);
      out[i].p99_ratio.push_back(p99);
    }
    std::printf("%s\n", errors ? "  (errors!)" : "");
  }
  for (std::size_t i = 0; i + 1 < sides.size(); ++i) {
    std::printf("  rate %s/%s: %s\n  p99  %s/%s: %s\n", sides[i].name.c_str(), yardstick.name.c_str(),
                spread(out[i].rate_ratio).c_str(), sides[i].name.c_str(), yardstick.name.c_str(),
                spread(out[i].p99_ratio).c_str());
  }
  return out;
}

const std::vector<std::size_t> kConnections{1, 50, 256};

// Sign-in of the program as people start it (each build's) against the bare
// server with the program's io threads; `host_ratio` holds the in-process
// host's sign-in rate over the bare server's, by connections.
void program_sign_in(const bench::BenchFolder& folder, const std::vector<bench::ProgramBuild>& builds,
                     const bench::BareServer& bare, const std::vector<LoadRequest>& sign_in,
                     const std::vector<double>& host_ratio, int rounds, std::chrono::milliseconds duration) {
  std::printf("\nthe program as people start it, headless, on a fresh data folder:\n");
  for (const auto& build : builds) std::printf("  %-10s %s\n", build.label.c_str(), build.launcher.c_str());
  const bench::Programs programs(builds, folder.path());
  std::vector<Side> sides;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    (void)bench::admin_token(programs.port(i));  // throws when the administrator cannot sign in
    std::printf("  %s listens on port %u\n", programs.label(i).c_str(), static_cast<unsigned>(programs.port(i)));
    sides.push_back({programs.label(i), programs.port(i)});
  }
  sides.push_back({"bare", bare.port()});

  std::vector<std::vector<Figures>> runs;
  for (const std::size_t connections : kConnections) {
    runs.push_back(compare("POST /api/auth, the program", sides, sign_in, connections, rounds, duration));
  }

  std::printf("\nsign-in of the program (medians): req/s and rate over the bare server's; in-process host/bare "
              "from above\n  connections");
  for (std::size_t i = 0; i < programs.size(); ++i) std::printf(" | %11s req/s  /bare", programs.label(i).c_str());
  if (programs.size() > 1) std::printf(" | %s/%s", programs.label(0).c_str(), programs.label(1).c_str());
  std::printf(" | in-process host/bare | %s/in-process host\n", programs.label(0).c_str());
  for (std::size_t c = 0; c < kConnections.size(); ++c) {
    const auto& sides_figures = runs[c];
    std::printf("  %11zu", kConnections[c]);
    for (std::size_t i = 0; i < programs.size(); ++i) {
      std::printf(" | %17.0f  %5.2f", median(sides_figures[i].rps), median(sides_figures[i].rate_ratio));
    }
    if (programs.size() > 1) {
      std::vector<double> ratios;
      for (std::size_t r = 0; r < sides_figures[0].rps.size(); ++r) {
        ratios.push_back(sides_figures[0].rps[r] / std::max(sides_figures[1].rps[r], 1.0));
      }
      std::printf(" | %*.2f", static_cast<int>(programs.label(0).size() + programs.label(1).size() + 1),
                  median(ratios));
    }
    std::printf(" | %20.2f | %*.2f\n", host_ratio[c], static_cast<int>(programs.label(0).size() + 16),
                median(sides_figures[0].rate_ratio) / std::max(host_ratio[c], 0.001));
  }
  const double at_50 = median(runs[1][0].rate_ratio);
  std::printf("  goal: sign-in of %s >= 0.45 x the bare server's at 50 connections: %.2f -> %s\n",
              programs.label(0).c_str(), at_50, at_50 >= 0.45 ? "met" : "MISSED");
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
  try {
    const auto builds = bench::program_builds();
    std::printf("io threads: %zu (host, bare server and the program), client threads: up to 4, %d rounds of %.1f s;\n"
                "each client connection comes from a loopback address of its own (127.0.0.2 and up)\n",
                io_threads, rounds, std::chrono::duration<double>(duration).count());
    const bench::BareServer bare(folder.copy_of_seed("bare.db"), io_threads);
    const auto pins = store::initial_pins();
    const std::vector<LoadRequest> health{LoadRequest{"GET", "/api/health", {}, {}}};
    const std::vector<LoadRequest> sign_in{LoadRequest{
        "POST", "/api/auth", {{"Content-Type", "application/json"}},
        write_json(Json{{"user_id", "u1"}, {"pin", pins.admin}})}};
    std::vector<std::pair<std::string, Figures>> summary;
    {
      bench::Host host(folder.copy_of_seed("host.db"), io_threads);
      const std::vector<Side> sides{{"host", host.port()}, {"bare", bare.port()}};

      std::printf("\nhost health answer:\n%s\nbare health answer:\n%s\n",
                  bench::fetch_once("127.0.0.1", host.port(), health[0]).c_str(),
                  bench::fetch_once("127.0.0.1", bare.port(), health[0]).c_str());

      for (const std::size_t connections : kConnections) {
        summary.emplace_back("health " + std::to_string(connections),
                             compare("GET /api/health", sides, health, connections, rounds, duration)[0]);
      }
      for (const std::size_t connections : kConnections) {
        summary.emplace_back("sign-in " + std::to_string(connections),
                             compare("POST /api/auth", sides, sign_in, connections, rounds, duration)[0]);
      }

      std::size_t before = 0;
      {
        auto& map = *host.state().sessions;
        std::lock_guard lock(map.mutex);
        before = map.sessions.size();
      }
      const auto now = std::chrono::steady_clock::now();
      for (int i = static_cast<int>(before); i < 100000; ++i) {
        server::add_session(*host.state().sessions, server::new_session_token(),
                            server::StaffSession{"u2", "cashier", now}, now);
      }
      std::size_t live = 0;
      {
        auto& map = *host.state().sessions;
        std::lock_guard lock(map.mutex);
        live = map.sessions.size();
      }
      std::printf("\n%zu live sessions now (%zu from the runs above)\n", live, before);
      const auto after =
          compare("POST /api/auth after 100,000 sessions", sides, sign_in, 50, rounds, duration)[0];
      const auto& earlier = summary[4].second;
      std::printf("  host sign-in rate after / before 100,000 sessions (medians, 50 connections): %.2f\n",
                  median(after.rps) / median(earlier.rps));

      std::printf("\nsummary (medians): rate ratio host/bare, p99 ratio host/bare\n");
      for (const auto& [name, figures] : summary) {
        std::printf("  %-14s %6.2f  %6.2f   (host %.0f req/s, p99 %.0f us)\n", name.c_str(),
                    median(figures.rate_ratio), median(figures.p99_ratio), median(figures.rps),
                    median(figures.p99));
      }
    }

    std::vector<double> host_ratio;
    for (std::size_t c = 0; c < kConnections.size(); ++c) {
      host_ratio.push_back(median(summary[kConnections.size() + c].second.rate_ratio));
    }
    program_sign_in(folder, builds, bare, sign_in, host_ratio, rounds, duration);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_host: %s\n", error.what());
    return 1;
  }
  return 0;
}
