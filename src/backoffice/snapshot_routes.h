// The snapshots that screens load whole and reload on live updates:
//   GET /api/bootstrap    bootstrap_handler        public  (settings without notification credentials)
//   GET /api/data         data_handler             public  (settings without notification credentials)
//   GET /api/table-data   table_data_handler       public  (catalogue and six public settings keys)
//   GET /api/state        state_snapshot_handler   staff   (the Telegram credentials for administrators only)
// A 200 reply carries cache-control "no-store".
//
// With the query `images=url`, /api/data, /api/table-data and /api/state
// answer the same reply with each product's inline picture (a data URL)
// replaced by its picture address (backoffice/product_pictures.h), kept as
// snapshots of their own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "backoffice/route_replies.h"

namespace brasvel::backoffice {

boost::asio::awaitable<Response> bootstrap_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> data_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> table_data_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> state_snapshot_handler(const ApiState& state, Request& request);

}  // namespace brasvel::backoffice
