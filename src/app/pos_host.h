// The POS host: opens the database, builds the shared state and the request
// service, binds a port (the preferred port with retries, then a fallback
// range, then a port the system chooses) and serves until it cannot.
// Every step publishes its phase in the host status.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "app/host_status.h"
#include "common/result.h"
#include "http/embedded_assets.h"
#include "http/listener.h"
#include "server/blocking.h"
#include "store/database.h"

namespace brasvel::app {

namespace asio = boost::asio;

// The host's ports, pauses and limits. The defaults are the production
// values; tests shorten them and move the ports.
struct PosHostConfig {
  using OpenFn = std::function<store::DbResult<store::Connection>(const std::filesystem::path&)>;

  std::string bind_address = "0.0.0.0";
  std::uint16_t preferred_port = kPreferredPosPort;
  // Binds of the preferred port while it is busy (the first and the retries),
  // with a pause after each busy answer but the last.
  std::uint32_t preferred_port_binds = 21;
  std::chrono::milliseconds busy_pause{750};
  // The fallback range, both ends included.
  std::uint16_t fallback_first = 7471;
  std::uint16_t fallback_last = 7569;
  std::chrono::milliseconds database_limit{20000};
  // Opens the database; empty means store::open_pos_database.
  OpenFn open_database;
  // The front end built into the program: served when there is no front-end
  // folder (none: nothing is served then), and its page policy goes with the
  // folder's HTML.
  const http::EmbeddedSet* front_end = nullptr;
  // Where each connection is served; empty means a strand of the host's own
  // executor.
  http::ConnectionExecutors connection_executors;
};

// One life of the host. Completes when the database cannot be opened, no port
// can be bound or serving ends; while it serves it does not complete.
// Blocking work (the opening of the database among it) runs on `blocking`,
// long reads on `reads`. Without `dist_dir` the page comes from
// config.front_end.
asio::awaitable<void> run_pos_host(std::optional<std::filesystem::path> app_data_dir,
                                   std::shared_ptr<const std::filesystem::path> dist_dir,
                                   std::shared_ptr<server::BlockingPool> blocking,
                                   std::shared_ptr<server::BlockingPool> reads, PosHostConfig config = {});

// Binds a listener on the fallback range of `config`, then on a port the
// system chooses. On success the port is stored and the phase is
// "binding_port"; on failure the phase is "server_error".
asio::awaitable<Result<asio::ip::tcp::acceptor>> bind_fallback_port(asio::ip::address address, PosHostConfig config);

// How a failed bind is handled.
enum class BindErrorKind { InUse, Refused, Other };
BindErrorKind classify_bind_error(const boost::system::error_code& error);

// Opens, binds (with SO_REUSEADDR) and listens.
Result<asio::ip::tcp::acceptor, boost::system::error_code> bind_listener(const asio::any_io_executor& executor,
                                                                         const asio::ip::tcp::endpoint& endpoint);

}  // namespace brasvel::app
