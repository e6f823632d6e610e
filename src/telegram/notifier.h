// The order flow's notifications sent to the linked Telegram chat.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "server/order_services.h"
#include "store/db_handle.h"

namespace brasvel::server {
class BlockingPool;
}

namespace brasvel::telegram {

// Each call starts a detached task on `executor` and returns at once. The
// task reads the settings, the target and the order in one turn of the
// database, and only then talks to Telegram.
std::shared_ptr<server::OrderNotifier> make_telegram_notifier(boost::asio::any_io_executor executor,
                                                              store::DbHandle db);

}  // namespace brasvel::telegram
