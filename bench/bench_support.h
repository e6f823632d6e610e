// What the benchmark programs share: a temporary folder holding one seeded
// database that runs copy, the host's request service on a loopback port
// over such a copy, and the figures' summaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brasvel::server {
struct ApiState;
}

namespace brasvel::bench {

// A fresh folder under /tmp with `seed.db`, a database as the store creates
// it; removed with everything in it when destroyed.
class BenchFolder {
 public:
  BenchFolder();
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A copy of the seeded database under `name`, replacing an earlier one.
  std::filesystem::path copy_of_seed(const std::string& name) const;
  // The same of `day.db`: the seeded database after a day of service (see
  // add_day_of_service), made on first use.
  std::filesystem::path copy_of_day(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The host's request service and serving loop on a loopback port over the
// database at `database`, with the real host's routes and blocking pool, one
// thread accepting and `io_threads` threads serving connections, as the host
// runs. The front-end folder is a stub next to the database.
class Host {
 public:
  Host(const std::filesystem::path& database, std::size_t io_threads);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  std::uint16_t port() const;
  server::ApiState& state();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A day of service in the database at `database`: 300 sales paid at the
// counter and 40 open orders (new, preparing and ready), of one to four lines
// each, as the order routes store them.
void add_day_of_service(const std::filesystem::path& database);

// The body of an answer as received by fetch_once.
std::string body_of(const std::string& answer);

// A session token of the seeded administrator, signed in on the host at
// `port` (the administrator's PIN comes from the environment, as the host
// reads it).
std::string admin_token(std::uint16_t port);

// The threads that drive connections in the real host, for this machine.
std::size_t host_io_threads();

double median(std::vector<double> values);
// "min ...  median ...  max ..." with two decimals.
std::string spread(const std::vector<double>& values);

}  // namespace brasvel::bench
