/*
 * Sets up the benchmarks' fixtures and their figures' summaries. BenchFolder creates a temporary
 * folder with a freshly created database; copy_of_day adds a day of service to a copy of it once
 * and then hands out copies of that file. Host opens such a copy, builds the same ApiState, routes
 * and pools as the real host, and serves them on an OS-chosen loopback port. One thread accepts
 * connections and io_threads threads serve them. Construction starts every thread, and destruction
 * stops them in a fixed order. admin_token signs in over HTTP with fetch_once from the load
 * client, and median and spread summarise measured times.
 */
#include "bench_support.h"

#include <stdlib.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/routes.h"
#include "common/json_write.h"
#include "common/time.h"
#include "load_client.h"
#include "http/connection_threads.h"
#include "http/listener.h"
#include "http/request_service.h"
#include "http/router.h"
#include "orders/direct_sale.h"
#include "orders/submit_order.h"
#include "server/api_state.h"
#include "server/blocking.h"
#include "server/live_updates.h"
#include "server/notify.h"
#include "server/read_turns.h"
#include "server/shared_reads.h"
#include "server/sessions.h"
#include "server/lockout_book.h"
#include "store/open.h"
#include "store/read_connections.h"
#include "store/seed.h"

namespace brasvel::bench {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

BenchFolder::BenchFolder() {
  // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array rather than a
  // string literal.
  char pattern[] = "/tmp/brasvel-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = made;
  // Opening creates seed.db. The handle is dropped when the constructor returns, so the file is
  // closed before any copy is made.
  auto seeded = store::open_pos_database(path_ / "seed.db");
  if (!seeded) throw std::runtime_error("cannot create the database: " + seeded.error().message);
}

BenchFolder::~BenchFolder() {
  // Errors are swallowed so the destructor never throws.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

namespace {

// The target and its -wal and -shm files are removed first. copy_file fails on an existing target,
// and a stale journal left under the same name could be applied to the fresh copy.
fs::path copy_database(const fs::path& from, const fs::path& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    fs::remove(to.string() + suffix, ignored);
  }
  fs::copy_file(from, to);
  return to;
}

}  // namespace

fs::path BenchFolder::copy_of_seed(const std::string& name) const { return copy_database(path_ / "seed.db", path_ / name); }

// day.db is built once per folder; every later call only copies it.
fs::path BenchFolder::copy_of_day(const std::string& name) const {
  const fs::path day = path_ / "day.db";
  if (!fs::exists(day)) {
    // The day is built under a temporary name and renamed when complete. If building fails, day.db
    // stays absent and the next call starts over.
    const fs::path making = copy_of_seed("day-making.db");
    add_day_of_service(making);
    // The connection is closed: the file holds everything (no WAL left).
    fs::rename(making, day);
  }
  return copy_database(day, path_ / name);
}

void add_day_of_service(const fs::path& database) {
  auto opened = store::open_pos_database(database);
  if (!opened) throw std::runtime_error(opened.error().message);
  const store::DbHandle handle(std::move(opened).value());
  // One lock is held across all 340 inserts.
  const auto lock = handle.lock();
  const std::vector<std::string> products{"p1", "p2", "p3", "p4", "p5", "p6"};
  // Lines 1 to 4, products and quantities spread by the order's number.
  auto lines_of = [&](int n) {
    std::vector<store::CanonicalOrderLineInput> lines;
    for (int line = 0; line <= n % 4; ++line) {
      lines.push_back({products[static_cast<std::size_t>(n + line * 5) % products.size()], 1 + (n + line) % 3, {}});
    }
    return lines;
  };
  for (int n = 0; n < 300; ++n) {
    orders::DirectSale sale;
    sale.id = "sale-" + std::to_string(n);
    sale.datetime = now_rfc3339_utc();
    // Even sales belong to u1 and odd ones to u2. Every fourth sale, counting from sale 0, is paid
    // by card.
    sale.user_id = n % 2 == 0 ? "u1" : "u2";
    // Every third sale, counting from sale 0, has no table; the others use tables 1 to 12.
    sale.table_number = n % 3 == 0 ? std::optional<std::int32_t>() : std::optional<std::int32_t>(1 + n % 12);
    sale.lines = lines_of(n);
    sale.payment_method = n % 4 == 0 ? "card" : "cash";
    sale.paid_at = sale.datetime;
    auto recorded = orders::insert_recorded_order(lock.db(), sale);
    if (!recorded) throw std::runtime_error("a sale of the day failed: " + recorded.error().message);
  }
  const char* statuses[] = {"new", "preparing", "ready"};
  for (int n = 0; n < 40; ++n) {
    orders::NewOrder order;
    order.datetime = now_rfc3339_utc();
    order.table_number = 1 + n % 12;
    order.source = n % 2 == 0 ? "table" : "staff";
    // Statuses cycle through the list: 14 new, 13 preparing and 13 ready. Offsetting by 7 gives
    // the open orders a different line mix from the sales.
    order.status = statuses[n % 3];
    order.lines = lines_of(n + 7);
    auto submitted = orders::insert_submitted_order(lock.db(), order);
    if (!submitted) throw std::runtime_error("an order of the day failed: " + submitted.error().message);
  }
}

// The optionals are filled in the constructor only after the database has opened or the io_context
// exists.
struct Host::Impl {
  fs::path dist;
  std::optional<server::ApiState> state;
  std::shared_ptr<http::RequestService> service;
  asio::io_context io;
  asio::strand<asio::io_context::executor_type> strand = asio::make_strand(io);
  std::optional<tcp::acceptor> acceptor;
  std::promise<void> served;
  std::optional<http::ConnectionThreads> connections;
  std::thread accepting;
  std::uint16_t port = 0;
};

Host::Host(const fs::path& database, std::size_t io_threads) : impl_(std::make_unique<Impl>()) {
  auto& host = *impl_;
  // The front-end folder and its stub index.html sit beside the database, so each copy gets its
  // own.
  host.dist = database.parent_path() / "dist";
  fs::create_directories(host.dist);
  std::ofstream(host.dist / "index.html") << "<!doctype html><title>bench</title>";
  auto opened = store::open_pos_database(database);
  if (!opened) throw std::runtime_error(opened.error().message);
  auto dist = std::make_shared<const fs::path>(host.dist);
  host.state.emplace(server::ApiState{
      store::DbHandle(std::move(opened).value()),
      std::make_shared<server::LiveUpdates>(),
      std::make_shared<server::SessionMap>(),
      dist,
      std::make_shared<server::FailedLogins>(),
      std::make_shared<server::Notify>(),
      std::make_shared<server::BlockingPool>(8),
  });
  // Long reads on connections of their own beside the writer, taking their
  // turns by device and read once when asked together, as the program has them.
  host.state->reads = store::ReadConnections::beside(host.state->db, database);
  // The read pool has 3 threads, and read_turns is sized to that pool's thread count.
  host.state->read_pool = std::make_shared<server::BlockingPool>(3);
  host.state->read_turns = std::make_shared<server::ReadTurns>(host.state->read_pool->threads());
  host.state->shared_reads = std::make_shared<server::SharedReads>();
  host.service = http::make_request_service(*host.state, app::pos_routes(), dist, host.dist / "index.html");
  // Port 0 lets the OS choose a free port, which is read back on the next line.
  host.acceptor.emplace(host.io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  host.port = host.acceptor->local_endpoint().port();
  // As the host runs: one thread accepts, `io_threads` serve the connections.
  host.connections.emplace(io_threads);
  // The completion handler fulfils `served` however serve ends, so the destructor can wait for it.
  asio::co_spawn(host.strand, http::serve(*host.acceptor, host.service, host.connections->executors()),
                 [&host](std::exception_ptr, Result<void>) { host.served.set_value(); });
  host.accepting = std::thread([&host] { host.io.run(); });
}

Host::~Host() {
  auto& host = *impl_;
  // The acceptor is closed on the strand where serve uses it; closing it is what makes serve
  // finish. The steps below then run in order: wait for serve, stop and join the accepting thread,
  // stop the connection threads, and join both pools.
  asio::post(host.strand, [&host] {
    boost::system::error_code ignored;
    host.acceptor->close(ignored);
  });
  host.served.get_future().get();
  host.io.stop();
  host.accepting.join();
  host.connections->stop();
  host.state->blocking->join();
  host.state->read_pool->join();
}

std::uint16_t Host::port() const { return impl_->port; }

server::ApiState& Host::state() { return *impl_->state; }

std::string body_of(const std::string& answer) {
  // Returns empty when no header end is found, which includes fetch_once's empty answer after a
  // failure.
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string admin_token(std::uint16_t port) {
  const LoadRequest sign_in{"POST", "/api/auth", {{"Content-Type", "application/json"}},
                            write_json(Json{{"user_id", "u1"}, {"pin", store::initial_pins().admin}})};
  // Parsing does not throw, so a failed sign-in reaches the check below and throws a readable
  // error.
  const Json reply = Json::parse(body_of(fetch_once("127.0.0.1", port, sign_in)), nullptr, false);
  if (!reply.is_object() || !reply.contains("token")) throw std::runtime_error("the administrator cannot sign in");
  return reply["token"].get<std::string>();
}

// For example, a hardware_concurrency of 0 (unknown) gives 2, and 16 gives 8.
std::size_t host_io_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8); }

// Values are taken by value so sorting leaves the caller's vector untouched. With an even count
// this returns the upper middle: {1, 2, 3, 4} gives 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string spread(const std::vector<double>& values) {
  if (values.empty()) return "no values";
  char text[96];
  std::snprintf(text, sizeof text, "min %.2f  median %.2f  max %.2f", *std::min_element(values.begin(), values.end()),
                median(values), *std::max_element(values.begin(), values.end()));
  return text;
}

}  // namespace brasvel::bench
