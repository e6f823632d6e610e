/*
 * Counts what each device has open: claim adds one under the mutex and the Slot's destructor takes
 * it off. The map is shared with every Slot, so a slot may outlive the tally.
 */
#include "http/address_tally.h"

#include <utility>

#include "server/http_message.h"

namespace brasvel::http {

struct AddressTally::Slot::State {
  std::mutex mutex;
  std::unordered_map<std::string, std::size_t> open;
};

AddressTally::AddressTally() : state_(std::make_shared<Slot::State>()) {}

std::optional<AddressTally::Slot> AddressTally::claim(const std::string& address, std::size_t limit) {
  // "::ffff:a.b.c.d" and "a.b.c.d" are one device, with one count.
  std::string device = server::device_address(address);
  std::lock_guard lock(state_->mutex);
  auto& open = state_->open[device];
  if (open >= limit && !server::is_host_machine(device)) {
    // operator[] has just made a zero entry (a limit of 0), so a refused device leaves nothing
    // behind.
    if (open == 0) state_->open.erase(device);
    return std::nullopt;
  }
  ++open;
  return Slot(state_, std::move(device));
}

AddressTally::Slot::~Slot() {
  if (!state_) return;  // moved from
  std::lock_guard lock(state_->mutex);
  const auto found = state_->open.find(address_);
  if (found == state_->open.end()) return;
  if (--found->second == 0) state_->open.erase(found);
}

}  // namespace brasvel::http
