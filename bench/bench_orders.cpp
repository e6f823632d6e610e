// Order submission through the host against the same transaction run
// directly on SQLite, and the snapshot routes while orders come in.
//
// Submission: POST /api/orders/submit from 1, 8 and 64 keep-alive clients,
// each run on a fresh copy of the seeded database, and insert_submitted_order
// called in a loop on a connection opened as the host opens it (its
// statements kept, as under the host's lock). Snapshots: GET /api/state (as
// the seeded administrator) and GET /api/bootstrap from 64 clients while a
// few clients submit orders. Then the same submissions to the program as
// people start it (the build's launcher `brasvel` as a child process,
// headless, on a fresh data folder each round, on the port it falls back to
// while the bench holds 7470), and with BRASVEL_BASELINE naming another
// build's launcher, to that program too in the same rounds ("baseline" next
// to "this build"). Every client connection comes from a loopback address of
// its own (127.0.0.2 and up), as another device of the shop, so orders are
// sent as the signed-in administrator (orders without a session are limited
// per address).
//
//   bench_orders [rounds] [seconds per run]     BRASVEL_EXECUTABLE: this build's launcher (default: ../brasvel)
//   bench_orders profile <direct|clients> <seconds>   (one run alone, e.g. under perf)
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
#include "common/time.h"
#include "load_client.h"
#include "orders/submit_order.h"
#include "program.h"
#include "store/db_handle.h"
#include "store/open.h"
#include "store/seed.h"

using namespace brasvel;
using bench::LoadOptions;
using bench::LoadRequest;
using bench::LoadResult;
using bench::median;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kTable = 3;
constexpr std::chrono::milliseconds kWarmup{300};

// Every benchmark order: two seeded products that track no stock, so every
// submission goes through.
std::vector<store::CanonicalOrderLineInput> order_lines() { return {{"p2", 1, {}}, {"p3", 2, {}}}; }

// Sent with a staff session: the clients come from other addresses than the
// host's machine, where orders without one are limited to 20 a minute.
LoadRequest submit_request(const std::string& token) {
  Json items = Json::array();
  for (const auto& line : order_lines()) items.push_back(Json{{"product_id", line.product_id}, {"qty", line.qty}});
  return LoadRequest{"POST",
                     "/api/orders/submit",
                     {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}},
                     write_json(Json{{"table_number", kTable}, {"items", std::move(items)}})};
}

// A table order made as the submit handler makes one.
orders::NewOrder table_order() {
  orders::NewOrder order;
  order.datetime = now_rfc3339_utc();
  order.table_number = kTable;
  order.source = "table";
  order.status = "new";
  order.lines = order_lines();
  return order;
}

struct Figures {
  double per_second = 0;
  double p50_us = 0;
  double p99_us = 0;
  bool clean = true;  // every answer 200, no failed connection
};

Figures figures_of(const LoadResult& result) {
  return Figures{result.per_second, result.p50_us, result.p99_us,
                 result.first_status == 200 && result.not_2xx == 0 && result.failures == 0 && result.requests > 0};
}

double percentile_us(std::vector<std::uint32_t>& sorted, double p) {
  return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

// The submission transaction in a loop on one connection, after a warm-up.
Figures direct_submissions(const std::filesystem::path& database, std::chrono::milliseconds duration) {
  auto opened = store::open_pos_database(database);
  if (!opened) throw std::runtime_error(opened.error().message);
  const store::DbHandle handle(std::move(opened).value());
  const auto lock = handle.lock();
  std::vector<std::uint32_t> latencies;
  const auto measure_from = Clock::now() + kWarmup;
  const auto measure_to = measure_from + duration;
  for (;;) {
    const auto t0 = Clock::now();
    if (t0 >= measure_to) break;
    auto submitted = orders::insert_submitted_order(lock.db(), table_order());
    if (!submitted) throw std::runtime_error("direct submission failed: " + submitted.error().message);
    if (t0 >= measure_from) {
      latencies.push_back(static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count()));
    }
  }
  std::sort(latencies.begin(), latencies.end());
  return Figures{static_cast<double>(latencies.size()) / std::chrono::duration<double>(duration).count(),
                 percentile_us(latencies, 0.50), percentile_us(latencies, 0.99), true};
}

