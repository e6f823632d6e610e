/*
 * Runs one life of the POS host as a coroutine and publishes each step's phase to the host status.
 * It opens the database on the blocking pool under a time limit, then builds the API state and
 * router. It then binds a listener and serves on it. Binding retries the preferred port while it
 * is busy, then walks the fallback range, and finally asks the system for a port. bind_listener
 * and classify_bind_error are the shared building blocks for all of these attempts.
 */
#include "app/pos_host.h"

// g++ 12 at -O2 mistakes Asio's coroutine frame allocator for a mismatched
// new/delete pair in this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <mutex>
#include <utility>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/host_database.h"
#include "app/routes.h"
#include "commands/print/kitchen_ticket.h"
#include "common/log.h"
#include "http/embedded_files.h"
#include "http/listener.h"
#include "server/api_state.h"
#include "server/live_updates.h"
#include "server/notify.h"
#include "server/read_turns.h"
#include "server/sessions.h"
#include "server/shared_reads.h"
#include "server/lockout_book.h"
#include "store/open.h"
#include "store/read_connections.h"
#include "telegram/notifier.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;
using server::BlockingPool;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string text(const fs::path& path) { return path.string(); }

// The outcome of the database opening task.
// Error: the opening task itself failed (it threw).
using OpenOutcome = std::variant<store::Connection, store::DbError, Error>;

// Shared between the waiting coroutine and the pool task. The mutex makes storing the outcome and
// setting abandoned a single decision, so only one side ends up keeping the outcome.
struct PendingOpen {
  std::mutex mutex;
  bool abandoned = false;  // the waiter gave up; a late outcome is dropped
  std::optional<OpenOutcome> outcome;
};

// Runs the opening on the blocking pool and waits for it at most `limit`.
// Nothing when the limit passed first; the opening then goes on and its late
// outcome is dropped (closing the connection it opened). Runs on a strand, so
// the timer is only ever touched there.
asio::awaitable<std::optional<OpenOutcome>> open_database_within(BlockingPool& pool, fs::path path,
                                                                 PosHostConfig::OpenFn open,
                                                                 std::chrono::milliseconds limit) {
  const auto executor = co_await asio::this_coro::executor;
  // Held by shared_ptr so the pool task can reach it through a weak_ptr. Once this coroutine has
  // finished, a late cancel finds no timer.
  auto timer = std::make_shared<asio::steady_timer>(executor);
  const auto now = asio::steady_timer::clock_type::now();
  // Clamps a limit that would overflow the clock. When now + limit would pass time_point::max(),
  // the timer is set to max instead and waits without end.
  if (limit > asio::steady_timer::clock_type::time_point::max() - now) {
    timer->expires_at(asio::steady_timer::clock_type::time_point::max());
  } else {
    timer->expires_at(now + limit);
  }

  auto pending = std::make_shared<PendingOpen>();
  // The path and the open function are moved into the task, so the opening itself runs on the
  // pool, off the strand.
  asio::post(pool.executor(), [pending, executor, weak_timer = std::weak_ptr(timer), path = std::move(path),
                               open = std::move(open)] {
    OpenOutcome outcome = [&]() -> OpenOutcome {
      try {
        auto opened = open(path);
        if (opened) return std::move(opened).value();
        return std::move(opened).error();
      } catch (...) {
        return Error{server::describe_task_exception(std::current_exception())};
      }
    }();
    // Takes the same lock the waiter takes after its timer fires. The outcome is therefore either
    // stored before the waiter looks or dropped after it has given up.
    std::unique_lock lock(pending->mutex);
    if (pending->abandoned) {
      lock.unlock();
      return;  // `outcome` goes out of scope: a late connection is closed unused
    }
    pending->outcome = std::move(outcome);
    lock.unlock();
    // Cancelling wakes the waiter early. The cancel is posted to the waiter's strand because the
    // timer is only touched there.
    asio::post(executor, [weak_timer] {
      if (auto timer = weak_timer.lock()) timer->cancel();
    });
  });

  error_code ignored;
  // Expiry and cancellation both resume here, so the error is ignored; only the stored outcome
  // decides the result.
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  std::lock_guard lock(pending->mutex);
  // No outcome means the limit passed first. Setting abandoned under the same lock tells the
  // still-running task to drop whatever it produces.
  if (!pending->outcome) {
    pending->abandoned = true;
    co_return std::nullopt;
  }
  co_return std::move(pending->outcome);
}

