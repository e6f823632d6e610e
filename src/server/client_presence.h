// Whether the client of a request still waits for its reply. The transport
// watches the connection once a handler asks (Request::watch_client) and
// marks the client gone when it closes the connection: nobody will read the
// reply then, and long work done only for it can stop.
#pragma once

#include <atomic>
#include <memory>

namespace brasvel::server {

class ClientPresence {
 public:
  bool gone() const { return gone_.load(std::memory_order_acquire); }
  void mark_gone() { gone_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> gone_{false};
};

// Whether `presence` still waits; a request without one (made without a
// connection the transport can watch) always does.
inline bool still_waits(const std::shared_ptr<const ClientPresence>& presence) {
  return !presence || !presence->gone();
}

}  // namespace brasvel::server
