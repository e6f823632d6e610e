#include "backoffice/snapshot_routes.h"

#include <utility>

#include "server/snapshot_cache.h"
#include "store/redaction.h"
#include "store/snapshots.h"

namespace brasvel::backoffice {

namespace {

// The kept snapshot of `kind` (built with `load` and `to_json` when the store
// changed), or the reply of its failure.
template <class Load, class ToJson>
boost::asio::awaitable<Response> snapshot_reply(const ApiState& state, server::Snapshot kind, Load load,
                                                ToJson to_json) {
  auto write = [to_json = std::move(to_json)](auto snapshot) { return write_json(to_json(std::move(snapshot))); };
  auto body = co_await server::shared_snapshot(state, kind, std::move(load), std::move(write));
  if (!body) co_return std::move(body).error();
  Response response = server::snapshot_json_reply(*body);
  response.headers.add("cache-control", "no-store");
  co_return response;
}

}  // namespace

boost::asio::awaitable<Response> bootstrap_handler(const ApiState& state, Request&) {
  auto load = [](sqlite3* db) { return store::load_bootstrap_info(db); };
  auto to_json = [](store::BootstrapInfo info) { return store::bootstrap_to_json(info); };
  auto reply = snapshot_reply(state, server::Snapshot::Bootstrap, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> data_handler(const ApiState& state, Request&) {
  auto load = [](sqlite3* db) { return store::load_data_snapshot(db); };
  auto to_json = [](store::DataSnapshot data) { return store::data_snapshot_to_json(data); };
  auto reply = snapshot_reply(state, server::Snapshot::Data, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> table_data_handler(const ApiState& state, Request&) {
  auto load = [](sqlite3* db) { return store::load_table_data(db); };
  auto to_json = [](Json table) { return table; };
  auto reply = snapshot_reply(state, server::Snapshot::TableData, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> state_snapshot_handler(const ApiState& state, Request& request) {
  const auto session = find_session(state, request.headers);
  if (!session) co_return unauthorized();
  auto load = [](sqlite3* db) { return store::load_full_state(db); };
  // Nothing on a cashier's screen needs the Telegram bot's credentials.
  const bool admin = session->role == "admin";
  auto to_json = [admin](store::StateSnapshot snapshot) {
    if (!admin) snapshot.settings = store::redact_telegram_secrets(std::move(snapshot.settings));
    return store::state_snapshot_to_json(snapshot);
  };
  const auto kind = admin ? server::Snapshot::AdminState : server::Snapshot::StaffState;
  auto reply = snapshot_reply(state, kind, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

}  // namespace brasvel::backoffice
