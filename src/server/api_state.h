// ApiState: the shared handles of one run of the POS host. The request
// service owns it for the host's lifetime; handlers receive it by reference
// and copy only the handles that outlive the request (detached work).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orders/order_services.h"
#include "store/database.h"

namespace brasvel::server {

class LiveUpdates;
class BlockingPool;
class Notify;

using SteadyTime = std::chrono::steady_clock::time_point;

// One signed-in staff member.
struct StaffSession {
  std::string user_id;
  std::string role;  // as at sign-in; kept in step with the user's row
  SteadyTime created_at;
};

// Failed sign-ins of one client address.
struct LoginAttempt {
  std::uint32_t failed = 0;
  std::optional<SteadyTime> locked_until;
  std::uint32_t in_flight = 0;  // attempts reserved and not yet judged
  // Attempts waiting for a place, in arrival order: as many are woken as
  // places free up (all of them once the address is locked).
  struct Waiter {
    std::function<void()> wake;
    std::weak_ptr<void> alive;  // expires when the attempt stopped waiting
  };
  std::deque<Waiter> waiting;
};

// Token text -> session. The mutex is held only for short lookups and
// changes, never across database work or a network wait.
struct SessionMap {
  std::mutex mutex;
  std::unordered_map<std::string, StaffSession> sessions;
  // (created_at, token) in the order sessions were added: expired sessions
  // are dropped from the front (server/sessions.h).
  std::deque<std::pair<SteadyTime, std::string>> by_creation;
};

// Client address text -> failed sign-ins.
struct FailedLogins {
  std::mutex mutex;
  std::unordered_map<std::string, LoginAttempt> attempts;
};

struct ApiState {
  store::DbHandle db;
  std::shared_ptr<LiveUpdates> live_updates;
  std::shared_ptr<SessionMap> sessions;
  std::shared_ptr<const std::filesystem::path> dist_dir;
  std::shared_ptr<FailedLogins> failed_logins;
  std::shared_ptr<Notify> link_poll_stop;
  // The pool for work that may block other than the database (which runs
  // through run_db, server/db_task.h).
  std::shared_ptr<BlockingPool> blocking;
  // Kitchen tickets and staff notifications started by the order flow.
  std::shared_ptr<orders::KitchenPrinter> kitchen_printer = orders::make_no_kitchen_printer();
  std::shared_ptr<orders::OrderNotifier> notifier = orders::make_silent_notifier();
};

}  // namespace brasvel::server