Figures submissions_to(std::uint16_t port, std::size_t clients, std::chrono::milliseconds duration) {
  LoadOptions options;
  options.port = port;
  options.connections = clients;
  options.threads = std::min<std::size_t>(4, clients);
  options.warmup = kWarmup;
  options.duration = duration;
  return figures_of(bench::run_load(options, {submit_request(bench::admin_token(port))}));
}

Figures http_submissions(const bench::BenchFolder& folder, std::size_t clients, std::chrono::milliseconds duration) {
  bench::Host host(folder.copy_of_seed("submit-" + std::to_string(clients) + ".db"), bench::host_io_threads());
  return submissions_to(host.port(), clients, duration);
}

const std::vector<std::size_t> kClientCounts{1, 8, 64};

// The medians of the submission runs, for the program's figures.
struct SubmissionMedians {
  double direct = 0;
  std::vector<double> http;  // by kClientCounts
};

SubmissionMedians submission(const bench::BenchFolder& folder, int rounds, std::chrono::milliseconds duration) {
  const std::vector<std::size_t>& client_counts = kClientCounts;
  std::printf("\nPOST /api/orders/submit (table order, 2 lines) through HTTP vs the same transaction on SQLite\n");
  std::printf("  round   direct tx/s  p50 us  p99 us");
  for (const auto clients : client_counts) std::printf(" | %2zu clients req/s  p50 us  p99 us", clients);
  std::printf(" | 64/direct\n");
  std::vector<double> direct_rates, direct_p99s, ratios;
  std::vector<std::vector<Figures>> http(client_counts.size());
  bool clean = true;
  for (int round = 1; round <= rounds; ++round) {
    // The direct run goes first in odd rounds and last in even ones.
    Figures direct;
    if (round % 2 == 1) direct = direct_submissions(folder.copy_of_seed("direct.db"), duration);
    std::vector<Figures> row;
    for (const auto clients : client_counts) row.push_back(http_submissions(folder, clients, duration));
    if (round % 2 == 0) direct = direct_submissions(folder.copy_of_seed("direct.db"), duration);

    std::printf("  %5d  %12.0f  %6.0f  %6.0f", round, direct.per_second, direct.p50_us, direct.p99_us);
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::printf(" | %17.0f  %6.0f  %6.0f", row[i].per_second, row[i].p50_us, row[i].p99_us);
      http[i].push_back(row[i]);
      clean = clean && row[i].clean;
    }
    const double ratio = row.back().per_second / std::max(direct.per_second, 1.0);
    std::printf(" | %9.2f%s\n", ratio, std::all_of(row.begin(), row.end(), [](const Figures& f) { return f.clean; })
                                           ? ""
                                           : "  (answers other than 200!)");
    direct_rates.push_back(direct.per_second);
    direct_p99s.push_back(direct.p99_us);
    ratios.push_back(ratio);
  }

  auto medians = [](const std::vector<Figures>& runs, double Figures::*field) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.*field);
    return median(values);
  };
  std::printf("\n  medians: direct %.0f tx/s  p99 %.2f ms\n", median(direct_rates), median(direct_p99s) / 1000);
  for (std::size_t i = 0; i < client_counts.size(); ++i) {
    const double rate = medians(http[i], &Figures::per_second);
    std::printf("           HTTP %2zu clients %8.0f req/s (%.2f of direct)  p50 %.2f ms  p99 %.2f ms\n",
                client_counts[i], rate, rate / std::max(median(direct_rates), 1.0),
                medians(http[i], &Figures::p50_us) / 1000, medians(http[i], &Figures::p99_us) / 1000);
  }
  std::printf("  HTTP/direct at 64 clients per round: %s\n", bench::spread(ratios).c_str());
  const double ratio = median(ratios);
  const double p99_ms = medians(http.back(), &Figures::p99_us) / 1000;
  const double direct_p99_ms = median(direct_p99s) / 1000;
  std::printf("  goal: HTTP rate at 64 clients >= 0.8 x direct: %.2f -> %s\n", ratio, ratio >= 0.8 ? "met" : "MISSED");
  std::printf("  goal: submit p99 at 64 clients <= 2 x direct p99 (%.2f ms): %.2f ms (%.2f x) -> %s\n", direct_p99_ms,
              p99_ms, p99_ms / std::max(direct_p99_ms, 0.001), p99_ms <= 2 * direct_p99_ms ? "met" : "MISSED");
  std::printf("  every answer 200: %s\n", clean ? "yes" : "NO");
  SubmissionMedians out{median(direct_rates), {}};
  for (const auto& runs : http) out.http.push_back(medians(runs, &Figures::per_second));
  return out;
}

