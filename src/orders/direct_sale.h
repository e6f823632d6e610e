// POST /api/orders/record: a sale paid at once, stored straight into the
// sales under the client's id, its lines priced from the catalogue and its
// stock taken.
//   200 {"revision":n,"success":true} for a new sale and for an id already
//       stored (then the current revision, and nothing else happens)
//   401 "Unauthorized"; 409 {"code":"out_of_stock","error":<line message>}
//   for a refused line, as a submission answers it; 500 {"error":<database
//   text>}; both logged as "Failed to persist order"; 500 "Task failed: ..."
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "server/api_state.h"
#include "server/http_message.h"
#include "store/request_records.h"

namespace brasvel::orders {

struct DirectSale {
  std::string id;
  std::string datetime;
  std::optional<std::string> user_id;
  std::optional<std::int32_t> table_number;
  std::vector<store::CanonicalOrderLineInput> lines;
  std::string payment_method;
  std::string paid_at;
};

struct RecordedSale {
  bool inserted = false;
  std::int64_t revision = 0;  // new when inserted, else the current one
  double total = 0;           // of a new sale
};

// In one transaction on the held connection. An id already stored is
// recognised first, so a retry is answered as a repeat even when its lines
// would no longer pass. A refused line (out of stock, unknown product, bad
// quantity or options) and amounts that are not finite numbers are of kind
// Error::Kind::Refused; a database failure is Failed.
Result<RecordedSale> insert_recorded_order(sqlite3* db, const DirectSale& sale);

boost::asio::awaitable<server::Response> record_order_handler(const server::ApiState& state, server::Request& request,
                                                              store::RecordOrderRequest body);

}  // namespace brasvel::orders
