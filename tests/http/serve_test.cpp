/*
 * Runs serve on a loopback acceptor bound to a free port, with a state made of an empty database
 * handle, new live-update and session objects, and null remaining members. A task posted before
 * the loop runs closes the acceptor, and serve must then finish with an ok Result, not an error.
 * The loop must end on its own for ioc.run() to return.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>

#include "http/listener.h"
#include "http/request_service.h"
#include "server/live_updates.h"
#include "server/sessions.h"

namespace brasvel::http {

using server::ApiState;
using server::LiveUpdates;
using server::SessionMap;

namespace {

TEST(Serve, EndsWithSuccessWhenTheAcceptorIsClosed) {
  asio::io_context ioc;
  ApiState state{store::DbHandle(store::Connection()),
                 std::make_shared<LiveUpdates>(),
                 std::make_shared<SessionMap>(),
                 nullptr,
                 nullptr,
                 nullptr,
                 nullptr};
  auto service = make_request_service(state, {}, nullptr, "index.html");
  asio::ip::tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  std::optional<Result<void>> outcome;
  asio::co_spawn(ioc, serve(acceptor, service), [&](std::exception_ptr, Result<void> result) { outcome = result; });
  asio::post(ioc, [&] { acceptor.close(); });
  ioc.run();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok());
}

}  // namespace
}  // namespace brasvel::http