// The same submissions to the program as people start it, each build's, on
// fresh data folders every round; the builds take turns going first.
void program_submission(const bench::BenchFolder& folder, const std::vector<bench::ProgramBuild>& builds, int rounds,
                        std::chrono::milliseconds duration, const SubmissionMedians& in_process) {
  std::printf("\nthe program as people start it, headless, on fresh data folders each round: the same submissions\n");
  for (const auto& build : builds) std::printf("  %-10s %s\n", build.label.c_str(), build.launcher.c_str());
  std::printf("  round  program   ");
  for (const auto clients : kClientCounts) std::printf(" | %2zu clients req/s  p50 us  p99 us", clients);
  std::printf("\n");
  // By build, by client count, by round.
  using ByClients = std::vector<std::vector<Figures>>;
  std::vector<ByClients> runs(builds.size(), ByClients(kClientCounts.size()));
  bool clean = true;
  for (int round = 1; round <= rounds; ++round) {
    const bench::Programs programs(builds, folder.path());
    for (std::size_t n = 0; n < programs.size(); ++n) {
      const std::size_t i = round % 2 == 1 ? n : programs.size() - 1 - n;
      for (std::size_t c = 0; c < kClientCounts.size(); ++c) {
        runs[i][c].push_back(submissions_to(programs.port(i), kClientCounts[c], duration));
      }
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
      std::printf("  %5d  %-10s", round, programs.label(i).c_str());
      bool row_clean = true;
      for (const auto& by_clients : runs[i]) {
        const Figures& f = by_clients.back();
        std::printf(" | %17.0f  %6.0f  %6.0f", f.per_second, f.p50_us, f.p99_us);
        row_clean = row_clean && f.clean;
      }
      std::printf("%s\n", row_clean ? "" : "  (answers other than 200!)");
      clean = clean && row_clean;
    }
  }
  auto median_of = [](const std::vector<Figures>& figures, double Figures::*field) {
    std::vector<double> values;
    for (const auto& f : figures) values.push_back(f.*field);
    return median(values);
  };
  std::printf("\n  medians, and the rate over the in-process host's at the same clients and over direct (%.0f tx/s):\n",
              in_process.direct);
  for (std::size_t i = 0; i < builds.size(); ++i) {
    for (std::size_t c = 0; c < kClientCounts.size(); ++c) {
      const double rate = median_of(runs[i][c], &Figures::per_second);
      std::printf("  %-10s %2zu clients %8.0f req/s  p50 %.2f ms  p99 %.2f ms  (%.2f of the in-process host, %.2f of "
                  "direct)\n",
                  builds[i].label.c_str(), kClientCounts[c], rate, median_of(runs[i][c], &Figures::p50_us) / 1000,
                  median_of(runs[i][c], &Figures::p99_us) / 1000, rate / std::max(in_process.http[c], 1.0),
                  rate / std::max(in_process.direct, 1.0));
    }
  }
  if (builds.size() > 1) {
    for (std::size_t c = 0; c < kClientCounts.size(); ++c) {
      std::vector<double> ratios;
      for (int r = 0; r < rounds; ++r) {
        ratios.push_back(runs[0][c][r].per_second / std::max(runs[1][c][r].per_second, 1.0));
      }
      std::printf("  %s/%s at %2zu clients, per round: %s\n", builds[0].label.c_str(), builds[1].label.c_str(),
                  kClientCounts[c], bench::spread(ratios).c_str());
    }
  }
  std::printf("  every answer 200: %s\n", clean ? "yes" : "NO");
}

