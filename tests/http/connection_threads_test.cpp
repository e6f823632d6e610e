// Connections served as the host serves them: each on one of the threads, in
// turn, and kept on that thread while its database work is done elsewhere.
#include "http/connection_threads.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio/post.hpp>

#include "server/db_task.h"
#include "support/test_host.h"

namespace brasvel::http {

using server::ApiState;
using server::Request;
using server::Response;

namespace {

std::thread::id thread_of(const asio::any_io_executor& executor) {
  std::promise<std::thread::id> id;
  asio::post(executor, [&] { id.set_value(std::this_thread::get_id()); });
  return id.get_future().get();
}

TEST(ConnectionThreads, ConnectionsGoToTheThreadsInTurn) {
  ConnectionThreads threads(3);
  std::vector<std::thread::id> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(thread_of(threads.next()));
  EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ids[i], ids[i + 3]);
  EXPECT_EQ(ids[0] == std::this_thread::get_id(), false);
}

std::string id_text(std::thread::id id) {
  std::ostringstream out;
  out << id;
  return out.str();
}

// Set by the test: told when a request is about to give its database work.
std::promise<void>* entering = nullptr;

// The thread before and after database work, which runs on the connection's
// own thread when the database is free and on the database's thread when
// it waits its turn.
asio::awaitable<Response> threads_around_database_work(const ApiState& state, Request&) {
  const auto before = std::this_thread::get_id();
  if (entering != nullptr) entering->set_value();
  auto work = [](sqlite3*) { return 1; };
  auto done = co_await server::run_db(state, std::move(work));
  const auto after = std::this_thread::get_id();
  co_return Response::text(done ? 200 : 500, id_text(before) + " " + id_text(after));
}

TEST(ConnectionThreads, AConnectionStaysOnItsThreadAcrossDatabaseWork) {
  testing::TestHostOptions options;
  options.connection_threads = 2;
  options.extra_routes.push_back(Route{"GET", "/test/threads", BodyKind::None, threads_around_database_work});
  testing::TestHost host(std::move(options));

  testing::HttpConnection connection(host.port());
  const auto idle = connection.request(testing::HttpCall{"GET", "/test/threads", {}, {}});
  ASSERT_EQ(idle.status, 200);
  const std::string thread = idle.body.substr(0, idle.body.find(' '));
  EXPECT_EQ(idle.body, thread + " " + thread);

  // With the connection lent out, the work waits its turn on the database's
  // thread, and the request still ends on its own thread.
  std::promise<void> entered;
  std::future<testing::HttpReply> reply;
  {
    auto lock = host.state().db.lock();
    entering = &entered;
    reply = std::async(std::launch::async,
                       [&] { return connection.request(testing::HttpCall{"GET", "/test/threads", {}, {}}); });
    entered.get_future().wait();
  }
  const auto waited = reply.get();
  entering = nullptr;
  ASSERT_EQ(waited.status, 200);
  EXPECT_EQ(waited.body, thread + " " + thread);
}

}  // namespace
}  // namespace brasvel::http
