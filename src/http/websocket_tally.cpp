/*
 * Counts the open sockets of each address in a map that the tally and every slot it returns share,
 * with its mutex. The slots hold that state by shared pointer, so they may outlive the tally, and
 * destroying a slot gives its count back.
 */
#include "http/websocket_tally.h"

#include <utility>

#include "server/http_message.h"

namespace brasvel::http {

struct WebSocketTally::Slot::State {
  std::mutex mutex;
  std::unordered_map<std::string, std::size_t> open;
};

WebSocketTally::WebSocketTally() : state_(std::make_shared<Slot::State>()) {}

std::optional<WebSocketTally::Slot> WebSocketTally::claim(const std::string& address, std::size_t limit) {
  std::lock_guard lock(state_->mutex);
  auto& open = state_->open[address];
  if (open >= limit && !server::is_host_machine(address)) {
    // A refused first claim (limit 0) leaves the zero entry that operator[] has just made, so it
    // is erased and the map keeps only addresses with sockets open.
    if (open == 0) state_->open.erase(address);
    return std::nullopt;
  }
  ++open;
  return Slot(state_, address);
}

WebSocketTally::Slot::~Slot() {
  if (!state_) return;  // moved from
  std::lock_guard lock(state_->mutex);
  const auto found = state_->open.find(address_);
  if (found == state_->open.end()) return;
  if (--found->second == 0) state_->open.erase(found);
}

}  // namespace brasvel::http
