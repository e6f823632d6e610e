// The live-update WebSockets open at once per client address, with a cap for
// other devices than the host's own machine: a phone on the shop's network
// cannot hold every connection the host has.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brasvel::http {

class WebSocketTally {
 public:
  // One open socket of an address, counted until the slot is destroyed.
  class Slot {
   public:
    Slot(Slot&& other) noexcept = default;
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    friend class WebSocketTally;
    struct State;
    Slot(std::shared_ptr<State> state, std::string address) : state_(std::move(state)), address_(std::move(address)) {}
    std::shared_ptr<State> state_;
    std::string address_;
  };

  WebSocketTally();

  // A slot for one more socket of `address`; nothing when another device
  // than the host's own machine already has `limit` open.
  std::optional<Slot> claim(const std::string& address, std::size_t limit);

 private:
  std::shared_ptr<Slot::State> state_;
};

}  // namespace brasvel::http
