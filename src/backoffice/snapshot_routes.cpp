/*
 * Serves the read-only snapshots of the store: bootstrap info, the catalogue data, table data and
 * the full state. Each route hands a loader and a JSON builder to server::shared_snapshot, which
 * keeps a serialised body per snapshot kind and rebuilds it when the store changed. Routes that
 * carry the catalogue choose between a full kind and a lean kind. In the lean kind, inline product
 * pictures become picture addresses when the request asks for ?images=url. The state route also
 * chooses a kind by role, since staff get the settings without Telegram credentials.
 */
#include "backoffice/snapshot_routes.h"

#include <memory>
#include <utility>

#include "backoffice/product_pictures.h"
#include "server/query_params.h"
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
  // A failed load or build comes back as a ready reply and is answered as is.
  if (!body) co_return std::move(body).error();
  Response response = server::snapshot_json_reply(*body);
  // Bodies change with writes, so clients are told not to keep them.
  response.headers.add("cache-control", "no-store");
  co_return response;
}

// Whether the request asks for picture addresses instead of inline pictures.
bool wants_picture_addresses(const Request& request) { return server::query_parameter(request.target, "images") == "url"; }

// `to_json`, followed for a lean reply by the replacement of its products'
// inline pictures; `kinds` the snapshot of each form.
template <class Load, class ToJson>
boost::asio::awaitable<Response> catalogue_reply(const ApiState& state, const Request& request,
                                                 std::pair<server::Snapshot, server::Snapshot> kinds, Load load,
                                                 ToJson to_json) {
  if (!wants_picture_addresses(request)) {
    auto reply = snapshot_reply(state, kinds.first, std::move(load), std::move(to_json));
    co_return co_await std::move(reply);
  }
  // The picture digest memo is captured with the builder, so each rebuild of the lean body shares
  // it and trims it to the products in that snapshot.
  auto lean = [to_json = std::move(to_json), memo = state.picture_digests](auto snapshot) {
    Json json = to_json(std::move(snapshot));
    use_picture_addresses(json["products"], *memo);
    return json;
  };
  // Full and lean bodies are kept under different kinds, so a lean body is never served to a
  // request that wants inline pictures.
  auto reply = snapshot_reply(state, kinds.second, std::move(load), std::move(lean));
  co_return co_await std::move(reply);
}

}  // namespace

boost::asio::awaitable<Response> bootstrap_handler(const ApiState& state, Request&) {
  auto load = [](sqlite3* db) { return store::load_bootstrap_info(db); };
  auto to_json = [](store::BootstrapInfo info) { return store::bootstrap_to_json(info); };
  auto reply = snapshot_reply(state, server::Snapshot::Bootstrap, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> data_handler(const ApiState& state, Request& request) {
  auto load = [](sqlite3* db) { return store::load_data_snapshot(db); };
  auto to_json = [](store::DataSnapshot data) { return store::data_snapshot_to_json(data); };
  auto reply = catalogue_reply(state, request, {server::Snapshot::Data, server::Snapshot::LeanData}, std::move(load),
                               std::move(to_json));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<Response> table_data_handler(const ApiState& state, Request& request) {
  auto load = [](sqlite3* db) { return store::load_table_data(db); };
  // The loaded table data is already JSON and is used as is.
  auto to_json = [](Json table) { return table; };
  auto reply = catalogue_reply(state, request, {server::Snapshot::TableData, server::Snapshot::LeanTableData},
                               std::move(load), std::move(to_json));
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
  // Admin and staff bodies differ by the redaction above, so each role has its own pair of kinds
  // and never gets the other's kept body.
  const auto kinds = admin ? std::pair(server::Snapshot::AdminState, server::Snapshot::LeanAdminState)
                           : std::pair(server::Snapshot::StaffState, server::Snapshot::LeanStaffState);
  auto reply = catalogue_reply(state, request, kinds, std::move(load), std::move(to_json));
  co_return co_await std::move(reply);
}

}  // namespace brasvel::backoffice
