#include "orders/kitchen_ticket.h"

#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/post.hpp>

#include "common/log.h"
#include "orders/order_replies.h"
#include "server/blocking.h"
#include "server/sessions.h"
#include "store/settings.h"

namespace brasvel::orders {

namespace {

bool auto_print_enabled(const Json& settings) {
  if (!settings.is_object()) return false;
  const auto found = settings.find("autoPrintKitchenTicket");
  return found != settings.end() && found->is_boolean() && found->get<bool>();
}

void print_automatically(server::KitchenPrinter& printer, const store::PendingOrder& order, const Json& settings) {
  std::string failure;
  try {
    auto printed = printer.print_kitchen_ticket(order, settings);
    if (printed) return;
    failure = printed.error();
  } catch (...) {
    failure = server::describe_task_exception(std::current_exception());
  }
  log_host_line("Kitchen ticket print failed for " + order.id + ": " + failure);
}

}  // namespace

TicketOutcome print_kitchen_ticket_for_order(const store::DbHandle& db, server::KitchenPrinter& printer,
                                             const std::string& id) {
  std::optional<store::PendingOrder> order;
  Json settings;
  {
    auto lock = db.lock();
    if (auto found = store::find_pending_order(lock.db(), id)) order = std::move(found).value();
    settings = store::load_main_settings(lock.db());
  }
  if (!order) return TicketOrderMissing{};
  auto printed = printer.print_kitchen_ticket(*order, settings);
  if (!printed) return TicketPrintFailed{printed.error()};
  return TicketPrinted{};
}

void start_auto_print_kitchen_ticket(const server::ApiState& state, store::PendingOrder order, Json settings) {
  if (!auto_print_enabled(settings)) return;
  // The ticket prints on the blocking pool, away from the database.
  auto print = [printer = state.kitchen_printer, order = std::move(order), settings = std::move(settings)] {
    print_automatically(*printer, order, settings);
  };
  boost::asio::post(state.blocking->executor(), std::move(print));
}

boost::asio::awaitable<server::Response> kitchen_ticket_handler(const server::ApiState& state,
                                                                server::Request& request) {
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  auto task = [db = state.db, printer = state.kitchen_printer, id = request.params["id"]] {
    return print_kitchen_ticket_for_order(db, *printer, id);
  };
  auto result = co_await server::run_blocking(*state.blocking, std::move(task));
  if (!result) co_return task_failed(result.error());
  const TicketOutcome& outcome = result.value();
  if (std::holds_alternative<TicketOrderMissing>(outcome)) co_return server::Response::error(404, "Order not found");
  if (const auto* failed = std::get_if<TicketPrintFailed>(&outcome)) co_return server_error(failed->message);
  co_return server::Response::json(200, Json{{"success", true}});
}

}  // namespace brasvel::orders
