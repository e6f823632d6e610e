#include "server/order_services.h"

namespace brasvel::server {

namespace {

class NoKitchenPrinter final : public KitchenPrinter {
 public:
  Result<void> print_kitchen_ticket(const store::PendingOrder&, const Json&) override {
    // Fails at once without reading the order or the settings.
    return fail(Error{"No printer is available"});
  }
};

class SilentNotifier final : public OrderNotifier {
 public:
  void order_event(const std::string&, const std::string&) override {}
  void low_stock(const std::string&, std::int32_t) override {}
  void recorded_payment(const std::string&, double, std::int32_t) override {}
};

}  // namespace

std::shared_ptr<KitchenPrinter> make_no_kitchen_printer() { return std::make_shared<NoKitchenPrinter>(); }
std::shared_ptr<OrderNotifier> make_silent_notifier() { return std::make_shared<SilentNotifier>(); }

}  // namespace brasvel::server
