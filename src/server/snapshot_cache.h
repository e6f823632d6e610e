// Snapshots built once per state of the store and shared by every reader of
// that state: the replies screens reload whole after each live update.
//
// A kept snapshot is the reply's JSON text, with its gzip form beside it
// when it is 1 KiB or more, tagged with the connection's change count it was
// read at (store::DbHandle::changes). It serves every reader while that
// count has not moved; any write on the connection moves it, whether or not
// the write raised the revision (a read that seeded the catalogue included).
// The first reader after a change builds; readers that come while a build
// that will see their state runs wait for it instead of building their own.
//
//   auto load = [](sqlite3* db) { return store::load_bootstrap_info(db); };   // DbResult<T>
//   auto write = [](store::BootstrapInfo info) { return write_json(...); };
//   auto body = co_await shared_snapshot(state, Snapshot::Bootstrap, std::move(load), std::move(write));
//   // body: the shared text and its gzip form, or the 500 reply of a failure
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/result.h"
#include "server/api_state.h"
#include "server/blocking.h"
#include "server/db_task.h"
#include "server/failure_replies.h"
#include "server/http_message.h"
#include "server/shared_outcome.h"
#include "store/db_handle.h"

namespace brasvel::server {

enum class Snapshot : std::size_t {
  AdminState,  // GET /api/state of an administrator
  StaffState,  // GET /api/state of other staff
  Bootstrap,
  Data,
  TableData,
  ActiveOrders,
  // The same with picture addresses in place of inline pictures (?images=url).
  LeanAdminState,
  LeanStaffState,
  LeanData,
  LeanTableData,
};
inline constexpr std::size_t kSnapshotKinds = 10;

// A reply body kept for many readers.
struct SnapshotBody {
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const std::string> gzip;  // none under 1 KiB
};

// The outcome of one build: the body, or the reply of its failure (never
// kept, only given to the readers that waited for that build).
struct SnapshotBuilt {
  std::int64_t changes = 0;  // the change count the snapshot was read at
  Result<SnapshotBody, Response> body = fail(Response());
};

// One build under way: the change count it read at (once its database work
// ran) and the readers waiting for its outcome.
class SnapshotBuild : public SharedOutcome<SnapshotBuilt> {
 private:
  friend class SnapshotCache;
  std::optional<std::int64_t> read_at;  // guarded by the cache's mutex
};

class SnapshotCache {
 public:
  // What a reader that has seen the change count `seen` is to do.
  struct Claim {
    std::optional<SnapshotBody> kept;       // serve this
    std::shared_ptr<SnapshotBuild> wait;    // wait for this build
    std::shared_ptr<SnapshotBuild> build;   // build, then finish()
  };
  Claim claim(Snapshot kind, std::int64_t seen);

  // Called by a build's database work, with the change count it read at.
  void read_at(SnapshotBuild& build, std::int64_t changes);

  // Keeps a successful outcome unless a newer one is kept, ends the build
  // and wakes its waiters.
  void finish(Snapshot kind, const std::shared_ptr<SnapshotBuild>& build, std::shared_ptr<const SnapshotBuilt> built);

 private:
  struct Slot {
    std::optional<std::int64_t> changes;
    SnapshotBody body;
    std::shared_ptr<SnapshotBuild> building;
  };
  std::mutex mutex_;
  std::array<Slot, kSnapshotKinds> slots_;
};

// The text and gzip form of a snapshot's JSON text.
SnapshotBody make_snapshot_body(std::string text);

// 200 with the body, content-type application/json.
Response snapshot_json_reply(const SnapshotBody& body);

namespace snapshot_detail {

// Ends a build that its builder left without finishing (it threw, or its
// coroutine was destroyed): its waiters get a failure.
class BuildGuard {
 public:
  BuildGuard(SnapshotCache& cache, Snapshot kind, std::shared_ptr<SnapshotBuild> build)
      : cache_(cache), kind_(kind), build_(std::move(build)) {}
  ~BuildGuard();
  BuildGuard(const BuildGuard&) = delete;
  BuildGuard& operator=(const BuildGuard&) = delete;

  void finish(std::shared_ptr<const SnapshotBuilt> built);

 private:
  SnapshotCache& cache_;
  Snapshot kind_;
  std::shared_ptr<SnapshotBuild> build_;
};

}  // namespace snapshot_detail

// The snapshot `kind` for the store's present state: kept, waited for, or
// built here with `load(sqlite3*)` (a DbResult<T>, run as database work) and
// `write(T)` (its JSON text, written off the database's thread).
template <class Load, class Write>
boost::asio::awaitable<Result<SnapshotBody, Response>> shared_snapshot(const ApiState& state, Snapshot kind, Load load,
                                                                       Write write) {
  const std::shared_ptr<SnapshotCache> cache = state.snapshots;
  for (;;) {
    const std::int64_t seen = state.db.changes();
    SnapshotCache::Claim claim = cache->claim(kind, seen);
    if (claim.kept) co_return std::move(*claim.kept);
    if (claim.wait) {
      std::shared_ptr<const SnapshotBuilt> built = co_await claim.wait->async_wait(boost::asio::use_awaitable);
      // A build that read before this reader's state is no answer: claim again.
      if (!built->body || built->changes >= seen) co_return built->body;
      continue;
    }

    snapshot_detail::BuildGuard guard(*cache, kind, claim.build);
    auto task = [load = std::move(load), cache, build = claim.build](sqlite3* db) mutable {
      auto loaded = load(db);
      const std::int64_t changes = store::change_count(db);
      cache->read_at(*build, changes);
      return std::make_pair(std::move(loaded), changes);
    };
    auto outcome = co_await run_db(state, std::move(task));
    auto built = std::make_shared<SnapshotBuilt>();
    built->changes = seen;
    if (!outcome) {
      built->body = fail(task_failed(outcome.error()));
    } else if (auto& [loaded, changes] = outcome.value(); !loaded) {
      built->body = fail(database_failed(loaded.error()));
    } else {
      built->changes = changes;
      std::exception_ptr thrown;
      try {
        built->body = make_snapshot_body(write(std::move(*loaded)));
      } catch (...) {
        thrown = std::current_exception();
      }
      if (thrown) built->body = fail(task_failed(Error{describe_task_exception(thrown)}));
    }
    Result<SnapshotBody, Response> body = built->body;
    guard.finish(std::move(built));
    co_return body;
  }
}

}  // namespace brasvel::server
