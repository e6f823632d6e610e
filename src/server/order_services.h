// The services the order flow starts after a commit: kitchen-ticket printing
// and staff notifications. The host holds one of each; where none is set up
// (a host without a printer or a notifier), the defaults below stand in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/json_write.h"
#include "common/result.h"
#include "store/order_rows.h"

namespace brasvel::server {

// Prints one kitchen ticket. Blocking: called on the blocking pool with no
// database lock held.
class KitchenPrinter {
 public:
  virtual ~KitchenPrinter() = default;
  // `settings` is the settings document as loaded; the error is the text the
  // kitchen-ticket route answers.
  virtual Result<void> print_kitchen_ticket(const store::PendingOrder& order, const Json& settings) = 0;
};

// Starts notifications as detached work and returns at once; what becomes of
// them reaches nobody.
class OrderNotifier {
 public:
  virtual ~OrderNotifier() = default;
  // "orderCreated", "orderReady", "orderCancelled" or "paymentReceived".
  virtual void order_event(const std::string& order_id, const std::string& event) = 0;
  virtual void low_stock(const std::string& product_name, std::int32_t stock_left) = 0;
  // A direct sale; `table_number` is 0 when the sale has no table.
  virtual void recorded_payment(const std::string& payment_method, double total, std::int32_t table_number) = 0;
};

// No printer is set up: every ticket fails with "No printer is available".
std::shared_ptr<KitchenPrinter> make_no_kitchen_printer();
// Sends nothing.
std::shared_ptr<OrderNotifier> make_silent_notifier();

}  // namespace brasvel::server
