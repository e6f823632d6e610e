// ApiState: the shared handles of one run of the POS host. The request
// service owns it for the host's lifetime; handlers receive it by reference
// and copy only the handles that outlive the request (detached work).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/digest_memo.h"
#include "server/order_services.h"
#include "server/rate_book.h"
#include "store/db_handle.h"

namespace brasvel::store {
class ReadConnections;  // store/read_connections.h
}

namespace brasvel::server {

class LiveUpdates;
class BlockingPool;
class Notify;
struct SessionMap;  // server/sessions.h
struct FailedLogins;  // server/lockout_book.h
class SnapshotCache;  // server/snapshot_cache.h
class ReadTurns;      // server/read_turns.h
class SharedReads;    // server/shared_reads.h

std::shared_ptr<SnapshotCache> make_snapshot_cache();

struct ApiState {
  store::DbHandle db;
  std::shared_ptr<LiveUpdates> live_updates;
  std::shared_ptr<SessionMap> sessions;
  std::shared_ptr<const std::filesystem::path> dist_dir;
  std::shared_ptr<FailedLogins> failed_logins;
  std::shared_ptr<Notify> link_poll_stop;
  // The pool for work that may block (printing, file reads); never the
  // database, which handlers reach through run_db (server/db_task.h).
  std::shared_ptr<BlockingPool> blocking;
  // Kitchen tickets and staff notifications started by the order flow.
  std::shared_ptr<KitchenPrinter> kitchen_printer = make_no_kitchen_printer();
  std::shared_ptr<OrderNotifier> notifier = make_silent_notifier();
  // Without `dist_dir`: a file of the front end built into the program, by
  // its exact path ("/product-images/a.webp"); nothing when absent.
  std::function<std::optional<std::string>(std::string_view path)> built_in_file;
  // The snapshots screens reload, kept for as long as the store is unchanged.
  std::shared_ptr<SnapshotCache> snapshots = make_snapshot_cache();
  // The versions of the products' inline pictures, by product id.
  std::shared_ptr<DigestMemo> picture_digests = std::make_shared<DigestMemo>();
  // Orders submitted without a staff session, per client address.
  std::shared_ptr<RateBook> anonymous_orders = std::make_shared<RateBook>();
  // Read-only connections for long reads (server/read_task.h); none for a
  // database that is not in WAL mode.
  std::shared_ptr<store::ReadConnections> reads;
  // The threads of those reads, apart from `blocking`, so that a kitchen
  // ticket or an outgoing request never waits behind a period's figures or
  // an export; as many reads hold a connection at once as it has threads.
  // Without it they share `blocking`.
  std::shared_ptr<BlockingPool> read_pool;
  // The pool's turns, taken by device; as many as the pool has threads.
  // Without them, reads take the pool in arrival order.
  std::shared_ptr<ReadTurns> read_turns;
  // Identical reads asked at once, read once (server/shared_reads.h).
  std::shared_ptr<SharedReads> shared_reads;
  // The sales that one slice of a long read reads at most
  // (server/read_task.h).
  std::size_t read_slice_sales = 5000;
  // Moves on as the commit of a backup import or a reset begins and again
  // as it ends (server/shop_replacement.h): a read in slices that saw it
  // move, or began during such a commit, is made anew.
  std::shared_ptr<std::atomic<std::uint64_t>> shop_replacements = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace brasvel::server
