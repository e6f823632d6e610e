// POST /api/auth: staff sign in with their user id and PIN and receive a
// bearer token valid for 8 hours. Failed sign-ins lock the client address,
// and the user on other devices, out (staff/login_lockout.h).
#pragma once

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"
#include "store/request_records.h"

namespace brasvel::staff {

// Replies (keys in ascending order):
//   200 {"token", "user": {"id", "name", "role"}}   PIN accepted
//   401 {"error":"Invalid credentials"}             no such user and PIN
//   429 {"error": kUserLockedText}                  the user is locked (the address may be too)
//   429 {"error": kAddressLockedText}               the address is locked
//   500 {"error": the database's text}              the check failed (not counted)
//   500 {"error": the failed task's text}           the check did not finish (not counted)
//   500 {"error":"Cannot create a session token"}   no randomness for the token
// Every 429 carries Retry-After: the whole seconds left of the lock.
// Expired sessions and run-out lock-outs are dropped from their maps here.
// While every place of the address or the user is held by attempts in
// flight, the sign-in waits for one (a few seconds at most) before answering
// 429.
boost::asio::awaitable<server::Response> login_handler(const server::ApiState& state, server::Request& request,
                                                       store::AuthRequest body);

}  // namespace brasvel::staff
