// The backup import against a fresh database: the body read through as the
// route reads it (its outline), then the restore (wipe, the document's rows
// one element at a time, the defaults) in a transaction that is rolled back
// after each input.
//
// Properties: the outline fails exactly where and as the whole reading of the
// value fails, and for an object each member's text reads back as that
// member's value; a restore that succeeds can be exported, and the exported
// text is what the JSON writer writes for its own value; that text restores
// without a failure; and the export after that second restore is the same
// document, except where the import's own rule fills a sale's missing payment
// time from its sale time.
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

// The outline of `text` agrees with its whole reading.
void check_outline(std::string_view text, const Result<Json, json::ReadFailure>& whole,
                   const Result<json::Outline, json::ReadFailure>& outline) {
  FUZZ_CHECK(whole.ok() == outline.ok(), std::string(text));
  if (!whole.ok()) {
    FUZZ_CHECK(whole.error().detail() == outline.error().detail(),
               whole.error().detail() + "\n" + outline.error().detail());
    FUZZ_CHECK(whole.error().kind == outline.error().kind, std::string(text));
    return;
  }
  FUZZ_CHECK(whole->is_object() == outline->is_object, std::string(text));
  if (!outline->is_object) return;
  FUZZ_CHECK(whole->size() == outline->members.size(), std::string(text));
  for (const auto& [key, member] : outline->members) {
    const auto value = json::read_json_value(member);
    FUZZ_CHECK(value.ok() && whole->contains(key) && fuzz::same_json(*value, whole->at(key)), std::string(member));
  }
}

// The restore of the import route, inside the caller's transaction, and the
// export after it.
store::DbResult<std::string> restore_and_export(sqlite3* db, const json::Outline& document) {
  if (auto wiped = store::wipe_shop_tables(db); !wiped) return fail(std::move(wiped).error());
  if (auto inserted = store::insert_backup_rows(db, document); !inserted) return fail(std::move(inserted).error());
  store::seed_defaults(db);
  std::string text;
  auto written = store::export_backup(db, [&](std::string_view piece) { text.append(piece); });
  if (!written) return fail(std::move(written).error());
  return text;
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
  const std::string_view text = fuzz::text_of(data, size);
  const auto outline = json::read_json_outline(text);
  check_outline(text, json::read_json_value(text), outline);
  if (!outline) return 0;
  sqlite3* db = connection->get();

  auto tx = store::Transaction::begin(db);
  FUZZ_CHECK(tx.ok(), tx.ok() ? "" : tx.error().message);
  auto first = restore_and_export(db, *outline);
  if (!first) return 0;  // a document the database refuses: rolled back

  const auto first_value = json::parse_json_document(*first);
  FUZZ_CHECK(first_value.ok() && write_json(*first_value) == *first, *first);
  const auto read_back = json::read_json_outline(*first);
  FUZZ_CHECK(read_back.ok(), *first);
  auto second = restore_and_export(db, *read_back);
  FUZZ_CHECK(second.ok(), second.ok() ? "" : second.error().message + "\n" + *first);
  const auto second_value = json::parse_json_document(*second);
  FUZZ_CHECK(second_value.ok(), *second);
  FUZZ_CHECK(fuzz::same_json(as_restored(*first_value), as_restored(*second_value)), *first + "\n" + *second);
  return 0;  // the transaction is rolled back here
}
