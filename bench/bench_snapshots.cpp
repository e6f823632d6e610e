// The snapshot every signed-in screen reloads after each change, on a day of
// service (40 open orders, 300 sales): GET /api/state as the administrator,
// gzip accepted, from 64 keep-alive readers, against GET /api/health from 64
// readers on the same host in the same run; then the state again while 4
// clients submit orders (as staff). Each run has a fresh copy of the day's
// database; each client connection comes from a loopback address of its own
// (127.0.0.2 and up).
//
//   bench_snapshots [rounds] [seconds per run]
//   bench_snapshots profile <state|health|writes> <seconds>   (one run alone, e.g. under perf)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/json_write.h"
#include "load_client.h"
#include "store/seed.h"

using namespace brasvel;
using bench::LoadOptions;
using bench::LoadRequest;
using bench::LoadResult;
using bench::median;

namespace {

constexpr std::size_t kReaders = 64;
// There are as many writers as orders in state_while_writing (tables 1 to 4). Connection i starts
// with request i and then cycles through all four, so each table gets orders from every writer.
constexpr std::size_t kWriters = 4;
// Each writer's pause between two orders: about 40 orders a second from the
// four, ten times a lunch rush.
constexpr std::chrono::milliseconds kWriterPause{100};
// Requests sent before start + 300 ms are not counted. Writers take their options from readers_of,
// so both share this warm-up and therefore the same measured window.
constexpr std::chrono::milliseconds kWarmup{300};

// One load run, reduced to the figures the table prints. `clean` is the run's own pass mark, and
// main ANDs it across every run.
struct Run {
  double per_second = 0;
  double p50_us = 0;
  double p99_us = 0;
  double bytes_per_reply = 0;
  bool clean = true;
};

// bytes_per_reply is the summed Content-Length of counted answers divided by their count, so it
// measures the compressed size when gzip was sent. For example, 1,200,000 bytes over 400 requests
// gives 3000. When nothing was counted it is 0, and the run is not clean.
Run run_of(const LoadResult& result) {
  return Run{result.per_second, result.p50_us, result.p99_us,
             result.requests > 0 ? static_cast<double>(result.body_bytes) / static_cast<double>(result.requests) : 0,
             result.first_status == 200 && result.not_2xx == 0 && result.failures == 0 && result.requests > 0};
}

// These options are shared by all runs: 64 connections driven by 4 client threads, plus the
// warm-up and duration. The writers copy them and override connections, threads and pause.
LoadOptions readers_of(std::uint16_t port, std::chrono::milliseconds duration) {
  LoadOptions options;
  options.port = port;
  options.connections = kReaders;
  options.threads = 4;
  options.warmup = kWarmup;
  options.duration = duration;
  return options;
}

LoadRequest state_request(const std::string& token) {
  // Accept-Encoding must stay the last header: main pops it to measure the uncompressed snapshot.
  return LoadRequest{"GET", "/api/state", {{"Authorization", "Bearer " + token}, {"Accept-Encoding", "gzip, deflate"}}, {}};
}

// No session is sent, so this measures the host's cheapest route for comparison with the snapshot.
LoadRequest health_request() { return LoadRequest{"GET", "/api/health", {{"Accept-Encoding", "gzip, deflate"}}, {}}; }

// Sent with a staff session: the clients come from other addresses than the
// host's machine, where orders without one are limited to 20 a minute.
LoadRequest submit_request(int table, const std::string& token) {
  // The products come from the list that add_day_of_service fills its orders with.
  const Json items = Json::array({Json{{"product_id", "p2"}, {"qty", 1}}, Json{{"product_id", "p4"}, {"qty", 2}}});
  return LoadRequest{"POST",
                     "/api/orders/submit",
                     {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}},
                     write_json(Json{{"table_number", table}, {"items", items}})};
}

// The open orders of the state that `token` reads.
std::size_t open_orders(std::uint16_t port, const std::string& token) {
  // No Accept-Encoding is sent, so the body arrives as plain JSON that Json::parse can read.
  const LoadRequest read{"GET", "/api/state", {{"Authorization", "Bearer " + token}}, {}};
  // Parsing does not throw (third argument false). A failed fetch gives an empty body, and the
  // result is then not an object, so the count is 0.
  const Json state = Json::parse(bench::body_of(bench::fetch_once("127.0.0.1", port, read)), nullptr, false);
  return state.is_object() && state.contains("active_orders") ? state["active_orders"].size() : 0;
}

// state and health come from one host; state_writing and writes come from a second host over a
// fresh copy.
struct Round {
  Run state, health, state_writing, writes;
  std::size_t open_orders_after = 0;
};

