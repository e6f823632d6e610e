/*
 * Keeps three process-wide values, each behind its own mutex: the port last bound, the current
 * status record with its optional observer, and the host folders. A status change reads the port
 * under the port lock while the status lock is held. So calling set_pos_server_port before setting
 * a phase puts the new port into both addresses of that phase's record. Readers get copies
 * returned by value, not references into the shared values.
 */
#include "app/host_status.h"

#include <mutex>
#include <utility>

#include "common/json_write.h"
#include "platform/lan_address.h"

namespace brasvel::app {
namespace {

// The values are created on first use and never destroyed, so the detached
// host thread may still use them while the process exits.
struct PortValue {
  std::mutex mutex;
  std::uint16_t port = kPreferredPosPort;
};

PortValue& port_value() {
  static auto* value = new PortValue;
  return *value;
}

struct StatusValue {
  std::mutex mutex;
  PosServerStatus record;
  std::function<void(const PosServerStatus&)> observer;
};

StatusValue& status_value() {
  static auto* value = [] {
    auto* created = new StatusValue;
    // Built inside the initializer so the first reader sees "starting" rather than an empty phase.
    // build_pos_server_status takes the port lock here, which keeps the status-then-port lock
    // order.
    created->record = build_pos_server_status(std::string(phase::kStarting), std::nullopt);
    return created;
  }();
  return *value;
}

struct PathsValue {
  std::mutex mutex;
  std::optional<PosHostPaths> paths;
};

PathsValue& paths_value() {
  static auto* value = new PathsValue;
  return *value;
}

}  // namespace

PosServerStatus build_pos_server_status(std::string phase, std::optional<std::string> message) {
  // Zero only until the locked read below. The block releases the port lock before the LAN lookup
  // runs.
  std::uint16_t port = 0;
  {
    auto& value = port_value();
    std::lock_guard lock(value.mutex);
    port = value.port;
  }
  PosServerStatus record;
  record.status = std::move(phase);
  record.port = port;
  record.message = std::move(message);
  const std::string port_text = std::to_string(port);
  record.local_url = "http://127.0.0.1:" + port_text;
  // The LAN address is looked up again on every build, so a record's lan_url reflects the network
  // at the moment its phase was set.
  record.lan_url = "http://" + platform::lan_ipv4_or_loopback() + ":" + port_text;
  return record;
}

void set_pos_server_status(std::string phase, std::optional<std::string> message) {
  auto& value = status_value();
  std::lock_guard lock(value.mutex);
  value.record = build_pos_server_status(std::move(phase), std::move(message));
  // The observer runs while the status lock is still held, so it receives the records in the order
  // they were stored.
  if (value.observer) value.observer(value.record);
}

void set_pos_server_port(std::uint16_t port) {
  auto& value = port_value();
  std::lock_guard lock(value.mutex);
  value.port = port;
}

PosServerStatus get_pos_server_status() {
  auto& value = status_value();
  std::lock_guard lock(value.mutex);
  return value.record;
}

std::string pos_server_status_reply(const PosServerStatus& status) {
  std::string out = "{\"status\":";
  append_json_string(out, status.status);
  out += ",\"port\":";
  out += std::to_string(status.port);
  out += ",\"message\":";
  if (status.message) {
    append_json_string(out, *status.message);
  } else {
    out += "null";
  }
  out += ",\"local_url\":";
  append_json_string(out, status.local_url);
  out += ",\"lan_url\":";
  append_json_string(out, status.lan_url);
  out += '}';
  return out;
}

void replace_pos_server_paths(PosHostPaths paths) {
  auto& value = paths_value();
  std::lock_guard lock(value.mutex);
  value.paths = std::move(paths);
}

std::optional<PosHostPaths> pos_server_paths() {
  auto& value = paths_value();
  std::lock_guard lock(value.mutex);
  return value.paths;
}

std::atomic<bool>& pos_server_started() {
  static auto* flag = new std::atomic<bool>(false);
  return *flag;
}

void observe_pos_server_status(std::function<void(const PosServerStatus&)> observer) {
  auto& value = status_value();
  std::lock_guard lock(value.mutex);
  value.observer = std::move(observer);
}

}  // namespace brasvel::app
