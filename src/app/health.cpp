/*
 * Answers the two open routes: the health route reads the store's revision through a database task
 * on the host's pool and replies with it and the current UTC time, while the local-ip route
 * replies with the LAN address at once.
 */
#include "app/health.h"

#include <utility>

#include "common/time.h"
#include "platform/lan_address.h"
#include "server/db_task.h"
#include "store/revision.h"

namespace brasvel::app {

using server::ApiState;
using server::Request;
using server::Response;
using server::run_db;

boost::asio::awaitable<Response> health_handler(const ApiState& state, Request&) {
  auto task = [](sqlite3* db) { return store::read_revision(db); };
  auto fetched = co_await run_db(state, std::move(task));
  // A failed task or an unreadable revision both give 0, so the route still answers 200.
  const std::int64_t revision = fetched ? *fetched : 0;
  co_return Response::json(200, Json{{"ok", true}, {"revision", revision}, {"server_time", now_rfc3339_utc()}});
}

boost::asio::awaitable<Response> local_ip_handler(const ApiState&, Request&) {
  co_return Response::json(200, Json{{"ip", platform::lan_ipv4_or_loopback()}});
}

}  // namespace brasvel::app
