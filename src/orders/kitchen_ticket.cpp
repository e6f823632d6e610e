/*
 * Prints kitchen tickets away from the database. The on-demand handler reads the order and the
 * settings in one database task, prints on the blocking pool, and answers with the print's
 * outcome. The automatic path is handed an order and settings already in hand and queues a print,
 * whose failures, returned or thrown, are only logged.
 */
#include "orders/kitchen_ticket.h"

#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/post.hpp>

#include "common/log.h"
#include "orders/order_replies.h"
#include "server/blocking.h"
#include "server/db_task.h"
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
    failure = printed.error().message;
  } catch (...) {
    // A throw is caught here because nothing awaits this posted task, and it becomes log text like
    // a returned error.
    failure = server::describe_task_exception(std::current_exception());
  }
  log_host_line("Kitchen ticket print failed for " + order.id + ": " + failure);
}

// What a ticket prints: the open order (none when it cannot be read) and the
// settings.
struct TicketOrder {
  std::optional<store::PendingOrder> order;
  Json settings;
};

TicketOrder load_ticket_order(sqlite3* db, const std::string& id) {
  TicketOrder ticket;
  // A failed lookup, whatever its cause, leaves order empty, and the handler answers that with
  // 404.
  if (auto found = store::find_pending_order(db, id)) ticket.order = std::move(found).value();
  ticket.settings = store::load_main_settings(db);
  return ticket;
}

}  // namespace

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
  auto load = [id = request.params["id"]](sqlite3* db) { return load_ticket_order(db, id); };
  auto loaded = co_await server::run_db(state, std::move(load));
  if (!loaded) co_return task_failed(loaded.error());
  if (!loaded->order) co_return server::Response::error(404, "Order not found");

  // The ticket is moved into the print task, and the database is no longer held while it prints.
  auto print = [printer = state.kitchen_printer, ticket = std::move(loaded).value()] {
    return printer->print_kitchen_ticket(*ticket.order, ticket.settings);
  };
  auto printed = co_await server::run_blocking(*state.blocking, std::move(print));
  if (!printed) co_return task_failed(printed.error());
  // The outer result says whether the task ran at all; the inner one is the printer's own result.
  if (!printed.value()) co_return server_error(printed.value().error().message);
  co_return server::Response::json(200, Json{{"success", true}});
}

}  // namespace brasvel::orders
