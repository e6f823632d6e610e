// The accept loop: serves the connections accepted on a listener with one
// request service.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/result.h"

namespace brasvel::http {

namespace asio = boost::asio;

class RequestService;

// Where an accepted connection is served: an executor per connection.
using ConnectionExecutors = std::function<asio::any_io_executor()>;

// Accepts connections on `acceptor` and serves each on its own task until
// accepting fails for good (the error is returned) or the acceptor is closed
// (success). Passing accept errors are logged, and accepting resumes after a
// short pause. Each connection is served on the executor
// `connection_executors` gives, by default a strand of the acceptor's.
asio::awaitable<Result<void>> serve(asio::ip::tcp::acceptor& acceptor, std::shared_ptr<RequestService> service,
                                    ConnectionExecutors connection_executors = {});

}  // namespace brasvel::http