// The writers' result goes into `writes` and the readers' result is returned. Both load runs use
// the same host.
Run state_while_writing(bench::Host& host, const std::string& token, std::chrono::milliseconds duration,
                        Run& writes) {
  LoadOptions writers = readers_of(host.port(), duration);
  writers.connections = kWriters;
  writers.threads = 1;
  writers.pause = kWriterPause;
  std::vector<LoadRequest> orders;
  for (int table = 1; table <= 4; ++table) orders.push_back(submit_request(table, token));
  // Both measure the same window: they start together with the same warm-up.
  auto writing = std::async(std::launch::async, [&] { return bench::run_load(writers, orders); });
  // The readers run on this thread while the writers run on the async thread. get() waits for the
  // writers and rethrows any exception raised there.
  const Run reads = run_of(bench::run_load(readers_of(host.port(), duration), {state_request(token)}));
  writes = run_of(writing.get());
  return reads;
}

// Each round uses two fresh copies of the day's database, so orders submitted in one round never
// reach another.
Round one_round(const bench::BenchFolder& folder, int round, std::chrono::milliseconds duration) {
  Round out;
  {
    // The host lives in this inner scope, so its threads stop and its database closes before the
    // writing run opens its own copy.
    bench::Host host(folder.copy_of_day("state.db"), bench::host_io_threads());
    const std::string token = bench::admin_token(host.port());
    // Alternate which goes first.
    auto state = [&] { out.state = run_of(bench::run_load(readers_of(host.port(), duration), {state_request(token)})); };
    auto health = [&] { out.health = run_of(bench::run_load(readers_of(host.port(), duration), {health_request()})); };
    // Odd rounds measure state first and even rounds health first. For example, round 1 runs state
    // then health, and round 2 runs health then state.
    if (round % 2 == 1) {
      state();
      health();
    } else {
      health();
      state();
    }
  }
  // A separate copy keeps the orders submitted here out of the state-and-health runs.
  bench::Host host(folder.copy_of_day("writes.db"), bench::host_io_threads());
  const std::string token = bench::admin_token(host.port());
  out.state_writing = state_while_writing(host, token, duration, out.writes);
  // Read after both loads end, so it reflects every order the writers got in.
  out.open_orders_after = open_orders(host.port(), token);
  return out;
}

// The two member pointers pick the Run inside each Round and the figure inside that Run, for
// example &Round::state with &Run::p99_us. median picks the upper middle: for 4 rounds sorted as
// 1, 2, 3, 4 it returns 3.
double median_of(const std::vector<Round>& rounds, Run Round::*run, double Run::*field) {
  std::vector<double> values;
  for (const auto& round : rounds) values.push_back(round.*run.*field);
  return median(values);
}

}  // namespace

