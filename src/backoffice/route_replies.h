// What every back-office route shares: the two access rules and the common
// replies of a write (broadcast after the commit, then {"revision","success"}).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/api_state.h"
#include "server/blocking.h"
#include "server/http_message.h"
#include "server/sessions.h"
#include "store/database.h"

namespace brasvel::backoffice {

using server::ApiState;
using server::Request;
using server::Response;

// The caller's session when its role is exactly "admin".
std::optional<server::StaffSession> admin_session(const ApiState& state, const Request& request);
// The caller's session of any role.
std::optional<server::StaffSession> staff_session(const ApiState& state, const Request& request);

Response admin_required();  // 403 {"error":"Admin required"}
Response unauthorized();    // 401 {"error":"Unauthorized"}
Response task_failed(const server::TaskFailure& failure);  // 500 "Task failed: ..."
Response database_failed(const store::DbError& error);     // 500 with the database's text

// {"revision": n, "success": true}
Json success_body(std::int64_t revision);

// The outcome of a write closure that returns the new revision: on success
// `domains` are announced and 200 success_body is answered; a failed task or
// database step is answered 500 and nothing is sent.
Response write_reply(const ApiState& state, const Result<store::DbResult<std::int64_t>, server::TaskFailure>& outcome,
                     std::vector<std::string> domains);

}  // namespace brasvel::backoffice
