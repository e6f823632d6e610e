/*
 * Signs staff in by user id and PIN. login_handler first reserves a lock-out place for the client
 * address, then runs check_user_pin on the blocking pool and reports the outcome to that
 * reservation. On success it stores a new session under a fresh token and answers with the token
 * and the user. check_user_pin holds the database lock for the whole lookup, and add_session
 * prunes expired sessions under the session map's mutex before inserting.
 */
#include "server/login.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "server/blocking.h"
#include "server/login_lockout.h"
#include "server/sessions.h"

namespace brasvel::server {

namespace {

// Id and PIN are matched in one query, so the lookup does not tell an unknown id from a wrong PIN.
constexpr std::string_view kSelectUserByPin = "SELECT id, name, role FROM users WHERE id = ?1 AND pin = ?2";

// Adds the session and drops those that are 8 hours old or older.
void add_session(SessionMap& map, std::string token, StaffSession session) {
  // Ages are measured against the new session's created_at, not a fresh clock read, and each age
  // is truncated to whole seconds before the >= test.
  const SteadyTime now = session.created_at;
  std::lock_guard lock(map.mutex);
  std::erase_if(map.sessions, [&](const auto& entry) {
    const auto age = now - entry.second.created_at;
    return std::chrono::duration_cast<std::chrono::seconds>(age) >= kSessionLifetime;
  });
  // insert_or_assign replaces any session already stored under the same token.
  map.sessions.insert_or_assign(std::move(token), std::move(session));
}

}  // namespace

store::DbResult<store::User> check_user_pin(const store::DbHandle& db, const std::string& user_id,
                                            const std::string& pin) {
  // The lock lives to the end of the function, so prepare, bind, step and every column read happen
  // under it.
  auto lock = db.lock();
  auto stmt = store::Statement::prepare(lock.db(), kSelectUserByPin);
  if (!stmt) return fail(std::move(stmt).error());
  if (auto bound = stmt->bind_all(user_id, pin); !bound) return fail(std::move(bound).error());
  if (auto row = stmt->step_row(); !row) return fail(std::move(row).error());
  store::User user;
  // Columns 0, 1 and 2 of the SELECT map in order to id, name and role; reordering the query's
  // columns means reordering these pairs.
  for (auto [index, field] : {std::pair{0, &user.id}, std::pair{1, &user.name}, std::pair{2, &user.role}}) {
    auto text = store::column_text(*stmt, index);
    if (!text) return fail(std::move(text).error());
    *field = std::move(text).value();
  }
  return user;
}

boost::asio::awaitable<Response> login_handler(const ApiState& state, Request& request, store::AuthRequest body) {
  // The reservation is taken before any database work, so overlapping attempts from one address
  // count together; it is keyed by the raw peer IP.
  SignInAttempt attempt(state.failed_logins, request.peer.ip);
  if (!attempt.granted()) co_return Response::error(429, "Too many failed attempts. Please wait 60 seconds.");

  // The body's id and PIN are moved into the closure, which runs on the blocking pool; the
  // database handle is captured by value.
  auto task = [db = state.db, user_id = std::move(body.user_id), pin = std::move(body.pin)] {
    return check_user_pin(db, user_id, pin);
  };
  auto checked = co_await run_blocking(*state.blocking, std::move(task));
  // A check that did not finish is not counted: `attempt` releases its place.
  if (!checked) co_return Response::error(500, checked.error().message);
  auto& found = checked.value();
  // Every failure of check_user_pin lands here, a database error as much as a wrong PIN, so each
  // one counts toward the lock-out and is answered 401.
  if (!found) {
    attempt.failed();
    co_return Response::error(401, "Invalid credentials");
  }
  // The address's counts are cleared before the session is made, so a later token failure leaves
  // them cleared.
  attempt.succeeded();

  store::User user = std::move(found).value();
  std::string token = new_session_token();
  if (token.empty()) co_return Response::error(500, "Cannot create a session token");
  add_session(*state.sessions, token, StaffSession{user.id, user.role, std::chrono::steady_clock::now()});
  co_return Response::json(200, Json{{"token", std::move(token)}, {"user", store::user_to_json(user)}});
}

}  // namespace brasvel::server
