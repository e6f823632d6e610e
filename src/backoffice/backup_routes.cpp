#include "backoffice/backup_routes.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/gzip.h"
#include "platform/free_memory.h"
#include "server/accept_encoding.h"
#include "server/db_task.h"
#include "server/read_task.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "server/shop_replacement.h"
#include "store/backup.h"
#include "store/revision.h"
#include "store/seed.h"
#include "store/users.h"

namespace brasvel::backoffice {

namespace {

// The outcome of a replacement of the shop data: the new revision and the
// users it left.
struct Replaced {
  std::int64_t revision = 0;
  std::vector<store::User> users;
};

// Wipes the shop, runs `fill`, seeds what is still empty, bumps the revision
// and commits; all or nothing. The reads in slices are told of the commit
// (`replacements`, server/shop_replacement.h): only it changes the shop they
// see.
template <class Fill>
store::DbResult<Replaced> replace_shop(sqlite3* db, std::atomic<std::uint64_t>& replacements, Fill&& fill) {
  Replaced replaced;
  std::optional<server::ShopReplacement> replacing;
  auto revision = store::write_with_revision(db, [&]() -> store::DbResult<void> {
    if (auto wiped = store::wipe_shop_tables(db); !wiped) return wiped;
    if (auto filled = fill(); !filled) return filled;
    store::seed_defaults(db);
    auto users = store::load_users(db);
    if (!users) return fail(std::move(users).error());
    replaced.users = std::move(users).value();
    replacing.emplace(replacements);
    return {};
  });
  replacing.reset();
  if (!revision) return fail(std::move(revision).error());
  replaced.revision = *revision;
  return replaced;
}

// Sessions follow the new users, then every screen reloads everything.
Response replaced_reply(const ApiState& state, const Result<store::DbResult<Replaced>>& outcome) {
  if (auto failed = closure_failure(outcome)) return std::move(*failed);
  const auto& replaced = outcome.value();
  if (state.sessions) server::reconcile_sessions(*state.sessions, replaced->users);
  if (state.live_updates) server::broadcast_state_changed(*state.live_updates, replaced->revision, {"full"});
  return Response::json(200, success_body(replaced->revision));
}

bool is_known_version(const json::Outline& body) {
  if (!body.is_object) return false;
  const std::string_view* text = body.find("version");
  if (!text) return false;
  const auto version = json::read_json_value(*text);
  // An integer written with a fraction or an exponent is read as a float.
  if (!version || !version->is_number_integer()) return false;
  const auto value = version->get<std::int64_t>();
  return (version->is_number_unsigned() || value >= 0) && value >= 1 && value <= 3;
}

// The export as the reply's body: gzip-compressed as it is written when
// `gzip`, else as text. `write(output)` writes the document and gives true,
// or gives false having written nothing: no reply then.
template <class Write>
store::DbResult<std::optional<Response>> export_reply(bool gzip, Write&& write) {
  Response reply;
  reply.headers.add("content-type", "application/json");
  if (!gzip) {
    auto written = write([&](std::string_view piece) { reply.body.append(piece); });
    if (!written) return fail(std::move(written).error());
    if (!*written) return std::optional<Response>();
    return std::optional<Response>(std::move(reply));
  }
  GzipWriter packer(kGzipFast);  // written while a read connection is held: speed first
  auto written = write([&](std::string_view piece) { packer.write(piece); });
  if (!written) return fail(std::move(written).error());
  if (!*written) return std::optional<Response>();
  auto packed = packer.finish();
  if (!packed) {
    return std::optional<Response>(Response::error(500, "Task failed: out of memory while compressing the backup"));
  }
  reply.body = std::move(*packed);
  reply.headers.add("content-encoding", "gzip");
  reply.headers.add("vary", "accept-encoding");
  return std::optional<Response>(std::move(reply));
}

}  // namespace

std::optional<Response> require_admin_before_body(const ApiState& state, const Request& request) {
  if (!find_admin_session(state, request.headers)) return admin_required();
  return std::nullopt;
}

Response backup_too_large(std::optional<std::uint64_t> declared_length) {
  const std::string size =
      declared_length ? std::to_string(*declared_length) : "more than " + std::to_string(kBackupImportLimit);
  return Response::error(413, "Backup too large: " + size + " bytes; the limit is " +
                                  std::to_string(kBackupImportLimit) + " bytes (512 MiB)");
}

boost::asio::awaitable<Response> export_backup_handler(const ApiState& state, Request& request) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  const bool gzip = server::accepts_gzip(request.headers.get("accept-encoding"));
  // Read beside the writing connection, every table at the same commit.
  auto read = [gzip](sqlite3* db) {
    auto reply = export_reply(gzip, [db](const store::BackupOutput& output) {
      return store::export_backup_snapshot(db, output);
    });
    platform::release_free_memory();
    return reply;
  };
  auto party = server::read_party_of(request);
  auto outcome = co_await server::run_read(state, std::move(party), std::move(read));
  if (auto failed = closure_failure(outcome)) co_return std::move(*failed);
  if (auto& reply = *outcome.value()) co_return std::move(*reply);

  // An empty catalogue is refilled with the sample products first: a write,
  // so the export is made by the writing connection.
  auto write = [gzip](sqlite3* db) {
    auto reply = export_reply(gzip, [db](const store::BackupOutput& output) -> store::DbResult<bool> {
      auto written = store::export_backup(db, output);
      if (!written) return fail(std::move(written).error());
      return true;
    });
    platform::release_free_memory();
    return reply;
  };
  auto written = co_await server::run_db(state, std::move(write));
  if (auto failed = closure_failure(written)) co_return std::move(*failed);
  co_return std::move(**written.value());
}

boost::asio::awaitable<Response> import_backup_handler(const ApiState& state, Request& request, json::Outline body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  if (!is_known_version(body)) {
    co_return Response::error(400, "Unrecognized backup version. Please use a backup created by this application.");
  }
  if (!body.find("settings") && !body.find("products")) {
    co_return Response::error(400, "Invalid backup file: missing required fields.");
  }
  // Nobody could administer a shop restored without an administrator.
  if (store::backup_users_lack_admin(body)) co_return Response::error(400, "Backup has no admin user");

  // The outline's texts point into request.body, which outlives the task.
  auto task = [document = std::move(body), replacements = state.shop_replacements](sqlite3* db) {
    return replace_shop(db, *replacements, [&] { return store::insert_backup_rows(db, document); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  // The body (up to the limit) is no longer needed: its memory goes back too.
  request.body = std::string();
  platform::release_free_memory();
  co_return replaced_reply(state, outcome);
}

boost::asio::awaitable<Response> reset_handler(const ApiState& state, Request& request) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  auto task = [replacements = state.shop_replacements](sqlite3* db) {
    return replace_shop(db, *replacements, [] { return store::DbResult<void>(); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return replaced_reply(state, outcome);
}

}  // namespace brasvel::backoffice