int main(int argc, char** argv) {
  // The seeded administrator's PIN, unless the environment sets one.
  ::setenv(store::kInitialAdminPinVar, std::string(store::kDefaultAdminPin).c_str(), 0);
  try {
    // Declared before any host, so every host in main is destroyed before the folder is removed.
    const bench::BenchFolder folder;
    // Profiling needs all three arguments. With "profile" alone, atoi gives 0 and the program runs
    // one normal round.
    if (argc > 3 && std::string(argv[1]) == "profile") {
      const std::string what = argv[2];
      // Seconds are truncated to whole milliseconds: 1.5 becomes 1500.
      const std::chrono::milliseconds duration(static_cast<int>(std::atof(argv[3]) * 1000));
      bench::Host host(folder.copy_of_day("profile.db"), bench::host_io_threads());
      const std::string token = bench::admin_token(host.port());
      Run run, writes;
      if (what == "writes") {
        run = state_while_writing(host, token, duration, writes);
      } else {
        // Any word other than "writes" or "health" measures the state.
        run = run_of(bench::run_load(readers_of(host.port(), duration),
                                     {what == "health" ? health_request() : state_request(token)}));
      }
      std::printf("%s: %.0f/s  p50 %.0f us  p99 %.0f us  %.0f bytes per reply%s\n", what.c_str(), run.per_second,
                  run.p50_us, run.p99_us, run.bytes_per_reply, run.clean ? "" : "  (answers other than 200!)");
      if (what == "writes") std::printf("orders: %.0f/s  p99 %.0f us\n", writes.per_second, writes.p99_us);
      return 0;
    }

    // At least one round. A non-numeric argument gives 0, which becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The default is 2 s per run. "0.5" gives 500 ms.
    const auto duration = std::chrono::milliseconds(argc > 2 ? static_cast<int>(std::atof(argv[2]) * 1000) : 2000);
    std::printf("snapshots on a day of service: host io threads %zu, %zu readers on 4 client threads, %d rounds of "
                "%.1f s;\nthe machine's cores are shared with whatever else runs, so the figures are indicative\n",
                bench::host_io_threads(), kReaders, rounds, std::chrono::duration<double>(duration).count());

    std::size_t plain_size = 0, gzip_size = 0;
    {
      bench::Host host(folder.copy_of_day("sizes.db"), bench::host_io_threads());
      const std::string token = bench::admin_token(host.port());
      LoadRequest plain = state_request(token);
      // Popping the last header drops Accept-Encoding, so the host answers uncompressed. That size
      // is the reference for the one-twentieth goal.
      plain.headers.pop_back();
      plain_size = bench::body_of(bench::fetch_once("127.0.0.1", host.port(), plain)).size();
      gzip_size = bench::body_of(bench::fetch_once("127.0.0.1", host.port(), state_request(token))).size();
      std::printf("GET /api/state of the day: %zu bytes without Accept-Encoding, %zu with gzip accepted; "
                  "%zu open orders\n",
                  plain_size, gzip_size, open_orders(host.port(), token));
    }

    std::printf("\n  round | state req/s  p50 us  p99 us  bytes/reply | health req/s  p99 us | state/health |"
                " while writing: state req/s  p99 us | orders/s  p99 us  open orders after\n");
    std::vector<Round> all;
    bool clean = true;
    for (int round = 1; round <= rounds; ++round) {
      const Round r = one_round(folder, round, duration);
      // The state/health column divides by at least 1, so a health run with no answers does not
      // divide by zero.
      std::printf("  %5d | %11.0f  %6.0f  %6.0f  %11.0f | %12.0f  %6.0f | %12.3f | %26.0f  %6.0f | %8.0f  %6.0f  %zu\n",
                  round, r.state.per_second, r.state.p50_us, r.state.p99_us, r.state.bytes_per_reply,
                  r.health.per_second, r.health.p99_us, r.state.per_second / std::max(r.health.per_second, 1.0),
                  r.state_writing.per_second, r.state_writing.p99_us, r.writes.per_second, r.writes.p99_us,
                  r.open_orders_after);
      // Any run that is not clean in any round makes the final line say NO.
      clean = clean && r.state.clean && r.health.clean && r.state_writing.clean && r.writes.clean;
      all.push_back(r);
    }

    std::vector<double> ratios;
    // The ratio goal uses the median of the per-round ratios, not the ratio of the two medians.
    for (const auto& r : all) ratios.push_back(r.state.per_second / std::max(r.health.per_second, 1.0));
    const double ratio = median(ratios);
    // Percentiles come from the load client in microseconds; dividing by 1000 gives milliseconds.
    const double p99_ms = median_of(all, &Round::state, &Run::p99_us) / 1000;
    const double writing_p99_ms = median_of(all, &Round::state_writing, &Run::p99_us) / 1000;
    const double bytes = median_of(all, &Round::state, &Run::bytes_per_reply);
    std::printf("\n  medians: state %.0f req/s, health %.0f req/s; while writing: state %.0f req/s, orders %.0f/s\n",
                median_of(all, &Round::state, &Run::per_second), median_of(all, &Round::health, &Run::per_second),
                median_of(all, &Round::state_writing, &Run::per_second),
                median_of(all, &Round::writes, &Run::per_second));
    std::printf("  goal: state rate >= 0.25 x health rate: %.3f -> %s\n", ratio, ratio >= 0.25 ? "met" : "MISSED");
    std::printf("  goal: state p99 < 10 ms: %.2f ms -> %s\n", p99_ms, p99_ms < 10 ? "met" : "MISSED");
    std::printf("  goal: state p99 < 10 ms while 4 clients submit orders: %.2f ms -> %s\n", writing_p99_ms,
                writing_p99_ms < 10 ? "met" : "MISSED");
    // For example, with plain_size 400,000 and bytes 18,000: 18,000 × 20 = 360,000 ≤ 400,000, so
    // the goal is met and shown as 1/22.2.
    std::printf("  goal: bytes per reply <= 1/20 of the uncompressed reply (%zu): %.0f (1/%.1f) -> %s\n", plain_size,
                bytes, static_cast<double>(plain_size) / std::max(bytes, 1.0),
                bytes * 20 <= static_cast<double>(plain_size) ? "met" : "MISSED");
    std::printf("  every answer 200: %s\n", clean ? "yes" : "NO");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_snapshots: %s\n", error.what());
    return 1;
  }
  return 0;
}
