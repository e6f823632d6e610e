// One HTTP/1.1 connection: requests are read, answered by the request
// service and written back in turn (keep-alive) until the client leaves, a
// time-out passes or the connection is upgraded to the live-update WebSocket.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace brasvel::http {

class RequestService;

boost::asio::awaitable<void> run_http_session(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<RequestService> service);

}  // namespace brasvel::http
