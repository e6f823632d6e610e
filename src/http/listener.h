// The accept loop: serves the connections accepted on a listener with one
// request service.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/result.h"

namespace brasvel::http {

namespace asio = boost::asio;

class RequestService;

// Accepts connections on `acceptor` and serves each on its own task until
// accepting fails for good (the error is returned) or the acceptor is closed
// (success). Passing accept errors are logged, and accepting resumes after a
// short pause.
asio::awaitable<Result<void>> serve(asio::ip::tcp::acceptor& acceptor, std::shared_ptr<RequestService> service);

}  // namespace brasvel::http
