// The revision counter: the `revision` row of `app_meta`, a signed 64-bit
// number that every committed change of shop data raises by one.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "store/database.h"

namespace brasvel::store {

// Reads a stored revision text: an optional single "+" or "-", then ASCII
// digits only, within the signed 64-bit range. The largest 64-bit value is
// refused too, so that the next bump cannot overflow.
std::optional<std::int64_t> parse_revision(std::string_view text);

// The stored revision; 0 when the row is missing, not text or unreadable.
std::int64_t read_revision(sqlite3* db);

// Stores read_revision + 1 and returns it. Meant to run inside the caller's
// transaction, after its changes and before COMMIT.
DbResult<std::int64_t> bump_revision(sqlite3* db);

// One change of shop data: begins a deferred transaction, runs `change()`
// (returning DbResult<void>), bumps the revision and commits. The first
// failure ends it and the transaction rolls back. Returns the new revision.
template <class Change>
DbResult<std::int64_t> write_with_revision(sqlite3* db, Change&& change) {
  auto transaction = Transaction::begin(db);
  if (!transaction) return fail(std::move(transaction).error());
  if (auto changed = change(); !changed) return fail(std::move(changed).error());
  auto revision = bump_revision(db);
  if (!revision) return fail(std::move(revision).error());
  if (auto committed = transaction->commit(); !committed) return fail(std::move(committed).error());
  return *revision;
}

}  // namespace brasvel::store
