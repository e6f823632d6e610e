/*
 * Marks a client gone when it closes its connection during a reply. The first start makes the
 * presence and waits for the socket to be readable, and the handler peeks one byte to tell a close
 * from a next request. The destructor detaches the socket, so later handlers and starts no longer
 * touch it.
 */
#include "http/client_watch.h"

#include <sys/socket.h>

#include <cerrno>

namespace brasvel::http {

using tcp = boost::asio::ip::tcp;

// Touched only on the connection's own executor.
struct ClientWatch::State {
  tcp::socket* socket = nullptr;  // none once the watch ended
  std::shared_ptr<server::ClientPresence> presence;
  bool waiting = false;

  static std::shared_ptr<const server::ClientPresence> start(const std::shared_ptr<State>& state) {
    if (!state->presence) {
      state->presence = std::make_shared<server::ClientPresence>();
      if (state->socket != nullptr) wait(state);
    }
    return state->presence;
  }

  static void wait(const std::shared_ptr<State>& state) {
    state->waiting = true;
    state->socket->async_wait(tcp::socket::wait_read, [state](const boost::system::error_code& ec) {
      state->waiting = false;
      if (ec || state->socket == nullptr) return;
      char byte = 0;
      // The peek leaves the byte in place to be read later. A result of 0 is end of stream; a byte
      // ends the watch without a new wait.
      const auto peeked = ::recv(state->socket->native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peeked > 0) return;
      // No data yet is no close, so waiting starts again; any other error marks the client gone.
      if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        wait(state);
        return;
      }
      state->presence->mark_gone();
    });
  }
};

ClientWatch::ClientWatch(tcp::socket& socket) : state_(std::make_shared<State>()) { state_->socket = &socket; }

ClientWatch::~ClientWatch() {
  tcp::socket* socket = state_->socket;
  state_->socket = nullptr;
  if (state_->waiting && socket != nullptr) {
    boost::system::error_code ignored;
    socket->cancel(ignored);
  }
}

std::function<std::shared_ptr<const server::ClientPresence>()> ClientWatch::starter() const {
  return [state = state_] { return State::start(state); };
}

}  // namespace brasvel::http
