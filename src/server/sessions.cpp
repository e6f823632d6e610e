/*
 * Keeps staff sessions in a token map plus a creation-order queue: add_session inserts and trims
 * expired sessions from the queue's front, while lookups parse the Authorization header and check
 * age. Every function touching the map locks map.mutex itself except require_bearer_session, whose
 * caller holds it. Only add_session and end_all_sessions touch the queue, so it can name tokens
 * already erased or replaced.
 */
#include "server/sessions.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

namespace brasvel::server {

namespace {

constexpr std::string_view kBearerPrefix = "Bearer ";
// Expired sessions dropped per added one at most: more than one, so that
// the map shrinks after a burst, and few, so that a look-up never waits long.
constexpr int kExpiredPerAdd = 16;

// Age is clamped at zero when created_at is after now, and truncated to whole seconds: 28799.9 s
// is still valid, 28800 s has expired.
bool has_expired(SteadyTime created_at, SteadyTime now) {
  const auto age = now > created_at ? now - created_at : SteadyTime::duration::zero();
  return std::chrono::duration_cast<std::chrono::seconds>(age) >= kSessionLifetime;
}

bool is_visible_ascii_or_tab(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Only tab and 0x20 to 0x7E pass; a single control or non-ASCII byte refuses the whole header.
    if (byte != 0x09 && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

}  // namespace

std::optional<StaffSession> require_bearer_session(const Headers& headers, const SessionMap& map, SteadyTime now) {
  const auto value = headers.get("authorization");
  if (!value || !is_visible_ascii_or_tab(*value)) return std::nullopt;
  // The scheme must be exactly "Bearer " with one space, and a token must follow; everything after
  // the prefix, trailing spaces included, is looked up as the token.
  if (value->size() <= kBearerPrefix.size() || !value->starts_with(kBearerPrefix)) return std::nullopt;
  const std::string token(value->substr(kBearerPrefix.size()));

  const auto found = map.sessions.find(token);
  if (found == map.sessions.end()) return std::nullopt;
  // An expired session is refused but not erased, as the map is const here; add_session drops it
  // later.
  if (has_expired(found->second.created_at, now)) return std::nullopt;
  return found->second;
}

void reconcile_sessions(SessionMap& map, const std::vector<store::User>& users) {
  std::lock_guard lock(map.mutex);
  for (auto entry = map.sessions.begin(); entry != map.sessions.end();) {
    auto& session = entry->second;
    const auto user =
        std::find_if(users.begin(), users.end(), [&](const store::User& u) { return u.id == session.user_id; });
    if (user == users.end()) {
      entry = map.sessions.erase(entry);
      continue;
    }
    session.role = user->role;
    ++entry;
  }
}

void add_session(SessionMap& map, std::string token, StaffSession session, SteadyTime now) {
  std::lock_guard lock(map.mutex);
  for (int dropped = 0; dropped < kExpiredPerAdd && !map.by_creation.empty(); ++dropped) {
    const auto& [created_at, oldest] = map.by_creation.front();
    const auto found = map.sessions.find(oldest);
    // A queue entry counts only if its token still maps to a session created at that same time; a
    // replaced or ended session leaves a stale entry that is popped without erasing anything.
    const bool current = found != map.sessions.end() && found->second.created_at == created_at;
    if (current) {
      // Stopping at the first unexpired entry assumes the queue is in created_at order, as the
      // entries behind it go unchecked.
      if (!has_expired(created_at, now)) break;
      map.sessions.erase(found);
    }
    map.by_creation.pop_front();  // expired, or already gone
  }
  map.by_creation.emplace_back(session.created_at, token);
  map.sessions.insert_or_assign(std::move(token), std::move(session));
}

void end_sessions_of(SessionMap& map, const std::string& user_id) {
  std::lock_guard lock(map.mutex);
  std::erase_if(map.sessions, [&](const auto& entry) { return entry.second.user_id == user_id; });
}

void end_all_sessions(SessionMap& map) {
  std::lock_guard lock(map.mutex);
  map.sessions.clear();
  map.by_creation.clear();
}

void set_role_of_sessions(SessionMap& map, const std::string& user_id, const std::string& role) {
  std::lock_guard lock(map.mutex);
  for (auto& [token, session] : map.sessions) {
    if (session.user_id == user_id) session.role = role;
  }
}

std::optional<StaffSession> find_session(const ApiState& state, const Headers& headers) {
  if (!state.sessions) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(state.sessions->mutex);
  return require_bearer_session(headers, *state.sessions, now);
}

std::optional<StaffSession> find_admin_session(const ApiState& state, const Headers& headers) {
  auto session = find_session(state, headers);
  if (!session || session->role != kAdminRole) return std::nullopt;
  return session;
}

std::optional<std::array<std::uint8_t, 16>> new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    // getrandom may fill fewer bytes than asked; the loop resumes where it stopped, retries on
    // EINTR and gives up on any other error.
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(n);
  }
  // With a random byte of 0xFF, byte 6 becomes 0x4F and byte 8 becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  return bytes;
}

std::string new_session_token() {
  const auto bytes = new_uuid_v4();
  if (!bytes) return {};
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (const auto b : *bytes) {
    // High nibble first, so byte 0x4F gives "4f"; 16 bytes give 32 digits.
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0x0F]);
  }
  return token;
}

}  // namespace brasvel::server
