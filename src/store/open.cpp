#include "store/open.h"

#include <string>
#include <utility>
#include <vector>

#include "common/time.h"
#include "config/app_config.h"
#include "platform/data_dir.h"
#include "store/sale_instants.h"
#include "store/schema.h"
#include "store/seed.h"

namespace brasvel::store {

namespace fs = std::filesystem;

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Clears every link code whose expiry lies before now. Expiries are compared
// as points in time; a text that is not an RFC 3339 time is left alone.
void clear_stale_link_codes(sqlite3* db) {
  std::vector<std::int64_t> stale;
  {
    auto stmt = Statement::prepare(db, schema::kSelectLinkExpiries);
    if (!stmt) return;
    const SysTime now = now_utc();
    for (;;) {
      auto step = stmt->step();
      if (!step || *step == Statement::Step::Done) break;
      auto id = column_i64(*stmt, 0);
      auto expires = column_text(*stmt, 1);
      if (!id || !expires) continue;
      const auto when = parse_rfc3339(*expires);
      if (when && *when < now) stale.push_back(*id);
    }
  }
  for (const auto id : stale) (void)execute(db, schema::kClearLinkCode, id);
}

}  // namespace

fs::path pos_database_path(std::optional<fs::path> folder) {
  fs::path dir;
  if (folder) {
    dir = *folder;
  } else {
    dir = platform::local_app_data_dir().value_or(fs::path(".")) / config::kIdentifier;
  }
  platform::create_private_dirs(dir);  // a failure shows when the file is opened
  return dir / "brasvel.db";
}

DbResult<Connection> open_pos_database(const fs::path& path) {
  // Created private before SQLite opens it, so the -wal and -shm files that
  // SQLite makes beside it take the same mode. A "file:" URI is left to SQLite.
  if (path.native().rfind("file:", 0) != 0) platform::create_private_file(path);

  // Fatal steps: a failure drops (closes) the connection.
  auto opened = Connection::open(path, kOpenFlags);
  if (!opened) return fail(std::move(opened).error());
  Connection conn = std::move(opened).value();
  sqlite3* db = conn.get();
  if (auto r = run_batch(db, schema::kConnectionPragmas); !r) return fail(std::move(r).error());
  if (auto r = run_batch(db, schema::kInitScript); !r) return fail(std::move(r).error());

  // Tolerant steps: each failure is dropped and the opening goes on.
  (void)run_batch(db, schema::kCreateMerchantPaymentSettings);
  for (const auto migration : schema::kColumnMigrations) (void)execute(db, migration);

  const std::string opened_at = now_rfc3339_utc();
  (void)execute(db, schema::kInsertMerchantPaymentSettings, opened_at);

  (void)execute(db, schema::kFillOrderPaidAt);
  (void)execute(db, schema::kRenamePendingStatus);
  (void)execute(db, schema::kRenameAcceptedStatus);
  (void)run_batch(db, schema::kCreatePendingOrderIndexes);
  // Before the indexes: on a database from an earlier version the instants'
  // indexes are then built once, after the sales are filled.
  (void)fill_sale_instants(db);
  (void)run_batch(db, schema::kCreateOrderIndexes);
  (void)run_batch(db, schema::kCreateSaleTimesTrigger);

  for (const auto& product : sample_products()) {
    (void)execute(db, schema::kRestoreSamplePicture, product.image, product.id);
  }

  (void)run_batch(db, schema::kCreateStockMovements);
  (void)run_batch(db, schema::kCreateMetaAndFloorPlan);
  (void)run_batch(db, schema::kCreateTelegramConnection);
  clear_stale_link_codes(db);

  // Default data into empty tables.
  seed_defaults(db);
  return conn;
}

}  // namespace brasvel::store
