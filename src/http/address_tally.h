// What is open at once per client address (connections, live-update
// WebSockets), with a cap for other devices than the host's own machine: a
// phone on the shop's network cannot hold everything the host has.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brasvel::http {

class AddressTally {
 public:
  // One open connection or socket of an address, counted until the slot is
  // destroyed.
  class Slot {
   public:
    Slot(Slot&& other) noexcept = default;
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    friend class AddressTally;
    struct State;
    Slot(std::shared_ptr<State> state, std::string address) : state_(std::move(state)), address_(std::move(address)) {}
    std::shared_ptr<State> state_;
    std::string address_;
  };

  AddressTally();

  // A slot for one more of `address`, counted as its device (an IPv4-mapped
  // IPv6 address as its IPv4 form: server::device_address); nothing when
  // another device than the host's own machine already has `limit` open.
  std::optional<Slot> claim(const std::string& address, std::size_t limit);

 private:
  std::shared_ptr<Slot::State> state_;
};

}  // namespace brasvel::http
