// The route table of the host: the whole API surface, in registration order.
#include "app/routes.h"

#include <utility>

#include "app/broadcast.h"
#include "app/health.h"
#include "backoffice/backup_routes.h"
#include "backoffice/catalogue_routes.h"
#include "backoffice/floor_routes.h"
#include "backoffice/settings_routes.h"
#include "backoffice/snapshot_routes.h"
#include "http/request_service.h"
#include "http/websocket_route.h"
#include "orders/direct_sale.h"
#include "orders/kitchen_ticket.h"
#include "orders/order_history.h"
#include "orders/order_lists.h"
#include "orders/order_payment.h"
#include "orders/order_status.h"
#include "orders/submit_order.h"
#include "staff/login.h"
#include "staff/users_routes.h"
#include "store/floor_records.h"
#include "store/request_records.h"
#include "telegram/routes.h"

namespace brasvel::app {

using http::BodyKind;
using http::json_route;
using http::json_outline_route;
using http::json_value_route;
using http::Route;

// Builds a new vector on every call, so each service gets its own copy of the table.
std::vector<Route> pos_routes() {
  std::vector<Route> routes;
  // Matches the 47 routes pushed below, so building the table never reallocates. A route added
  // without raising this number only costs one reallocation.
  routes.reserve(47);
  // Routes given BodyKind::None declare no request body. The json_route<T> helpers tie a handler
  // to its request type T, and json_value_route passes a handler with no fixed request type.
  routes.push_back(Route{"GET", "/api/health", BodyKind::None, health_handler});
  routes.push_back(Route{"GET", "/api/local-ip", BodyKind::None, local_ip_handler});
  routes.push_back(json_route<store::AuthRequest>("POST", "/api/auth", staff::login_handler));
  routes.push_back(Route{"GET", "/api/bootstrap", BodyKind::None, backoffice::bootstrap_handler});
  routes.push_back(json_value_route("POST", "/api/onboarding/complete", backoffice::complete_onboarding_handler));
  routes.push_back(Route{"GET", "/api/state", BodyKind::None, backoffice::state_snapshot_handler});
  routes.push_back(json_value_route("PATCH", "/api/settings", backoffice::patch_settings_handler));
  routes.push_back(Route{"GET", "/api/payment-settings", BodyKind::None, backoffice::get_payment_settings_handler});
  routes.push_back(json_route<store::MerchantPaymentSettingsUpsert>("PUT", "/api/payment-settings",
                                                                   backoffice::save_payment_settings_handler));
  routes.push_back(json_route<store::UserCreateRequest>("POST", "/api/users", staff::create_user_handler));
  // A segment starting with a colon, such as :id, is a parameter. PATCH and DELETE here share one
  // pattern and differ only by method.
  routes.push_back(json_route<store::UserPatchRequest>("PATCH", "/api/users/:id", staff::update_user_handler));
  routes.push_back(Route{"DELETE", "/api/users/:id", BodyKind::None, staff::delete_user_handler});
  routes.push_back(json_route<store::ProductUpsertRequest>("POST", "/api/products", backoffice::upsert_product_handler));
  routes.push_back(
      json_route<store::ProductFullRequest>("POST", "/api/products/full", backoffice::upsert_product_full_handler));
  routes.push_back(Route{"DELETE", "/api/products/:id", BodyKind::None, backoffice::delete_product_handler});
  // Two parameters in one path: the product id and an image version.
  routes.push_back(
      Route{"GET", "/api/products/:id/image/:version", BodyKind::None, backoffice::product_picture_handler});
  routes.push_back(json_route<store::StockAdjustRequest>("POST", "/api/stock/adjust", backoffice::adjust_stock_handler));
  routes.push_back(json_route<store::SaveModifierGroupsRequest>("POST", "/api/modifier-groups",
                                                                backoffice::save_modifier_groups_handler));
  routes.push_back(Route{"GET", "/api/data", BodyKind::None, backoffice::data_handler});
  routes.push_back(Route{"GET", "/api/table-data", BodyKind::None, backoffice::table_data_handler});
  routes.push_back(Route{"GET", "/api/orders/active", BodyKind::None, orders::active_orders_handler});
  routes.push_back(json_route<store::StatusUpdateRequest>("POST", "/api/orders/:id/status", orders::order_status_handler));
  routes.push_back(json_route<store::PayOrderRequest>("POST", "/api/orders/:id/pay", orders::order_pay_handler));
  routes.push_back(Route{"POST", "/api/orders/:id/kitchen-ticket", BodyKind::None, orders::kitchen_ticket_handler});
  routes.push_back(json_route<store::SubmitOrderRequest>("POST", "/api/orders/submit", orders::submit_order_handler));
  routes.push_back(Route{"GET", "/api/orders/pending", BodyKind::None, orders::pending_orders_handler});
  // The id comes last in this path, unlike the /api/orders/:id/... routes above.
  routes.push_back(Route{"POST", "/api/orders/accept/:id", BodyKind::None, orders::accept_order_handler});
  routes.push_back(json_route<store::RecordOrderRequest>("POST", "/api/orders/record", orders::record_order_handler));
  routes.push_back(Route{"GET", "/api/orders/list", BodyKind::None, orders::list_orders_handler});
  routes.push_back(Route{"GET", "/api/orders/summary", BodyKind::None, orders::order_summary_handler});
  routes.push_back(Route{"GET", "/api/orders/history", BodyKind::None, orders::order_history_handler});
  routes.push_back(Route{"GET", "/api/floor", BodyKind::None, backoffice::get_floor_handler});
  routes.push_back(json_route<store::FloorArea>("PUT", "/api/floor/areas/:id", backoffice::save_floor_area_handler));
  routes.push_back(Route{"DELETE", "/api/floor/areas/:id", BodyKind::None, backoffice::delete_floor_area_handler});
  // The only route declared with BodyKind::Raw.
  routes.push_back(Route{"POST", "/api/floor/images", BodyKind::Raw, backoffice::upload_floor_image_handler});
  routes.push_back(Route{"GET", "/api/floor/images/:id", BodyKind::None, backoffice::get_floor_image_handler});
  routes.push_back(Route{"GET", "/api/backup/export", BodyKind::None, backoffice::export_backup_handler});
  // Built apart from the table because it also sets two fields of Route. before_body is set to the
  // admin check and too_large to backup_too_large, with kBackupImportLimit passed as the size
  // limit.
  Route import_route = json_outline_route("POST", "/api/backup/import", backoffice::import_backup_handler,
                                          backoffice::kBackupImportLimit);
  import_route.before_body = backoffice::require_admin_before_body;
  import_route.too_large = backoffice::backup_too_large;
  routes.push_back(std::move(import_route));
  routes.push_back(Route{"POST", "/api/reset", BodyKind::None, backoffice::reset_handler});
  routes.push_back(Route{"POST", "/api/telegram/link", BodyKind::None, telegram::telegram_link_handler});
  routes.push_back(Route{"DELETE", "/api/telegram/link", BodyKind::None, telegram::telegram_unlink_handler});
  routes.push_back(Route{"GET", "/api/telegram/link/status", BodyKind::None, telegram::telegram_link_status_handler});
  routes.push_back(Route{"POST", "/api/telegram/test", BodyKind::None, telegram::telegram_test_handler});
  routes.push_back(
      Route{"POST", "/api/telegram/daily-report", BodyKind::None, telegram::telegram_daily_report_handler});
  routes.push_back(json_value_route("POST", "/api/broadcast", broadcast_handler));
  // The extra true argument is given on this route alone.
  routes.push_back(Route{"GET", "/api/ws", BodyKind::None, http::ws_handler, true});
  // The only route outside /api; image files are served under their own prefix.
  routes.push_back(Route{"GET", "/product-images/:file", BodyKind::None, backoffice::product_image_file_handler});
  return routes;
}

std::shared_ptr<http::RequestService> build_pos_router(server::ApiState state,
                                                       std::shared_ptr<const std::filesystem::path> dist_dir,
                                                       std::filesystem::path index_html,
                                                       const http::EmbeddedSet* front_end) {
  // The empty braces pass a default-constructed argument between index_html and front_end.
  // pos_routes() is called again here, so every service gets a freshly built table.
  return http::make_request_service(std::move(state), pos_routes(), std::move(dist_dir), std::move(index_html), {},
                                    front_end);
}

}  // namespace brasvel::app
