// Database work of a route: one closure run with the host's connection locked,
// off the threads that drive connections.
#pragma once

#include <utility>

#include "server/api_state.h"
#include "server/blocking.h"

namespace brasvel::server {

// Runs `fn(sqlite3*)` with the database locked for the whole call and resumes
// the caller with its result, or with the task's failure when it threw.
// Pass a named closure: no lambda inside the co_await expression.
template <class F>
auto run_db(const ApiState& state, F fn) {
  auto task = [db = state.db, f = std::move(fn)]() mutable {
    auto lock = db.lock();
    return f(lock.db());
  };
  return run_blocking(*state.blocking, std::move(task));
}

}  // namespace brasvel::server
