// Starting the POS host: the start request (at most one host thread at a
// time), the choice of the front-end folder, the host's async runtime and
// the body of the host thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "app/host_status.h"
#include "app/pos_host.h"
#include "http/embedded_assets.h"
#include "http/connection_threads.h"
#include "server/blocking.h"

namespace brasvel::app {

namespace asio = boost::asio;

// The front end built into the program (the executable links one set), which
// the host serves when no front-end folder holds an index.html.
void set_built_in_front_end(const http::EmbeddedSet* set);

// Stores the host paths and starts the host.
void store_pos_server_paths(std::optional<std::filesystem::path> resource_dir,
                            std::optional<std::filesystem::path> app_data_dir);

struct HostStartOptions {
  PosHostConfig host;
  // Called by the host thread at its very end, after the started flag was
  // cleared.
  std::function<void()> on_thread_end;
};

// Starts the host on a new detached thread unless one is running or the host
// is listening, and returns the status. Never waits for the host; problems
// show in the status.
PosServerStatus ensure_pos_server_started();
PosServerStatus ensure_pos_server_started(HostStartOptions options);

// The body of the host thread: builds the runtime, runs the host until it
// ends, shuts the runtime down and clears the started flag. No `dist_dir`:
// the host serves options.host.front_end.
void run_pos_host_thread(std::optional<std::filesystem::path> app_data_dir,
                         std::shared_ptr<const std::filesystem::path> dist_dir, HostStartOptions options = {});

// The places where the front end may lie, in the order they are tried.
struct DistCandidates {
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> executable_dir;
  std::optional<std::filesystem::path> current_dir;
};

// The first of resource_dir/dist, resource_dir, executable_dir/dist,
// current_dir/dist whose index.html is a file; nothing when none is (the host
// then serves the front end built into the program).
std::optional<std::filesystem::path> choose_dist_dir(const DistCandidates& candidates);

// The candidates of this process: the executable's folder and the current
// folder.
DistCandidates dist_candidates(std::optional<std::filesystem::path> resource_dir);

// The running executable's absolute path, and its folder, when they can be
// found.
std::optional<std::filesystem::path> executable_path();
std::optional<std::filesystem::path> executable_dir();

// The file that starts `program`: the launcher beside it, which holds the
// stop signals back while the program loads, else `program` itself.
std::filesystem::path launcher_path(const std::filesystem::path& program);

// The host's async runtime: the io_context of the host's own task (run by the
// thread that calls run()), the threads that serve connections (each with an
// io_context of its own, http/connection_threads.h), the blocking pool and
// the long reads' pool. Shut down in the order that keeps every pending
// completion valid: the io_contexts stop, their threads end, the pools
// finish their work, then all are destroyed.
class HostRuntime {
 public:
  // `io_threads` threads serve connections. Throws std::system_error when a
  // thread cannot be created.
  HostRuntime(std::size_t io_threads, std::size_t blocking_threads, std::size_t read_threads);
  ~HostRuntime();
  HostRuntime(const HostRuntime&) = delete;
  HostRuntime& operator=(const HostRuntime&) = delete;

  asio::io_context& io() { return io_; }
  const std::shared_ptr<server::BlockingPool>& blocking() const { return blocking_; }
  const std::shared_ptr<server::BlockingPool>& reads() const { return reads_; }
  // Where the accept loop serves each connection.
  http::ConnectionExecutors connection_executors() { return connections_.executors(); }

  // Runs `task` to completion on this thread, then stops the io_context,
  // ending every task that is left. An exception that ends the task is
  // logged and reported as "server_error".
  void run(asio::awaitable<void> task);

  // Stops the io_contexts and waits for the threads and both pools.
  void shutdown();

 private:
  asio::io_context io_;
  std::shared_ptr<server::BlockingPool> blocking_;
  std::shared_ptr<server::BlockingPool> reads_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  http::ConnectionThreads connections_;
};

}  // namespace brasvel::app