std::string port_busy_message(std::uint16_t port) {
  return "Port " + std::to_string(port) + " is busy; waiting for the previous POS host to close.";
}

std::string port_stayed_busy_message(std::uint16_t port) {
  return "Port " + std::to_string(port) + " stayed busy; trying another available POS port.";
}

std::string port_blocked_message(std::uint16_t port) {
  return "The system blocked port " + std::to_string(port) + "; trying another available POS port.";
}

}  // namespace

BindErrorKind classify_bind_error(const error_code& error) {
  namespace errc = boost::system::errc;
  // Compared against generic conditions, so the platform's own code for an address already in use
  // maps to InUse.
  if (error == errc::address_in_use) return BindErrorKind::InUse;
  if (error == errc::permission_denied || error == errc::operation_not_permitted) {
    return BindErrorKind::Refused;
  }
  return BindErrorKind::Other;
}

Result<tcp::acceptor, error_code> bind_listener(const asio::any_io_executor& executor, const tcp::endpoint& endpoint) {
  tcp::acceptor acceptor(executor);
  error_code ec;
  if (acceptor.open(endpoint.protocol(), ec); ec) return fail(ec);
  // reuse_address lets a port whose previous listener left connections in TIME_WAIT be bound again
  // at once.
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return fail(ec);
  if (acceptor.bind(endpoint, ec); ec) return fail(ec);
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return fail(ec);
  return acceptor;
}

asio::awaitable<Result<tcp::acceptor>> bind_fallback_port(asio::ip::address address, PosHostConfig config) {
  const auto executor = co_await asio::this_coro::executor;
  const std::string preferred = std::to_string(config.preferred_port);

  // The counter is 32 bits so a range ending at 65535 cannot wrap the loop. The default range
  // tries 7471 through 7569, which is 99 ports.
  for (std::uint32_t port = config.fallback_first; port <= config.fallback_last; ++port) {
    auto bound = bind_listener(executor, tcp::endpoint(address, static_cast<std::uint16_t>(port)));
    if (bound) {
      // The port is stored before the phase so the binding_port record carries the fallback port
      // in its addresses.
      set_pos_server_port(static_cast<std::uint16_t>(port));
      std::string message =
          "POS host using fallback port " + std::to_string(port) + " because " + preferred + " is unavailable.";
      log_host_line(message);
      set_pos_server_status(std::string(phase::kBindingPort), std::move(message));
      co_return std::move(bound).value();
    }
    const auto kind = classify_bind_error(bound.error());
    // Busy or refused ports are logged as unavailable and any other error as failed. In either
    // case the loop moves on to the next port.
    const char* what = kind == BindErrorKind::Other ? " failed: " : " unavailable: ";
    log_host_line("fallback port " + std::to_string(port) + what + bound.error().message());
  }

  // Port 0 lets the system pick any free port.
  auto bound = bind_listener(executor, tcp::endpoint(address, 0));
  if (!bound) {
    std::string message = "The system blocked POS host ports. Release port " + preferred +
                          " or run as administrator: " + bound.error().message();
    log_host_line(message);
    set_pos_server_status(std::string(phase::kServerError), message);
    co_return fail(Error{std::move(message)});
  }
  error_code ec;
  const auto endpoint = bound->local_endpoint(ec);
  // If the bound port cannot be read, the preferred port is stored instead.
  const std::uint16_t port = ec ? config.preferred_port : endpoint.port();
  set_pos_server_port(port);
  std::string message =
      "POS host using dynamic fallback port " + std::to_string(port) + " because " + preferred + " is unavailable.";
  log_host_line(message);
  set_pos_server_status(std::string(phase::kBindingPort), std::move(message));
  co_return std::move(bound).value();
}

