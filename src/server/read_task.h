// Long reads of a route (a period's figures, the pages of the sales
// history, the backup export): closures with a read-only connection of
// their own (store/read_connections.h), on the read pool
// (ApiState::read_pool), so that the host's writing connection goes on
// meanwhile, no write waits for the read, and no printing or outgoing
// request waits behind it. Reads take their turns at the pool by device
// (ApiState::read_turns, server/read_turns.h) for their party
// (server/read_party.h), and none starts once none of its clients waits.
// A read of many sales goes in slices (run_read_slices), each with its own
// turn, connection and snapshot, so that no read holds a thread, a
// connection or the log's start for long. Without read connections (a host
// over a database that is not in WAL mode), each closure runs as database
// work, through run_db.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "server/db_task.h"
#include "server/read_party.h"
#include "server/read_turns.h"
#include "store/read_connections.h"

namespace brasvel::server {

// The failure of a read that stopped because none of its clients waits.
inline Error nobody_waits() { return Error{"nobody waits for the read any longer"}; }

// `fn(sqlite3*)` returns a store::DbResult; the outcome is run_db's, or
// nobody_waits() when none of `party`'s clients waits by the read's turn.
// Pass a named closure: no lambda inside the co_await expression.
template <class F>
boost::asio::awaitable<db_task_detail::Outcome<F>> run_read(const ApiState& state, std::shared_ptr<ReadParty> party,
                                                            F fn) {
  using Outcome = db_task_detail::Outcome<F>;
  using Value = db_task_detail::Value<F>;
  std::optional<ReadTurns::Turn> turn;
  if (state.reads && state.read_turns) {
    auto taking = take_read_turn(state.read_turns, party);
    ReadTurns::Turn taken = co_await std::move(taking);
    turn.emplace(std::move(taken));
  }
  if (party->give_up_if_unwanted()) co_return fail(nobody_waits());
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
  auto ran = co_await run_blocking(pool, std::move(task));
  turn.reset();
  if (!ran) co_return fail(std::move(ran).error());
  co_return std::move(ran).value();
}

// A read in slices: `slice(sqlite3*)` reads the next slice and returns a
// store::DbResult<bool>, true once the read is done; it is called again, in
// a turn of its own, until then. The outcome: the first failure (a slice's,
// or nobody_waits()), else done.
template <class Slice>
boost::asio::awaitable<Result<store::DbResult<void>>> run_read_slices(const ApiState& state,
                                                                      std::shared_ptr<ReadParty> party, Slice slice) {
  auto shared = std::make_shared<Slice>(std::move(slice));
  for (;;) {
    auto step = [shared](sqlite3* db) { return (*shared)(db); };
    auto reading = run_read(state, party, std::move(step));
    auto ran = co_await std::move(reading);
    if (!ran) co_return fail(std::move(ran).error());
    auto& read = ran.value();
    if (!read) co_return store::DbResult<void>(fail(std::move(read).error()));
    if (*read) co_return store::DbResult<void>();
  }
}

}  // namespace brasvel::server
