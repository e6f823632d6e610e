/*
 * Builds the replies shared by back-office routes. A refused request gets a 400. A committed write
 * gets a live-update broadcast of its new revision and domains, followed by a 200 success body.
 */
#include "backoffice/route_replies.h"

#include <utility>

#include "server/live_updates.h"

namespace brasvel::backoffice {

Response refused(const Error& failure) { return Response::error(400, failure.message); }

Json success_body(std::int64_t revision) { return Json{{"revision", revision}, {"success", true}}; }

Response written(const ApiState& state, std::int64_t revision, std::vector<std::string> domains) {
  if (state.live_updates) server::broadcast_state_changed(*state.live_updates, revision, std::move(domains));
  return Response::json(200, success_body(revision));
}

Response write_reply(const ApiState& state, const Result<store::DbResult<std::int64_t>>& outcome,
                     std::vector<std::string> domains) {
  // A failed task or database step returns its own reply here, before any broadcast.
  if (auto failed = closure_failure(outcome)) return std::move(*failed);
  return written(state, *outcome.value(), std::move(domains));
}

}  // namespace brasvel::backoffice