asio::awaitable<void> run_pos_host(std::optional<fs::path> app_data_dir, std::shared_ptr<const fs::path> dist_dir,
                                   std::shared_ptr<BlockingPool> blocking, std::shared_ptr<BlockingPool> reads,
                                   PosHostConfig config) {
  const auto executor = co_await asio::this_coro::executor;

  // Database.
  fs::path index_html = dist_dir ? *dist_dir / "index.html" : fs::path();
  const fs::path db_path = store::pos_database_path(std::move(app_data_dir));
  // The program's end waits for this opening; once it has begun, nothing is
  // opened.
  std::optional<HostDatabaseOpening> opening(std::in_place, db_path);
  // Not admitted means the host ends here, before anything is opened or any phase is published.
  if (!opening->admitted()) co_return;
  set_pos_server_status(std::string(phase::kOpeningDatabase), "Opening POS database at " + text(db_path));

  PosHostConfig::OpenFn open = config.open_database;
  if (!open) open = [](const fs::path& path) { return store::open_pos_database(path); };
  // The waiting runs on a new strand of this executor, so the timer and the cancel posted from the
  // pool are handled one at a time.
  auto outcome = co_await asio::co_spawn(asio::make_strand(executor),
                                         open_database_within(*blocking, db_path, std::move(open),
                                                              config.database_limit),
                                         asio::use_awaitable);

  std::optional<store::Connection> connection;
  std::string failure;
  if (!outcome) {
    failure = "Database startup timed out at " + text(db_path) + ". Close other POS windows and try again.";
  } else if (auto* opened = std::get_if<store::Connection>(&*outcome)) {
    connection = std::move(*opened);
  } else if (auto* db_error = std::get_if<store::DbError>(&*outcome)) {
    failure = "Database error at " + text(db_path) + ": " + db_error->message;
  } else {
    failure = "Database startup task failed: " + std::get<Error>(*outcome).message;
  }
  // The connection, if any, has already been moved out, and the outcome is released before the
  // next steps.
  outcome.reset();
  if (!connection) {
    log_host_line("DB init failed, orders API unavailable: " + failure);
    set_pos_server_status(std::string(phase::kDbError), std::move(failure));
    co_return;
  }

  // Shared state and routes.
  set_pos_server_status(std::string(phase::kBuildingRoutes), "Preparing POS API routes.");
  server::ApiState state{
      store::DbHandle(std::move(*connection)),
      std::make_shared<server::LiveUpdates>(),
      std::make_shared<server::SessionMap>(),
      dist_dir,
      std::make_shared<server::FailedLogins>(),
      std::make_shared<server::Notify>(),
      blocking,
  };
  // Long reads run on connections of their own when the file is in WAL mode;
  // otherwise through the writer.
  state.reads = store::ReadConnections::beside(state.db, db_path);
  // One turn per read-pool thread, created only when a read pool was given.
  if (reads) state.read_turns = std::make_shared<server::ReadTurns>(reads->threads());
  state.shared_reads = std::make_shared<server::SharedReads>();
  state.read_pool = std::move(reads);
  // Checkpointed and closed when the program ends.
  const HostDatabaseHold database_hold(state.db, db_path, state.reads);
  opening.reset();
  state.notifier = telegram::make_telegram_notifier(executor, state.db);
  state.kitchen_printer = print::make_kitchen_printer();
  // Without a folder the built-in front end is served; either way its page
  // policy goes with every HTML answer.
  const http::EmbeddedSet* front_end = config.front_end;
  if (!dist_dir && front_end != nullptr) {
    state.built_in_file = http::built_in_file_reader(*front_end);
  }
  connection.reset();
  auto service = build_pos_router(std::move(state), dist_dir, std::move(index_html), front_end);

  // Port.
  const std::uint16_t preferred = config.preferred_port;
  set_pos_server_status(std::string(phase::kBindingPort), "Starting POS host on port " + std::to_string(preferred) + ".");

  error_code address_error;
  // An unparsable bind_address ends the host with server_error before any bind is tried.
  const auto address = asio::ip::make_address(config.bind_address, address_error);
  if (address_error) {
    std::string message = "Could not start POS host on port " + std::to_string(preferred) + ": " +
                          address_error.message();
    log_host_line(message);
    set_pos_server_status(std::string(phase::kServerError), std::move(message));
    co_return;
  }

  std::optional<tcp::acceptor> listener;
  bool use_fallback = false;
  std::uint32_t attempts = 0;
  // The preferred port is given up for a port the system chooses.
  const auto fall_back = [&](std::string_view phase, std::string message, const error_code& error) {
    log_host_line(message + ": " + error.message());
    set_pos_server_status(std::string(phase), std::move(message));
    use_fallback = true;
  };
  while (!listener && !use_fallback) {
    auto bound = bind_listener(executor, tcp::endpoint(address, preferred));
    if (bound) {
      set_pos_server_port(preferred);
      listener.emplace(std::move(bound).value());
      break;
    }
    const error_code error = bound.error();
    switch (classify_bind_error(error)) {
      case BindErrorKind::InUse: {
        ++attempts;
        // attempts counts busy answers. With the defaults, the 21st busy answer falls back instead
        // of pausing, so there are at most 20 pauses of 750 ms, about 15 s in all.
        if (attempts < config.preferred_port_binds) {
          std::string message = port_busy_message(preferred);
          log_host_line(message + " attempt " + std::to_string(attempts) + ": " + error.message());
          set_pos_server_status(std::string(phase::kPortInUse), std::move(message));
          // A new timer for each pause; the bind is retried once it expires.
          asio::steady_timer pause(executor, config.busy_pause);
          error_code ignored;
          co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        } else {
          fall_back(phase::kPortInUse, port_stayed_busy_message(preferred), error);
        }
        break;
      }
      // A refused bind skips the retries and goes straight to the fallback ports.
      case BindErrorKind::Refused: fall_back(phase::kPortBlocked, port_blocked_message(preferred), error); break;
      // Any other error ends the host without trying other ports.
      case BindErrorKind::Other: {
        std::string message =
            "Could not start POS host on port " + std::to_string(preferred) + ": " + error.message();
        log_host_line(message);
        set_pos_server_status(std::string(phase::kServerError), std::move(message));
        co_return;
      }
    }
  }
  if (!listener) {
    // bind_fallback_port publishes server_error itself when it fails, so nothing more is published
    // here.
    auto fallback = co_await bind_fallback_port(address, config);
    if (!fallback) co_return;
    listener.emplace(std::move(fallback).value());
  }

  // Serving.
  error_code ec;
  const auto endpoint = listener->local_endpoint(ec);
  const std::uint16_t port = ec ? preferred : endpoint.port();
  log_host_line("PWA server listening on http://" + config.bind_address + ":" + std::to_string(port));
  set_pos_server_status(std::string(phase::kListening));

  // Suspends for as long as the host serves.
  auto served = co_await http::serve(*listener, std::move(service), config.connection_executors);
  // Serving should never end. When it does, the phase must not stay
  // "listening": a later start request could not start the host again.
  std::string message = "POS host stopped unexpectedly: " +
                        (served ? std::string("the listener was closed.") : served.error().message);
  log_host_line(message);
  set_pos_server_status(std::string(phase::kServerError), std::move(message));
}

}  // namespace brasvel::app
