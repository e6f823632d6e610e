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
#include "http/listener.h"
#include "http/request_service.h"
#include "http/router.h"
#include "server/api_state.h"
#include "server/blocking.h"
#include "server/live_updates.h"
#include "server/notify.h"
#include "server/sessions.h"
#include "staff/login_lockout.h"
#include "store/open.h"

namespace brasvel::bench {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

BenchFolder::BenchFolder() {
  char pattern[] = "/tmp/brasvel-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = made;
  auto seeded = store::open_pos_database(path_ / "seed.db");
  if (!seeded) throw std::runtime_error("cannot create the database: " + seeded.error().message);
}

BenchFolder::~BenchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path BenchFolder::copy_of_seed(const std::string& name) const {
  const fs::path copy = path_ / name;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    fs::remove(copy.string() + suffix, ignored);
  }
  fs::copy_file(path_ / "seed.db", copy);
  return copy;
}

struct Host::Impl {
  fs::path dist;
  std::optional<server::ApiState> state;
  std::shared_ptr<http::RequestService> service;
  asio::io_context io;
  asio::strand<asio::io_context::executor_type> strand = asio::make_strand(io);
  std::optional<tcp::acceptor> acceptor;
  std::promise<void> served;
  std::vector<std::thread> threads;
  std::uint16_t port = 0;
};

Host::Host(const fs::path& database, std::size_t io_threads) : impl_(std::make_unique<Impl>()) {
  auto& host = *impl_;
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
      std::make_shared<staff::FailedLogins>(),
      std::make_shared<server::Notify>(),
      std::make_shared<server::BlockingPool>(8),
  });
  host.service = http::make_request_service(*host.state, app::pos_routes(), dist, host.dist / "index.html");
  host.acceptor.emplace(host.io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  host.port = host.acceptor->local_endpoint().port();
  asio::co_spawn(host.strand, http::serve(*host.acceptor, host.service),
                 [&host](std::exception_ptr, Result<void>) { host.served.set_value(); });
  for (std::size_t i = 0; i < io_threads; ++i) host.threads.emplace_back([&host] { host.io.run(); });
}

Host::~Host() {
  auto& host = *impl_;
  asio::post(host.strand, [&host] {
    boost::system::error_code ignored;
    host.acceptor->close(ignored);
  });
  host.served.get_future().get();
  host.io.stop();
  for (auto& thread : host.threads) thread.join();
  host.state->blocking->join();
}

std::uint16_t Host::port() const { return impl_->port; }

server::ApiState& Host::state() { return *impl_->state; }

std::size_t host_io_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8); }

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
