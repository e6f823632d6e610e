/*
 * Turns order-flow events into Telegram messages without holding up the caller. Each
 * TelegramNotifier call spawns a detached coroutine that reads the settings, the target and, for
 * order events, the pending order in one run_db step through load_context; it then checks the
 * event's switch, builds the text and sends it. Any missing piece ends the task quietly, and send
 * failures are left to the send's own logging.
 */
#include "telegram/notifier.h"

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "server/db_task.h"
#include "store/order_rows.h"
#include "store/settings.h"
#include "telegram/send.h"
#include "telegram/templates.h"

namespace brasvel::telegram {
namespace {

namespace asio = boost::asio;

// What a task reads in one locked step.
struct NotifyContext {
  Json settings;
  std::optional<NotificationTarget> target;
  std::optional<store::PendingOrder> order;
};

struct Shared {
  store::DbHandle db;
};

// A failed database task yields nothing, which every caller treats like having no target.
asio::awaitable<std::optional<NotifyContext>> load_context(const Shared& shared, std::optional<std::string> order_id) {
  auto load = [order_id = std::move(order_id)](sqlite3* db) {
    NotifyContext context;
    context.settings = store::load_main_settings(db);
    context.target = telegram_notify_target(context.settings, db);
    // The order is looked up only when one was asked for and a target exists; an order that is not
    // found leaves the field empty.
    if (order_id && context.target) {
      if (auto order = store::find_pending_order(db, *order_id)) context.order = std::move(order).value();
    }
    return context;
  };
  auto loaded = co_await server::run_db(shared.db, std::move(load));
  if (!loaded) co_return std::nullopt;
  co_return std::move(loaded).value();
}

asio::awaitable<void> send_to(const NotificationTarget& target, std::string text) {
  auto sent = co_await telegram_send_message(target.token, target.chat_id, std::move(text));
  (void)sent;  // logged by the send
}

asio::awaitable<void> notify_order_event(Shared shared, std::string order_id, std::string event) {
  std::optional<std::string> wanted = std::move(order_id);
  auto context = co_await load_context(shared, std::move(wanted));
  // The switch is checked after the load, so the order is read even for an event that is switched
  // off.
  if (!context || !context->target || !context->order) co_return;
  if (!event_switch_on(context->settings, event)) co_return;
  std::string text = telegram_event_text(*context->order, context->settings, event);
  co_await send_to(*context->target, std::move(text));
}

asio::awaitable<void> notify_recorded_payment(Shared shared, std::string method, double total, std::int32_t table) {
  std::optional<std::string> no_order;
  auto context = co_await load_context(shared, std::move(no_order));
  if (!context || !context->target) co_return;
  if (!event_switch_on(context->settings, "paymentReceived")) co_return;
  std::string text = recorded_payment_text(context->settings, method, total, table);
  co_await send_to(*context->target, std::move(text));
}

asio::awaitable<void> notify_low_stock(Shared shared, std::string name, std::int32_t left) {
  std::optional<std::string> no_order;
  auto context = co_await load_context(shared, std::move(no_order));
  if (!context || !context->target) co_return;
  if (!event_switch_on(context->settings, "lowStock")) co_return;
  std::string text = low_stock_text(name, left);
  co_await send_to(*context->target, std::move(text));
}

class TelegramNotifier final : public server::OrderNotifier {
 public:
  TelegramNotifier(asio::any_io_executor executor, Shared shared)
      : executor_(std::move(executor)), shared_(std::move(shared)) {}

  void order_event(const std::string& order_id, const std::string& event) override {
    // The coroutine takes its strings by value, so they are copied into its frame before the
    // caller's references can go away; the copy of shared_ carries the database handle with the
    // task.
    asio::co_spawn(executor_, notify_order_event(shared_, order_id, event), asio::detached);
  }
  void low_stock(const std::string& product_name, std::int32_t stock_left) override {
    asio::co_spawn(executor_, notify_low_stock(shared_, product_name, stock_left), asio::detached);
  }
  void recorded_payment(const std::string& payment_method, double total, std::int32_t table_number) override {
    asio::co_spawn(executor_, notify_recorded_payment(shared_, payment_method, total, table_number), asio::detached);
  }

 private:
  asio::any_io_executor executor_;
  Shared shared_;
};

}  // namespace

std::shared_ptr<server::OrderNotifier> make_telegram_notifier(asio::any_io_executor executor, store::DbHandle db) {
  // Each notifier holds its own copy of the handle; the executor decides where every spawned task
  // runs.
  return std::make_shared<TelegramNotifier>(std::move(executor), Shared{std::move(db)});
}

}  // namespace brasvel::telegram
