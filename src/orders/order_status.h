// The status words of an open order, the transitions staff may make, and
// POST /api/orders/:id/status.
//   200 {"revision":n,"success":true}; 400 "Invalid status"; 401 "Unauthorized";
//   409 "Invalid status transition"; 500 the database's text / "Task failed: ..."
// A change to "cancelled" returns the order's stock once.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"
#include "store/database.h"
#include "store/request_records.h"

namespace brasvel::orders {

// True exactly for the moves staff may make (never to the same word, never
// to "new" or "paid", never out of "paid" or "cancelled").
bool is_allowed_status_transition(std::string_view current, std::string_view next);

// The words the status route accepts: ready, served, preparing, cancelled,
// need_payment, pending_bank_transfer.
bool is_settable_status(std::string_view status);

struct StatusChange {
  bool changed = false;
  std::int64_t revision = 0;  // the new revision when changed
};

// The change in one transaction on the held connection. An unknown id is
// the no-row error.
store::DbResult<StatusChange> update_order_status(sqlite3* db, const std::string& id, const std::string& status,
                                                  const std::string& time);

boost::asio::awaitable<server::Response> order_status_handler(const server::ApiState& state, server::Request& request,
                                                              store::StatusUpdateRequest body);

}  // namespace brasvel::orders
