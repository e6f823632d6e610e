// The backup import against a fresh database: the body read as the route
// reads it, then the restore (wipe, the document's rows, the defaults) in a
// transaction that is rolled back after each input.
//
// Properties: a restore that succeeds can be exported; that export, written
// and read as a request body, restores without a failure; and the export
// after that second restore is the same document, except where the import's
// own rule fills a sale's missing payment time from its sale time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/json_read.h"
#include "common/json_write.h"
#include "fuzz_check.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/open.h"
#include "store/seed.h"

using namespace brasvel;

namespace {

store::Connection* connection = nullptr;

// The import's rule for a sale: the payment time, else the sale time.
Json as_restored(Json document) {
  document.erase("revision");
  if (auto orders = document.find("orders"); orders != document.end() && orders->is_array()) {
    for (auto& order : *orders) {
      if (order["paid_at"].is_null() && order["datetime"].is_string()) order["paid_at"] = order["datetime"];
    }
  }
  return document;
}

// The restore of the import route, inside the caller's transaction.
store::DbResult<Json> restore_and_export(sqlite3* db, const Json& document) {
  if (auto wiped = store::wipe_shop_tables(db); !wiped) return fail(std::move(wiped).error());
  if (auto inserted = store::insert_backup_rows(db, document); !inserted) return fail(std::move(inserted).error());
  store::seed_defaults(db);
  return store::export_backup(db);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto opened = store::open_pos_database("file:backup-fuzz?mode=memory");
  if (!opened) {
    std::fprintf(stderr, "cannot open the database: %s\n", opened.error().message.c_str());
    std::abort();
  }
  connection = new store::Connection(std::move(opened).value());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = json::read_json_value(fuzz::text_of(data, size));
  if (!document) return 0;
  sqlite3* db = connection->get();

  auto tx = store::Transaction::begin(db);
  FUZZ_CHECK(tx.ok(), tx.ok() ? "" : tx.error().message);
  auto first = restore_and_export(db, *document);
  if (!first) return 0;  // a document the database refuses: rolled back

  const std::string exported = write_json(*first);
  const auto read_back = json::read_json_value(exported);
  FUZZ_CHECK(read_back.ok(), exported);
  auto second = restore_and_export(db, *read_back);
  FUZZ_CHECK(second.ok(), second.ok() ? "" : second.error().message + "\n" + exported);
  FUZZ_CHECK(fuzz::same_json(as_restored(*first), as_restored(*second)),
             exported + "\n" + write_json(*second));
  return 0;  // the transaction is rolled back here
}
