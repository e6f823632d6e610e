// The live-update channel: JSON texts sent to every connected screen.
//
// A bounded ring of the last 256 messages (and at most kMaxBytes of them)
// with sequence numbers. Each message is kept once, shared and immutable,
// however many receivers take it. Each receiver keeps its own position; one
// whose next message has left the ring is told it lagged. Sending never
// waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brasvel::server {

class LiveUpdates {
 public:
  static constexpr std::size_t kCapacity = 256;
  // The ring's text bytes at most; older messages leave to make room (the
  // newest one always stays).
  static constexpr std::size_t kMaxBytes = 32 * 1024 * 1024;

  class Receiver;

  LiveUpdates();
  // Receivers that still exist report the channel closed once they have
  // taken what is left.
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

// One subscriber's position in the channel. Used from one task at a time.
class LiveUpdates::Receiver {
 public:
  enum class Status {
    Message,  // `text` holds the next message
    Empty,    // nothing new yet
    Lagged,   // `missed` messages were overwritten before they were taken
    Closed,   // the channel is gone and everything was taken
  };
  struct Next {
    Status status = Status::Empty;
    std::shared_ptr<const std::string> message;  // set with Status::Message
    std::uint64_t missed = 0;

    const std::string& text() const;
  };

  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Takes the next message without waiting. After Lagged the receiver goes
  // on from the oldest message still held.
  Next try_receive();

  // `wake` is called after every send this receiver can see and when the
  // channel closes, on the sending thread with no lock held; it must not
  // block (post to the waiting task's executor).
  void set_waker(std::function<void()> wake);

 private:
  friend class LiveUpdates;
  Receiver(std::shared_ptr<State> state, std::uint64_t cursor);

  std::shared_ptr<State> state_;
  std::uint64_t cursor_;  // sequence number of the next message to take
};

// {"domains":[...],"revision":n,"type":"state_changed"}
std::string state_changed_message(std::int64_t revision, const std::vector<std::string>& domains);

void broadcast_state_changed(LiveUpdates& channel, std::int64_t revision, std::vector<std::string> domains);

}  // namespace brasvel::server
