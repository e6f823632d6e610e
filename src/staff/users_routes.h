// The staff-user routes, for administrators only:
//   POST   /api/users      create_user_handler   200 {"revision","success":true,"user"}
//   PATCH  /api/users/:id  update_user_handler   200 {"revision","success":true}
//   DELETE /api/users/:id  delete_user_handler   200 {"revision","success":true}
// Each tells every screen {"domains":["users"],...} after its commit.
//
// Errors: 403 "Admin required" (no admin session), 400 "Invalid user" (a
// field breaks its rule), 400 "Cannot delete current user", 400 "Cannot
// remove the last admin", 500 "Task failed: ..." and 500 with the database's
// own text.
//
// Sessions follow the rows: removing a user ends its sessions, and a role
// change applies to its existing sessions at once.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"
#include "store/request_records.h"

namespace brasvel::staff {

boost::asio::awaitable<server::Response> create_user_handler(const server::ApiState& state, server::Request& request,
                                                             store::UserCreateRequest body);
boost::asio::awaitable<server::Response> update_user_handler(const server::ApiState& state, server::Request& request,
                                                             store::UserPatchRequest body);
boost::asio::awaitable<server::Response> delete_user_handler(const server::ApiState& state, server::Request& request);

}  // namespace brasvel::staff
