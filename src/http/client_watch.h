// The connection watched while its request is answered, for handlers that
// ask (server::Request::watch_client): a client that closes the connection
// (its end of stream, or a reset) is marked gone. Bytes of a next request
// end the watch, as that client still waits. Watching starts only when the
// handler asks, so other requests cost nothing.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "server/client_presence.h"

namespace brasvel::http {

class ClientWatch {
 public:
  explicit ClientWatch(boost::asio::ip::tcp::socket& socket);
  // Ends the watch: the reply is made.
  ~ClientWatch();
  ClientWatch(const ClientWatch&) = delete;
  ClientWatch& operator=(const ClientWatch&) = delete;

  // What the request's watch_client is set to; it may outlive the watch,
  // which then no longer watches.
  std::function<std::shared_ptr<const server::ClientPresence>()> starter() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace brasvel::http
