#include "backoffice/route_replies.h"

#include <utility>

#include "server/live_updates.h"
#include "server/sessions.h"

namespace brasvel::backoffice {

std::optional<server::StaffSession> admin_session(const ApiState& state, const Request& request) {
  auto session = server::find_session(state, request.headers);
  if (!session || session->role != "admin") return std::nullopt;
  return session;
}

std::optional<server::StaffSession> staff_session(const ApiState& state, const Request& request) {
  return server::find_session(state, request.headers);
}

Response admin_required() { return Response::error(403, "Admin required"); }

Response unauthorized() { return Response::error(401, "Unauthorized"); }

Response task_failed(const server::TaskFailure& failure) {
  return Response::error(500, "Task failed: " + failure.message);
}

Response database_failed(const store::DbError& error) { return Response::error(500, error.message); }

Json success_body(std::int64_t revision) { return Json{{"revision", revision}, {"success", true}}; }

Response write_reply(const ApiState& state, const Result<store::DbResult<std::int64_t>, server::TaskFailure>& outcome,
                     std::vector<std::string> domains) {
  if (!outcome) return task_failed(outcome.error());
  const auto& revision = outcome.value();
  if (!revision) return database_failed(revision.error());
  if (state.live_updates) server::broadcast_state_changed(*state.live_updates, *revision, std::move(domains));
  return Response::json(200, success_body(*revision));
}

}  // namespace brasvel::backoffice
