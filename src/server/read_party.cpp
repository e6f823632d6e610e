#include "server/read_party.h"

#include <algorithm>
#include <utility>

namespace brasvel::server {

ReadParty::ReadParty(std::string device, std::shared_ptr<const ClientPresence> presence) {
  askers_.push_back(Asker{std::move(device), std::move(presence)});
}

bool ReadParty::join(std::string device, std::shared_ptr<const ClientPresence> presence) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // A request whose client has gone no longer counts: the list holds those
  // that may still wait, and a new one.
  std::erase_if(askers_, [](const Asker& asker) { return !still_waits(asker.presence); });
  askers_.push_back(Asker{std::move(device), std::move(presence)});
  return true;
}

bool ReadParty::wanted_locked() const {
  return std::any_of(askers_.begin(), askers_.end(), [](const Asker& asker) { return still_waits(asker.presence); });
}

bool ReadParty::wanted() const {
  std::lock_guard lock(mutex_);
  return wanted_locked();
}

bool ReadParty::give_up_if_unwanted() {
  std::lock_guard lock(mutex_);
  if (closed_) return true;
  if (wanted_locked()) return false;
  closed_ = true;
  return true;
}

std::vector<std::string> ReadParty::devices() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> devices;
  const auto add = [&](const Asker& asker) {
    if (std::find(devices.begin(), devices.end(), asker.device) == devices.end()) devices.push_back(asker.device);
  };
  for (const auto& asker : askers_) {
    if (still_waits(asker.presence)) add(asker);
  }
  // None waits any more: the read still stands in line for its first one.
  if (devices.empty() && !askers_.empty()) add(askers_.front());
  return devices;
}

std::string read_device(const Request& request) { return device_address(request.peer.ip); }

std::shared_ptr<ReadParty> read_party_of(Request& request) {
  return std::make_shared<ReadParty>(read_device(request), request.watch_client ? request.watch_client() : nullptr);
}

}  // namespace brasvel::server
