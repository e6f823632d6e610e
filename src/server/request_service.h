// The host's request service (routes, front-end files and response layers)
// and the loop that serves connections accepted on a listener.
#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/result.h"
#include "server/api_state.h"

namespace brasvel::server {

namespace asio = boost::asio;

class RequestService;

// Builds the service of one host run: every route of pos_routes(), the
// front-end file fallback (answering unknown paths with `index_html` and
// 404), the cross-origin layer and the no-store layer for HTML.
std::shared_ptr<RequestService> build_pos_router(ApiState state, std::shared_ptr<const std::filesystem::path> dist_dir,
                                                 std::filesystem::path index_html);

// Accepts connections on `acceptor` and serves each on its own task until
// accepting fails for good (the error is returned) or the acceptor is closed
// (success). Passing accept errors are logged, and accepting resumes after a
// short pause.
asio::awaitable<Result<void>> serve(asio::ip::tcp::acceptor& acceptor, std::shared_ptr<RequestService> service);

}  // namespace brasvel::server
