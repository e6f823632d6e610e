// The host against a bare Beast server: GET /api/health and POST /api/auth at
// 1, 50 and 256 keep-alive connections, alternated over several rounds; the
// sign-in rate after 100,000 live sessions; and the raw SQLite rate of an
// order-shaped write transaction.
//
//   bench_host [rounds] [seconds per run]
//   bench_host profile <health|signin> <connections> <seconds>   (the host alone, e.g. under perf)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bare_server.h"
#include "common/json_write.h"
#include "load_client.h"
#include "server/api_state.h"
#include "server/blocking.h"
#include "server/live_updates.h"
#include "server/notify.h"
#include "server/request_service.h"
#include "server/router.h"
#include "server/service.h"
#include "server/sessions.h"
#include "store/open.h"
#include "store/seed.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace brasvel;
using bench::LoadOptions;
using bench::LoadRequest;
using bench::LoadResult;

namespace {

// The host's request service and serving loop on a loopback port, with the
// thread counts of the real host.
class Host {
 public:
  Host(const fs::path& folder, std::size_t io_threads) {
    dist_ = folder / "dist";
    fs::create_directories(dist_);
    std::ofstream(dist_ / "index.html") << "<!doctype html><title>bench</title>";
    auto opened = store::open_pos_database(folder / "host.db");
    if (!opened) throw std::runtime_error(opened.error().message);
    auto dist = std::make_shared<const fs::path>(dist_);
    state_.emplace(server::ApiState{
        store::DbHandle(std::move(opened).value()),
        std::make_shared<server::LiveUpdates>(),
        std::make_shared<server::SessionMap>(),
        dist,
        std::make_shared<server::FailedLogins>(),
        std::make_shared<server::Notify>(),
        std::make_shared<server::BlockingPool>(8),
    });
    service_ = server::make_request_service(*state_, server::pos_routes(), dist, dist_ / "index.html");
    acceptor_.emplace(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = acceptor_->local_endpoint().port();
    asio::co_spawn(strand_, server::serve(*acceptor_, service_), [this](std::exception_ptr, Result<void>) {
      served_.set_value();
    });
    for (std::size_t i = 0; i < io_threads; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~Host() {
    asio::post(strand_, [this] {
      boost::system::error_code ignored;
      acceptor_->close(ignored);
    });
    served_.get_future().get();
    io_.stop();
    for (auto& thread : threads_) thread.join();
    state_->blocking->join();
  }

  std::uint16_t port() const { return port_; }
  server::ApiState& state() { return *state_; }

 private:
  fs::path dist_;
  std::optional<server::ApiState> state_;
  std::shared_ptr<server::RequestService> service_;
  asio::io_context io_;
  asio::strand<asio::io_context::executor_type> strand_ = asio::make_strand(io_);
  std::optional<tcp::acceptor> acceptor_;
  std::promise<void> served_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string spread(const std::vector<double>& values) {
  char text[96];
  std::snprintf(text, sizeof text, "min %.2f  median %.2f  max %.2f", *std::min_element(values.begin(), values.end()),
                median(values), *std::max_element(values.begin(), values.end()));
  return text;
}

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

// The raw rate of an order-shaped write transaction, with the host's pragmas.
void raw_order_transactions(const fs::path& database, std::chrono::milliseconds duration) {
  auto opened = store::open_pos_database(database);
  if (!opened) throw std::runtime_error(opened.error().message);
  sqlite3* db = opened->get();
  sqlite3_exec(db, "UPDATE products SET track_stock = 1, stock_qty = 1000000000", nullptr, nullptr, nullptr);
  std::vector<std::string> products;
  {
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM products ORDER BY id LIMIT 2", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW) products.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
  }
  const char* texts[] = {
      "BEGIN DEFERRED",
      "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status) "
      "VALUES (?1, 3, ?2, 20.5, 0, 20.5, ?3, 'pending')",
      "UPDATE products SET stock_qty = MIN(2147483647, MAX(0, stock_qty + ?1)) WHERE id = ?2 AND track_stock = 1",
      "INSERT INTO stock_movements (id, product_id, delta, reason, created_at) VALUES (?1, ?2, ?3, 'order', ?4)",
      "UPDATE app_meta SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key = 'revision'",
      "COMMIT",
  };
  std::vector<sqlite3_stmt*> stmts;
  for (const char* text : texts) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db));
    }
    stmts.push_back(stmt);
  }
  auto run = [&](sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(db));
  };
  const std::string items = R"([{"id":"p1","name":"Coffee","qty":2,"price":5.25},{"id":"p2","name":"Cake","qty":2,"price":5}])";
  const std::string now = "2026-01-01T12:00:00Z";
  std::vector<std::uint32_t> latencies;
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t n = 0;
  while (std::chrono::steady_clock::now() - start < duration) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string id = "bench-" + std::to_string(n++);
    run(stmts[0]);
    sqlite3_bind_text(stmts[1], 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmts[1], 2, items.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmts[1], 3, now.c_str(), -1, SQLITE_TRANSIENT);
    run(stmts[1]);
    for (std::size_t p = 0; p < products.size(); ++p) {
      sqlite3_bind_int64(stmts[2], 1, -2);
      sqlite3_bind_text(stmts[2], 2, products[p].c_str(), -1, SQLITE_TRANSIENT);
      run(stmts[2]);
      const std::string movement = id + "-" + std::to_string(p);
      sqlite3_bind_text(stmts[3], 1, movement.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmts[3], 2, products[p].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(stmts[3], 3, -2);
      sqlite3_bind_text(stmts[3], 4, now.c_str(), -1, SQLITE_TRANSIENT);
      run(stmts[3]);
    }
    run(stmts[4]);
    run(stmts[5]);
    latencies.push_back(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto* stmt : stmts) sqlite3_finalize(stmt);
  std::sort(latencies.begin(), latencies.end());
  std::printf("\nraw SQLite order transaction (WAL, synchronous=NORMAL, 2 products): %.0f tx/s  p50 %u us  p99 %u us\n",
              static_cast<double>(latencies.size()) / seconds, latencies[latencies.size() / 2],
              latencies[latencies.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
  const bool profile = argc > 4 && std::string(argv[1]) == "profile";
  const int rounds = argc > 1 && !profile ? std::atoi(argv[1]) : 5;
  const auto duration =
      std::chrono::milliseconds(argc > 2 && !profile ? static_cast<int>(std::atof(argv[2]) * 1000) : 2000);
  const std::size_t io_threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);

  char pattern[] = "/tmp/brasvel-bench-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  {
    auto seeded = store::open_pos_database(folder / "seed.db");
    if (!seeded) {
      std::fprintf(stderr, "cannot create the database: %s\n", seeded.error().message.c_str());
      return 1;
    }
  }
  for (const char* copy : {"host.db", "bare.db", "raw.db"}) fs::copy_file(folder / "seed.db", folder / copy);

  if (profile) {
    Host host(folder, io_threads);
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
    fs::remove_all(folder);
    return 0;
  }
  std::printf("io threads: %zu (host and bare server), client threads: up to 4, %d rounds of %.1f s\n", io_threads,
              rounds, std::chrono::duration<double>(duration).count());
  int status = 0;
  {
    Host host(folder, io_threads);
    bench::BareServer bare(folder / "bare.db", io_threads);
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
  raw_order_transactions(folder / "raw.db", duration);
  fs::remove_all(folder);
  return status;
}
