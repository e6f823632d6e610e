/*
 * Starts the POS host on a detached thread and runs it. ensure_pos_server_started checks the
 * status and the shared started flag, picks a front-end folder or falls back to the built-in set,
 * and spawns run_pos_host_thread. That thread builds a HostRuntime, runs run_pos_host until it
 * ends, shuts the runtime down and clears the flag. The flag is set by an exchange before the
 * thread starts and cleared when the thread ends or cannot be created. The other helpers locate
 * the executable, its launcher and the folders the front end may be served from.
 */
#include "app/host_start.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include <boost/asio/co_spawn.hpp>

#include "common/log.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

bool holds_index_html(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "index.html", ec);
}

std::size_t io_thread_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  // One per core, kept between 2 and 8: 1 core gives 2, 4 give 4, 16 give 8, and a
  // hardware_concurrency of 0 gives 2.
  return std::clamp<std::size_t>(cores, 2, 8);
}

constexpr std::size_t kBlockingThreads = 8;
// Long reads at once (figures, history pages, exports), each on a read
// connection of its own; more wait their turn.
constexpr std::size_t kReadThreads = 3;

std::atomic<const http::EmbeddedSet*> built_in_front_end{nullptr};

}  // namespace

void set_built_in_front_end(const http::EmbeddedSet* set) { built_in_front_end.store(set); }

void store_pos_server_paths(std::optional<fs::path> resource_dir, std::optional<fs::path> app_data_dir) {
  replace_pos_server_paths(PosHostPaths{std::move(resource_dir), std::move(app_data_dir)});
  (void)ensure_pos_server_started();
}

PosServerStatus ensure_pos_server_started() { return ensure_pos_server_started(HostStartOptions{}); }

PosServerStatus ensure_pos_server_started(HostStartOptions options) {
  const PosServerStatus current = get_pos_server_status();
  auto& started = pos_server_started();
  // Already listening, or a host thread already holds the flag.
  if (current.status == phase::kListening || started.load()) return current;

  const auto paths = pos_server_paths();
  if (!paths) {
    set_pos_server_status(std::string(phase::kServerError), "POS host startup paths are not configured yet.");
    return get_pos_server_status();
  }
  // Of two callers that both pass the check above, only the one whose exchange turns false into
  // true goes on.
  if (started.exchange(true)) return get_pos_server_status();

  set_pos_server_status(std::string(phase::kStarting));
  std::shared_ptr<const fs::path> dist_dir;
  // A front end given in the options wins over the built-in one; either is served only when no
  // dist folder is chosen.
  if (!options.host.front_end) options.host.front_end = built_in_front_end.load();
  if (auto chosen = choose_dist_dir(dist_candidates(paths->resource_dir))) {
    dist_dir = std::make_shared<const fs::path>(std::move(*chosen));
    log_host_line("serving dist from: " + dist_dir->string());
  } else {
    log_host_line(options.host.front_end ? "serving the front end built into the program: no dist folder found"
                                         : "serving no front end: no dist folder found");
  }
  try {
    // The thread owns its copies of the data folder, the dist folder and the options; nothing here
    // waits for it.
    std::thread(run_pos_host_thread, paths->app_data_dir, std::move(dist_dir), std::move(options)).detach();
  } catch (const std::system_error& e) {
    // Without the thread nothing would ever clear the flag: report it and
    // let a later request try again.
    std::string message = std::string("Could not start the POS host thread: ") + e.what();
    log_host_line(message);
    started.store(false);
    set_pos_server_status(std::string(phase::kServerError), std::move(message));
  }
  return get_pos_server_status();
}

void run_pos_host_thread(std::optional<fs::path> app_data_dir, std::shared_ptr<const fs::path> dist_dir,
                         HostStartOptions options) {
  {
    // Scoped to this block so the runtime is destroyed before the flag is cleared and
    // on_thread_end runs.
    std::unique_ptr<HostRuntime> runtime;
    try {
      runtime = std::make_unique<HostRuntime>(io_thread_count(), kBlockingThreads, kReadThreads);
    } catch (const std::exception& e) {
      log_host_line(std::string("asio runtime error: ") + e.what());
      set_pos_server_status(std::string(phase::kServerError), std::string("Asio runtime error: ") + e.what());
    }
    if (runtime) {
      auto blocking = runtime->blocking();
      auto reads = runtime->reads();
      // Taken from this runtime before the host task starts, since connections are served on these
      // executors.
      options.host.connection_executors = runtime->connection_executors();
      runtime->run(run_pos_host(std::move(app_data_dir), std::move(dist_dir), std::move(blocking), std::move(reads),
                                std::move(options.host)));
      runtime->shutdown();
    }
  }
  pos_server_started().store(false);
  if (options.on_thread_end) options.on_thread_end();
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  // The /proc/self/exe link names the running executable; a failed read or a relative target gives
  // nothing.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return std::nullopt;
  return exe;
}

std::optional<fs::path> executable_dir() {
  const auto exe = executable_path();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path();
}

fs::path launcher_path(const fs::path& program) {
  fs::path launcher = program.parent_path() / BRASVEL_LAUNCHER_NAME;
  std::error_code ec;
  // A missing launcher, or an error while checking, falls back to the program itself.
  return fs::is_regular_file(launcher, ec) ? launcher : program;
}

DistCandidates dist_candidates(std::optional<fs::path> resource_dir) {
  DistCandidates candidates;
  candidates.resource_dir = std::move(resource_dir);
  candidates.executable_dir = executable_dir();
  std::error_code ec;
  if (fs::path cwd = fs::current_path(ec); !ec) candidates.current_dir = std::move(cwd);
  return candidates;
}

std::optional<fs::path> choose_dist_dir(const DistCandidates& candidates) {
  std::vector<fs::path> tried;
  if (candidates.resource_dir) {
    // With resource /r, executable folder /e and current folder /c the order is /r/dist, /r,
    // /e/dist, /c/dist.
    tried.push_back(*candidates.resource_dir / "dist");
    tried.push_back(*candidates.resource_dir);
  }
  if (candidates.executable_dir) tried.push_back(*candidates.executable_dir / "dist");
  if (candidates.current_dir) tried.push_back(*candidates.current_dir / "dist");
  for (auto& dir : tried) {
    if (holds_index_html(dir)) return dir;
  }
  return std::nullopt;
}

// Members are built in declaration order, io_ first, so the work guard can take its executor and
// keep io_ running while no task is pending.
HostRuntime::HostRuntime(std::size_t io_threads, std::size_t blocking_threads, std::size_t read_threads)
    : blocking_(std::make_shared<server::BlockingPool>(blocking_threads)),
      reads_(std::make_shared<server::BlockingPool>(read_threads)),
      work_(asio::make_work_guard(io_)),
      connections_(io_threads) {}

HostRuntime::~HostRuntime() { shutdown(); }

void HostRuntime::run(asio::awaitable<void> task) {
  // Runs when the task ends, normally or by an exception; either way it stops io_ so that run_io
  // returns.
  asio::co_spawn(io_, std::move(task), [this](std::exception_ptr error) {
    if (error) {
      std::string message = "POS host stopped unexpectedly: " + server::describe_task_exception(error);
      log_host_line(message);
      set_pos_server_status(std::string(phase::kServerError), std::move(message));
    }
    io_.stop();
  });
  http::run_io(io_);
}

void HostRuntime::shutdown() {
  // The guard goes first so io_ may run out of work; the destructor calls shutdown again.
  work_.reset();
  io_.stop();
  connections_.stop();
  if (blocking_) blocking_->join();
  if (reads_) reads_->join();
}

}  // namespace brasvel::app