// Writers: a few clients submitting orders, each pausing between orders, so
// the open orders that /api/state carries grow at a bounded pace.
constexpr std::size_t kWriters = 4;
constexpr std::chrono::milliseconds kWriterPause{20};

void snapshots_under_writes(const bench::BenchFolder& folder, std::chrono::milliseconds duration) {
  std::printf("\nsnapshots from 64 clients while %zu clients submit orders (each pausing %lld ms between orders),\n"
              "each route on a fresh copy of the seeded database\n",
              kWriters, static_cast<long long>(kWriterPause.count()));
  std::printf("  route              req/s    p50 us    p99 us | orders/s  submit p99 us | answer bytes at the end\n");
  for (const std::string target : {"/api/state", "/api/bootstrap"}) {
    bench::Host host(folder.copy_of_seed("snapshots.db"), bench::host_io_threads());
    const std::string token = bench::admin_token(host.port());
    LoadRequest read{"GET", target, {}, {}};
    if (target == "/api/state") read.headers.emplace_back("Authorization", "Bearer " + token);

    LoadOptions writers;
    writers.port = host.port();
    writers.connections = kWriters;
    writers.threads = 1;
    writers.pause = kWriterPause;
    writers.warmup = kWarmup;
    writers.duration = duration;
    LoadOptions readers = writers;
    readers.connections = 64;
    readers.threads = 4;
    readers.pause = std::chrono::milliseconds{0};
    // Both measure the same window: they start together with the same warm-up.
    auto writing = std::async(std::launch::async, [&] { return bench::run_load(writers, {submit_request(token)}); });
    const Figures reads = figures_of(bench::run_load(readers, {read}));
    const Figures writes = figures_of(writing.get());
    const std::size_t size = bench::body_of(bench::fetch_once("127.0.0.1", host.port(), read)).size();
    std::printf("  GET %-14s %7.0f  %8.0f  %8.0f | %8.0f  %13.0f | %zu%s\n", target.c_str(), reads.per_second,
                reads.p50_us, reads.p99_us, writes.per_second, writes.p99_us, size,
                reads.clean && writes.clean ? "" : "  (answers other than 200!)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "profile") {
    const bench::BenchFolder folder;
    const std::chrono::milliseconds duration(static_cast<int>(std::atof(argv[3]) * 1000));
    const bool direct = std::string(argv[2]) == "direct";
    const Figures figures = direct ? direct_submissions(folder.copy_of_seed("direct.db"), duration)
                                   : http_submissions(folder, std::max(1, std::atoi(argv[2])), duration);
    std::printf("%s: %.0f/s  p50 %.0f us  p99 %.0f us%s\n", direct ? "direct" : "HTTP", figures.per_second,
                figures.p50_us, figures.p99_us, figures.clean ? "" : "  (answers other than 200!)");
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto duration = std::chrono::milliseconds(argc > 2 ? static_cast<int>(std::atof(argv[2]) * 1000) : 2000);
  // The seeded administrator's PIN, unless the environment sets one.
  ::setenv(store::kInitialAdminPinVar, std::string(store::kDefaultAdminPin).c_str(), 0);
  try {
    const bench::BenchFolder folder;
    std::printf("orders: host io threads %zu, client threads up to 4, %d rounds of %.1f s; the machine's cores are\n"
                "shared with whatever else runs, so the figures are indicative\n",
                bench::host_io_threads(), rounds, std::chrono::duration<double>(duration).count());
    const auto builds = bench::program_builds();
    const SubmissionMedians in_process = submission(folder, rounds, duration);
    snapshots_under_writes(folder, duration);
    program_submission(folder, builds, rounds, duration, in_process);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_orders: %s\n", error.what());
    return 1;
  }
  return 0;
}
