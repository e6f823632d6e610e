/*
 * Admin-only handlers that create, patch and delete staff users. Each checks for an
 * administrator's session and validates the fields before any database work, then runs the store
 * write with run_db. Two failures are kept apart: a task that did not finish (task_failed) and a
 * write the database rejected. After a committed change, live-update clients are told that "users"
 * changed at the new revision, and patches and deletes bring that user's signed-in sessions in
 * line.
 */
#include "staff/users_routes.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/time.h"
#include "common/white_space.h"
#include "server/db_task.h"
#include "server/failure_replies.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "staff/pin_format.h"
#include "store/user_writes.h"
#include "store/users.h"

namespace brasvel::staff {

using server::admin_required;
using server::ApiState;
using server::broadcast_state_changed;
using server::end_sessions_of;
using server::find_admin_session;
using server::kAdminRole;
using server::Request;
using server::Response;
using server::run_db;
using server::set_role_of_sessions;
using server::task_failed;

namespace {

Response invalid_user() { return Response::error(400, "Invalid user"); }

// Example: " Ana " is valid and is stored as "Ana"; a name of only spaces is not.
bool is_valid_name(std::string_view name) { return !trim_white_space(name).empty(); }
// Only "cashier" and kAdminRole are accepted, compared exactly, so a different case or a trailing
// space is refused.
bool is_valid_role(std::string_view role) { return role == "cashier" || role == kAdminRole; }

// A user change that was not made: 400 when it was refused, else 500 with
// the database's text.
Response user_change_failed(const Error& failure) {
  return Response::error(failure.kind == Error::Kind::Refused ? 400 : 500, failure.message);
}

void tell_users_changed(const ApiState& state, std::int64_t revision) {
  // With no live-update hub in the state, the change is still made but not announced.
  if (state.live_updates) broadcast_state_changed(*state.live_updates, revision, {"users"});
}

Response changed(const ApiState& state, std::int64_t revision) {
  tell_users_changed(state, revision);
  return Response::json(200, Json{{"revision", revision}, {"success", true}});
}

}  // namespace

boost::asio::awaitable<Response> create_user_handler(const ApiState& state, Request& request, store::UserCreateRequest body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  // All three fields are required on create, unlike a patch.
  if (!is_valid_name(body.name) || !is_valid_pin_format(body.pin) || !is_valid_role(body.role)) {
    co_return invalid_user();
  }

  // The id is "u" followed by the current Unix time in milliseconds; the reply's user carries the
  // trimmed name and never the PIN.
  store::User user{"u" + std::to_string(unix_millis_now()), std::string(trim_white_space(body.name)), body.role};
  // The PIN is moved into the task and the user is copied, so the database work owns what it
  // writes.
  auto task = [user, pin = std::move(body.pin)](sqlite3* db) {
    return store::insert_user_row(db, user.id, user.name, pin, user.role);
  };
  auto inserted = co_await run_db(state, std::move(task));
  if (!inserted) co_return task_failed(inserted.error());
  auto& revision = inserted.value();
  if (!revision) co_return server::database_failed(revision.error());

  tell_users_changed(state, *revision);
  co_return Response::json(200, Json{{"revision", *revision}, {"success", true}, {"user", store::user_to_json(user)}});
}

boost::asio::awaitable<Response> update_user_handler(const ApiState& state, Request& request, store::UserPatchRequest body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  // A patch checks only the fields it carries; an absent field is kept as stored.
  if ((body.name && !is_valid_name(*body.name)) || (body.pin && !is_valid_pin_format(*body.pin)) ||
      (body.role && !is_valid_role(*body.role))) {
    co_return invalid_user();
  }

  std::string id = request.params["id"];
  auto task = [id, body](sqlite3* db) { return store::update_user_row(db, id, body.name, body.pin, body.role); };
  auto updated = co_await run_db(state, std::move(task));
  // An error from run_db itself means the task did not finish; the inner result is the write's own
  // outcome.
  if (!updated) co_return task_failed(updated.error());
  auto& revision = updated.value();
  if (!revision) co_return user_change_failed(revision.error());

  // Sessions change role only after the write has committed, so a refused or failed patch leaves
  // them as they were.
  if (body.role) set_role_of_sessions(*state.sessions, id, *body.role);
  co_return changed(state, *revision);
}

boost::asio::awaitable<Response> delete_user_handler(const ApiState& state, Request& request) {
  const auto session = find_admin_session(state, request.headers);
  if (!session) co_return admin_required();
  std::string id = request.params["id"];
  // The id is compared with the caller's own session, so an administrator cannot delete their own
  // account; this is checked before any database work.
  if (id == session->user_id) co_return Response::error(400, "Cannot delete current user");

  auto task = [id](sqlite3* db) { return store::delete_user_row(db, id); };
  auto deleted = co_await run_db(state, std::move(task));
  if (!deleted) co_return task_failed(deleted.error());
  auto& revision = deleted.value();
  if (!revision) co_return user_change_failed(revision.error());

  // That user's sessions are ended only after the delete has committed.
  end_sessions_of(*state.sessions, id);
  co_return changed(state, *revision);
}

}  // namespace brasvel::staff
