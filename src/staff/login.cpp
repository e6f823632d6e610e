#include "staff/login.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "server/db_task.h"
#include "server/sessions.h"
#include "staff/login_lockout.h"
#include "store/users.h"

namespace brasvel::staff {

using server::add_session;
using server::ApiState;
using server::new_session_token;
using server::Request;
using server::Response;
using server::run_db;
using server::StaffSession;

namespace {

Response locked_out(const SignInAttempt::Refusal& refusal) {
  Response reply = Response::error(429, refusal.text);
  reply.headers.set("Retry-After", std::to_string(refusal.retry_after.count()));
  return reply;
}

}  // namespace

boost::asio::awaitable<Response> login_handler(const ApiState& state, Request& request, store::AuthRequest body) {
  SignInAttempt attempt(state.failed_logins, request.peer.ip, body.user_id);
  if (attempt.busy()) co_await wait_for_sign_in_place(attempt);
  if (!attempt.granted()) co_return locked_out(attempt.refusal());

  // The check judges the attempt and adds the session itself, on the
  // connection's thread: a place is freed for a waiting attempt as soon as
  // the PIN is judged, and a removal or a role change of the user commits
  // either before the check (which then sees it) or after it (and then ends
  // or re-roles the session it finds).
  std::string token = new_session_token();
  auto task = [sessions = state.sessions, &attempt, token, user_id = std::move(body.user_id),
               pin = std::move(body.pin)](sqlite3* db) {
    auto user = store::check_user_pin(db, user_id, pin);
    // A check the database could not make judges nothing: `attempt` gives
    // its places back uncounted.
    if (!user && !user.error().is_no_rows()) return user;
    if (!user) {
      // A failure counts against the user only when there is one; a check
      // that cannot tell counts it too. Where it would not count, nothing
      // is asked.
      bool counted = false;
      if (attempt.counts_per_user()) {
        const auto exists = store::user_exists(db, user_id);
        counted = !exists || *exists;
      }
      attempt.failed(counted);
      return user;
    }
    attempt.succeeded();
    if (!token.empty()) {
      add_session(*sessions, token, StaffSession{user->id, user->role, std::chrono::steady_clock::now()});
    }
    return user;
  };
  auto checked = co_await run_db(state, std::move(task));
  // A check that did not finish is not counted: `attempt` releases its place.
  if (!checked) co_return Response::error(500, checked.error().message);
  auto& found = checked.value();
  if (!found && !found.error().is_no_rows()) co_return Response::error(500, found.error().message);
  if (!found) co_return Response::error(401, "Invalid credentials");

  if (token.empty()) co_return Response::error(500, "Cannot create a session token");
  store::User user = std::move(found).value();
  co_return Response::json(200, Json{{"token", std::move(token)}, {"user", store::user_to_json(user)}});
}

}  // namespace brasvel::staff
