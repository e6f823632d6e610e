// The store's schema: the embedded creation script `0001_init.sql` and the
// constant SQL of the later opening steps (pragmas, additive column
// migrations, single-row tables, data repairs and indexes).
#pragma once

#include <array>
#include <string_view>

namespace brasvel::store::schema {

// Connection settings, one batch: WAL, synchronous NORMAL, 5 s busy time-out,
// a page cache of up to 64 MiB, so that walking a year of sales reads the
// file once rather than page by page again on every walk, and the log cut
// back to kLogKeptBytes (store/log_bound.h) whenever it starts over.
extern const std::string_view kConnectionPragmas;

// The creation script: the eleven base tables and the first revision row.
extern const std::string_view kInitScript;

// Creates `merchant_payment_settings`.
extern const std::string_view kCreateMerchantPaymentSettings;

// Additive column migrations, run one at a time; each fails with "duplicate
// column name" when its column exists.
extern const std::array<std::string_view, 15> kColumnMigrations;

// Inserts the payment settings row 1 unless present; ?1 is the opening time,
// used for both time columns.
extern const std::string_view kInsertMerchantPaymentSettings;

// Completed sales stored before `paid_at` existed take their sale time.
extern const std::string_view kFillOrderPaidAt;

// Older status words of pending orders.
extern const std::string_view kRenamePendingStatus;
extern const std::string_view kRenameAcceptedStatus;

// Batch: `idx_ao_status`, then the unique partial `idx_ao_client_order`.
extern const std::string_view kCreatePendingOrderIndexes;

// `idx_orders_store_order`: completed sales in store order (latest
// COALESCE(paid_at, datetime) first, then rowid: sales of one moment in the
// order they were stored, which a backup's round trip keeps), for the
// history and its pages; `idx_orders_created`, `idx_orders_order_time` and
// `idx_orders_datetime`: the sales of a period (store/sale_instants.h) and of
// a day's `datetime` text.
extern const std::string_view kCreateOrderIndexes;

// `orders_times_changed`: a sale whose `datetime` or `paid_at` changes
// without new instants (an edit by another program) loses both instants, so
// that it is read by its texts until the next opening fills them again
// (store/sale_instants.h).
extern const std::string_view kCreateSaleTimesTrigger;

// Restores a sample product's picture (?1 the path, ?2 the product id) when it
// is missing, empty, or neither a data: URL nor a /product-images/ path.
extern const std::string_view kRestoreSamplePicture;

// Batch: `stock_movements` and `idx_sm_product`.
extern const std::string_view kCreateStockMovements;

// Batch: `app_meta` with its revision row, the floor plan tables and their
// indexes.
extern const std::string_view kCreateMetaAndFloorPlan;

// Batch: `telegram_connection` (id held at 1) and its row 1.
extern const std::string_view kCreateTelegramConnection;

// Link codes: the rows that carry an expiry, and the clearing of one row (?1).
extern const std::string_view kSelectLinkExpiries;
extern const std::string_view kClearLinkCode;

}  // namespace brasvel::store::schema
