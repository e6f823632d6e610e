// The route table of the host: the whole API surface, in registration order.
#include "orders/direct_sale.h"
#include "orders/kitchen_ticket.h"
#include "orders/order_lists.h"
#include "orders/order_payment.h"
#include "orders/order_status.h"
#include "orders/submit_order.h"
#include "server/broadcast.h"
#include "server/health.h"
#include "server/login.h"
#include "server/router.h"
#include "server/users_routes.h"
#include "server/websocket_route.h"
#include "store/floor_records.h"
#include "store/request_records.h"
#include "telegram/routes.h"

namespace brasvel::server {

namespace {

// Routes whose handlers are not built yet. They already read their bodies
// as they will, so a body that cannot be read is refused before the 501.
Route pending(std::string method, std::string pattern) {
  // The no-body form: the route is declared with BodyKind::None and points straight at
  // not_implemented, which already has the plain handler signature, so it needs no adapter.
  return Route{std::move(method), std::move(pattern), BodyKind::None, not_implemented};
}

// Adapter for json_route<Record>, whose handler also receives the parsed record: the record is
// taken and ignored, so the body is still parsed before the same not_implemented reply.
template <class Record>
asio::awaitable<Response> not_implemented_record(const ApiState& state, Request& request, Record) {
  return not_implemented(state, request);
}

// The same adapter for json_value_route, whose handler receives the parsed Json value instead of a
// record.
asio::awaitable<Response> not_implemented_value(const ApiState& state, Request& request, Json) {
  return not_implemented(state, request);
}

// Declares the route with the Record type the real handler will take, so the bodies accepted and
// refused now are the ones accepted and refused once it is built.
template <class Record>
Route pending_record(std::string method, std::string pattern) {
  return json_route<Record>(std::move(method), std::move(pattern), not_implemented_record<Record>);
}

// For routes whose body is any JSON value rather than one record type, such as the settings patch
// and the backup import.
Route pending_value(std::string method, std::string pattern) {
  return json_value_route(std::move(method), std::move(pattern), not_implemented_value);
}

// For bodies kept as raw bytes rather than parsed as JSON; used by the floor image upload.
Route pending_raw(std::string method, std::string pattern) {
  return Route{std::move(method), std::move(pattern), BodyKind::Raw, not_implemented};
}

}  // namespace

std::vector<Route> pos_routes() {
  std::vector<Route> routes;
  // 44 is exactly the number of push_back calls below; a route added without raising it still
  // works and only costs a reallocation.
  routes.reserve(44);
  routes.push_back(Route{"GET", "/api/health", BodyKind::None, health_handler});
  routes.push_back(Route{"GET", "/api/local-ip", BodyKind::None, local_ip_handler});
  // The body is parsed as store::AuthRequest before login_handler runs.
  routes.push_back(json_route<store::AuthRequest>("POST", "/api/auth", login_handler));
  routes.push_back(pending("GET", "/api/bootstrap"));
  routes.push_back(pending_value("POST", "/api/onboarding/complete"));
  routes.push_back(pending("GET", "/api/state"));
  routes.push_back(pending_value("PATCH", "/api/settings"));
  // Same path as the PUT below: routes are told apart by method as well as pattern, as with PATCH
  // and DELETE on /api/users/:id and POST and DELETE on /api/telegram/link.
  routes.push_back(pending("GET", "/api/payment-settings"));
  routes.push_back(pending_record<store::MerchantPaymentSettingsUpsert>("PUT", "/api/payment-settings"));
  routes.push_back(json_route<store::UserCreateRequest>("POST", "/api/users", create_user_handler));
  routes.push_back(json_route<store::UserPatchRequest>("PATCH", "/api/users/:id", update_user_handler));
  routes.push_back(Route{"DELETE", "/api/users/:id", BodyKind::None, delete_user_handler});
  routes.push_back(pending_record<store::ProductUpsertRequest>("POST", "/api/products"));
  routes.push_back(pending_record<store::ProductFullRequest>("POST", "/api/products/full"));
  routes.push_back(pending("DELETE", "/api/products/:id"));
  routes.push_back(pending_record<store::StockAdjustRequest>("POST", "/api/stock/adjust"));
  routes.push_back(pending_record<store::SaveModifierGroupsRequest>("POST", "/api/modifier-groups"));
  routes.push_back(pending("GET", "/api/data"));
  routes.push_back(pending("GET", "/api/table-data"));
  routes.push_back(Route{"GET", "/api/orders/active", BodyKind::None, orders::active_orders_handler});
  routes.push_back(json_route<store::StatusUpdateRequest>("POST", "/api/orders/:id/status", orders::order_status_handler));
  routes.push_back(json_route<store::PayOrderRequest>("POST", "/api/orders/:id/pay", orders::order_pay_handler));
  routes.push_back(Route{"POST", "/api/orders/:id/kitchen-ticket", BodyKind::None, orders::kitchen_ticket_handler});
  routes.push_back(json_route<store::SubmitOrderRequest>("POST", "/api/orders/submit", orders::submit_order_handler));
  routes.push_back(Route{"GET", "/api/orders/pending", BodyKind::None, orders::pending_orders_handler});
  routes.push_back(Route{"POST", "/api/orders/accept/:id", BodyKind::None, orders::accept_order_handler});
  routes.push_back(json_route<store::RecordOrderRequest>("POST", "/api/orders/record", orders::record_order_handler));
  routes.push_back(Route{"GET", "/api/orders/list", BodyKind::None, orders::list_orders_handler});
  routes.push_back(pending("GET", "/api/floor"));
  routes.push_back(pending_record<store::FloorArea>("PUT", "/api/floor/areas/:id"));
  routes.push_back(pending("DELETE", "/api/floor/areas/:id"));
  routes.push_back(pending_raw("POST", "/api/floor/images"));
  routes.push_back(pending("GET", "/api/floor/images/:id"));
  routes.push_back(pending("GET", "/api/backup/export"));
  routes.push_back(pending_value("POST", "/api/backup/import"));
  routes.push_back(pending("POST", "/api/reset"));
  routes.push_back(Route{"POST", "/api/telegram/link", BodyKind::None, telegram::telegram_link_handler});
  routes.push_back(Route{"DELETE", "/api/telegram/link", BodyKind::None, telegram::telegram_unlink_handler});
  routes.push_back(Route{"GET", "/api/telegram/link/status", BodyKind::None, telegram::telegram_link_status_handler});
  routes.push_back(Route{"POST", "/api/telegram/test", BodyKind::None, telegram::telegram_test_handler});
  routes.push_back(
      Route{"POST", "/api/telegram/daily-report", BodyKind::None, telegram::telegram_daily_report_handler});
  // Broadcast takes any JSON value, parsed before broadcast_handler runs; it is the only built
  // route here that uses json_value_route.
  routes.push_back(json_value_route("POST", "/api/broadcast", broadcast_handler));
  // The only entry here that passes a fifth Route member, true; every other direct Route above
  // gives four.
  routes.push_back(Route{"GET", "/api/ws", BodyKind::None, ws_handler, true});
  // The one pattern outside /api/, still pending.
  routes.push_back(pending("GET", "/product-images/:file"));
  return routes;
}

}  // namespace brasvel::server
