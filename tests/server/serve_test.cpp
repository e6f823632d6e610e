/*
 * Starts serve on a loopback acceptor bound to port 0, so the system picks a free port, then
 * closes that acceptor from a posted handler and expects the coroutine to finish with a successful
 * result.
 */
#include "server/request_service.h"

#include <gtest/gtest.h>

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "server/live_updates.h"

namespace brasvel::server {
namespace {

TEST(Serve, EndsWithSuccessWhenTheAcceptorIsClosed) {
  asio::io_context ioc;
  ApiState state{store::DbHandle(store::Connection()), std::make_shared<LiveUpdates>(),
                 std::make_shared<SessionMap>(),        nullptr,
                 std::make_shared<FailedLogins>(),       nullptr,
                 nullptr};
  auto service = build_pos_router(state, nullptr, "index.html");
  asio::ip::tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  std::optional<Result<void>> outcome;
  // The exception pointer is ignored here; only the result the coroutine hands back is checked.
  asio::co_spawn(ioc, serve(acceptor, service), [&](std::exception_ptr, Result<void> result) { outcome = result; });
  asio::post(ioc, [&] { acceptor.close(); });
  ioc.run();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok());
}

}  // namespace
}  // namespace brasvel::server
