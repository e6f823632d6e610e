// What every back-office route shares: the replies of its failures and of a
// write (broadcast after the commit, then {"revision","success"}).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/api_state.h"
#include "server/failure_replies.h"
#include "server/http_message.h"
#include "server/sessions.h"
#include "store/database.h"

namespace brasvel::backoffice {

using server::admin_required;
using server::ApiState;
using server::closure_failure;
using server::database_failed;
using server::find_admin_session;
using server::find_session;
using server::Request;
using server::Response;
using server::task_failed;
using server::unauthorized;

// 400 {"error":<message>}: a request the back office refuses.
Response refused(const Error& failure);

// {"revision": n, "success": true}
Json success_body(std::int64_t revision);

// A committed write: `domains` are announced with the new revision, and 200
// success_body is answered.
Response written(const ApiState& state, std::int64_t revision, std::vector<std::string> domains);

// The outcome of a write closure that returns the new revision: on success
// `domains` are announced and 200 success_body is answered; a failed task or
// database step is answered 500 and nothing is sent.
Response write_reply(const ApiState& state, const Result<store::DbResult<std::int64_t>>& outcome,
                     std::vector<std::string> domains);

}  // namespace brasvel::backoffice
