#include "backoffice/snapshot_routes.h"

#include <utility>

#include "server/db_task.h"
#include "store/redaction.h"
#include "store/snapshots.h"

namespace brasvel::backoffice {

namespace {

// Runs a snapshot reader and answers its JSON form.
template <class Load, class ToJson>
boost::asio::awaitable<Response> snapshot_reply(const ApiState& state, Load load, ToJson to_json) {
  auto outcome = co_await server::run_db(state, std::move(load));
  if (!outcome) co_return task_failed(outcome.error());
  auto& snapshot = outcome.value();
  if (!snapshot) co_return database_failed(snapshot.error());
  co_return no_store_json(to_json(std::move(snapshot).value()));
}

}  // namespace

boost::asio::awaitable<Response> bootstrap_handler(const ApiState& state, Request&) {
  auto load = [](sqlite3* db) { return store::load_bootstrap_info(db); };
  auto to_json = [](store::BootstrapInfo info) { return store::bootstrap_to_json(info); };
  auto reply = snapshot_reply(state, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> data_handler(const ApiState& state, Request&) {
  auto load = [](sqlite3* db) { return store::load_data_snapshot(db); };
  auto to_json = [](store::DataSnapshot data) { return store::data_snapshot_to_json(data); };
  auto reply = snapshot_reply(state, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> table_data_handler(const ApiState& state, Request&) {
  auto load = [](sqlite3* db) { return store::load_table_data(db); };
  auto to_json = [](Json table) { return table; };
  auto reply = snapshot_reply(state, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> state_snapshot_handler(const ApiState& state, Request& request) {
  const auto session = staff_session(state, request);
  if (!session) co_return unauthorized();
  auto load = [](sqlite3* db) { return store::load_full_state(db); };
  // Nothing on a cashier's screen needs the Telegram bot's credentials.
  auto to_json = [admin = session->role == "admin"](store::StateSnapshot snapshot) {
    if (!admin) snapshot.settings = store::redact_telegram_secrets(std::move(snapshot.settings));
    return store::state_snapshot_to_json(snapshot);
  };
  auto reply = snapshot_reply(state, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

}  // namespace brasvel::backoffice
