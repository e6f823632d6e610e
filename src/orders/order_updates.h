// The `order_updated` live message: one pending order as stored.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "store/order_rows.h"

namespace brasvel::orders {

// {"order":{...},"type":"order_updated"}
std::string order_updated_message(const store::PendingOrder& order);

// Reads the order anew on the connection's thread and sends its `order_updated`
// message. Sends nothing when the order is gone, the read fails or the task
// fails; never fails its caller.
boost::asio::awaitable<void> broadcast_order_updated(server::ApiState state, std::string order_id);

}  // namespace brasvel::orders
