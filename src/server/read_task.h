// Long reads of a route (a period's figures, the pages of the sales
// history, the backup export): one closure with a read-only connection of
// its own (store/read_connections.h), on the read pool (ApiState::read_pool),
// so that the host's writing connection goes on meanwhile, no write waits
// for the read, and no printing or outgoing request waits behind it. Reads
// take their turns at the pool by device (ApiState::read_turns,
// server/read_turns.h). Without read connections (a host over a database
// that is not in WAL mode), the closure runs as database work, through
// run_db.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "server/db_task.h"
#include "server/read_turns.h"
#include "store/read_connections.h"

namespace brasvel::server {

// `fn(sqlite3*)` returns a store::DbResult; the outcome is run_db's.
// `device` is the client address the read is for.
// Pass a named closure: no lambda inside the co_await expression.
template <class F>
boost::asio::awaitable<db_task_detail::Outcome<F>> run_read(const ApiState& state, std::string device, F fn) {
  using Outcome = db_task_detail::Outcome<F>;
  using Value = db_task_detail::Value<F>;
  if (!state.reads) {
    auto call = run_db(state, std::move(fn));
    co_return co_await std::move(call);
  }
  auto task = [reads = state.reads, f = std::move(fn)]() mutable -> Outcome {
    auto lease = reads->lease();
    if (!lease) return Outcome(Value(fail(std::move(lease).error())));
    return db_task_detail::call_closure(f, lease->db());
  };
  BlockingPool& pool = state.read_pool ? *state.read_pool : *state.blocking;
  std::optional<ReadTurns::Turn> turn;
  if (state.read_turns) {
    auto taking = take_read_turn(state.read_turns, std::move(device));
    ReadTurns::Turn taken = co_await std::move(taking);
    turn.emplace(std::move(taken));
  }
  auto ran = co_await run_blocking(pool, std::move(task));
  turn.reset();
  if (!ran) co_return fail(std::move(ran).error());
  co_return std::move(ran).value();
}

}  // namespace brasvel::server
