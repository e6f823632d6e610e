// The POS host's status as the desktop side sees it: the status record with
// its two addresses, the port the host last bound, the folders the host
// starts from and the flag that keeps a second host thread from starting.
// These values are process-wide and live until the process ends.
//
// Lock order: the status lock before the port lock; no code takes them the
// other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brasvel::app {

// The phase words.
namespace phase {
inline constexpr std::string_view kStarting = "starting";
inline constexpr std::string_view kOpeningDatabase = "opening_database";
inline constexpr std::string_view kBuildingRoutes = "building_routes";
inline constexpr std::string_view kBindingPort = "binding_port";
inline constexpr std::string_view kListening = "listening";
inline constexpr std::string_view kDbError = "db_error";
inline constexpr std::string_view kPortInUse = "port_in_use";
inline constexpr std::string_view kPortBlocked = "port_blocked";
inline constexpr std::string_view kServerError = "server_error";
}  // namespace phase

inline constexpr std::uint16_t kPreferredPosPort = 7470;

struct PosServerStatus {
  std::string status;
  std::uint16_t port = kPreferredPosPort;
  std::optional<std::string> message;
  std::string local_url;  // http://127.0.0.1:{port}
  std::string lan_url;    // http://{LAN address or 127.0.0.1}:{port}
};

// The folders the host is started with.
struct PosHostPaths {
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> app_data_dir;
};

// A new record for `phase` with the current port and a fresh LAN lookup.
PosServerStatus build_pos_server_status(std::string phase, std::optional<std::string> message);

// Replaces the status record with a new one built under the status lock.
void set_pos_server_status(std::string phase, std::optional<std::string> message = std::nullopt);

// Stores the port of the listener just bound.
void set_pos_server_port(std::uint16_t port);

// A copy of the stored record (not rebuilt: its addresses are those of the
// last phase change). The first use builds "starting" with no message.
PosServerStatus get_pos_server_status();

// The record as the JSON object of the desktop commands: the keys status,
// port, message (null when absent), local_url, lan_url, in this order.
std::string pos_server_status_reply(const PosServerStatus& status);

// The stored host paths (none until the start-up stores them).
void replace_pos_server_paths(PosHostPaths paths);
std::optional<PosHostPaths> pos_server_paths();

// Set while a host thread exists; cleared by the host thread when it ends.
std::atomic<bool>& pos_server_started();

// Calls `observer` with every new record, in order, while the status lock is
// held (so it must not call back into this module). An empty function
// removes it. The one window on the sequence of phases (the tests').
void observe_pos_server_status(std::function<void(const PosServerStatus&)> observer);

}  // namespace brasvel::app
