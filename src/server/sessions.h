// Staff sessions: bearer tokens handed out at sign-in, valid for 8 hours.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/api_state.h"
#include "server/http_message.h"
#include "store/users.h"

namespace brasvel::server {

inline constexpr std::chrono::seconds kSessionLifetime{28800};

using SteadyTime = std::chrono::steady_clock::time_point;

// One signed-in staff member.
struct StaffSession {
  std::string user_id;
  std::string role;  // as at sign-in; kept in step with the user's row
  SteadyTime created_at;
};

// Token text -> session. The mutex is held only for short lookups and
// changes, never across database work or a network wait.
struct SessionMap {
  std::mutex mutex;
  std::unordered_map<std::string, StaffSession> sessions;
  // (created_at, token) in the order sessions were added: expired sessions
  // are dropped from the front (add_session).
  std::deque<std::pair<SteadyTime, std::string>> by_creation;
};

// The session named by the request's "Authorization: Bearer <token>" header,
// when it exists and is less than 8 hours old. The caller holds
// `map.mutex`; nothing is changed.
std::optional<StaffSession> require_bearer_session(const Headers& headers, const SessionMap& map,
                                                   SteadyTime now = std::chrono::steady_clock::now());

// After the users were replaced (backup import, reset): ends the sessions
// whose user is not in `users` and gives the others their user's role.
// Locks the map itself.
void reconcile_sessions(SessionMap& map, const std::vector<store::User>& users);

// Locks the map, checks the session and unlocks.
std::optional<StaffSession> find_session(const ApiState& state, const Headers& headers);

inline constexpr std::string_view kAdminRole = "admin";

// find_session when the session's role is exactly "admin".
std::optional<StaffSession> find_admin_session(const ApiState& state, const Headers& headers);

// The 16 bytes of a version 4 UUID from the system's cryptographic random
// source (getrandom), in standard order; nothing when the source cannot
// deliver.
std::optional<std::array<std::uint8_t, 16>> new_uuid_v4();

// Adds (or replaces) the session of `token`. Sessions 8 hours old or older
// are dropped from the oldest on, a bounded number per call, so that adding
// never walks the whole map.
void add_session(SessionMap& map, std::string token, StaffSession session,
                 SteadyTime now = std::chrono::steady_clock::now());

// Ends every session of `user_id`.
void end_sessions_of(SessionMap& map, const std::string& user_id);

// Ends every session.
void end_all_sessions(SessionMap& map);

// Gives every session of `user_id` the role `role`.
void set_role_of_sessions(SessionMap& map, const std::string& user_id, const std::string& role);

// 32 lower-case hex digits: a version 4 UUID from the system's cryptographic
// random source (getrandom), without hyphens. Empty when the source cannot
// deliver; the caller then answers 500.
std::string new_session_token();

}  // namespace brasvel::server
