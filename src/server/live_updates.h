// The live-update channel: JSON texts sent to every connected screen.
//
// A bounded ring of the last 256 messages with sequence numbers. Each
// receiver keeps its own position; one that falls more than 256 messages
// behind is told it lagged. Sending never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brasvel::server {

class LiveUpdates {
 public:
  static constexpr std::size_t kCapacity = 256;

  class Receiver;

  LiveUpdates();
  ~LiveUpdates();
  LiveUpdates(const LiveUpdates&) = delete;
  LiveUpdates& operator=(const LiveUpdates&) = delete;

  // Sends to every receiver that exists now. False when there is none (the
  // message is then lost); callers ignore the result.
  bool send(std::string text);

  // A new receiver; it sees only messages sent after this call.
  std::shared_ptr<Receiver> subscribe();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// {"domains":[...],"revision":n,"type":"state_changed"}
std::string state_changed_message(std::int64_t revision, const std::vector<std::string>& domains);

void broadcast_state_changed(LiveUpdates& channel, std::int64_t revision, std::vector<std::string> domains);

}  // namespace brasvel::server
