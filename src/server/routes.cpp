// The route table of the host: the whole API surface, in registration order.
#include "backoffice/backup_routes.h"
#include "backoffice/catalogue_routes.h"
#include "backoffice/floor_routes.h"
#include "backoffice/settings_routes.h"
#include "backoffice/snapshot_routes.h"
#include "server/broadcast.h"
#include "server/health.h"
#include "server/login.h"
#include "server/router.h"
#include "server/users_routes.h"
#include "server/websocket_route.h"
#include "store/floor_records.h"
#include "store/request_records.h"

namespace brasvel::server {

namespace {

// Routes whose handlers are not built yet. They already read their bodies
// as they will, so a body that cannot be read is refused before the 501.
Route pending(std::string method, std::string pattern) {
  return Route{std::move(method), std::move(pattern), BodyKind::None, not_implemented};
}

template <class Record>
asio::awaitable<Response> not_implemented_record(const ApiState& state, Request& request, Record) {
  return not_implemented(state, request);
}

template <class Record>
Route pending_record(std::string method, std::string pattern) {
  return json_route<Record>(std::move(method), std::move(pattern), not_implemented_record<Record>);
}

}  // namespace

std::vector<Route> pos_routes() {
  std::vector<Route> routes;
  routes.reserve(44);
  routes.push_back(Route{"GET", "/api/health", BodyKind::None, health_handler});
  routes.push_back(Route{"GET", "/api/local-ip", BodyKind::None, local_ip_handler});
  routes.push_back(json_route<store::AuthRequest>("POST", "/api/auth", login_handler));
  routes.push_back(Route{"GET", "/api/bootstrap", BodyKind::None, backoffice::bootstrap_handler});
  routes.push_back(json_value_route("POST", "/api/onboarding/complete", backoffice::complete_onboarding_handler));
  routes.push_back(Route{"GET", "/api/state", BodyKind::None, backoffice::state_snapshot_handler});
  routes.push_back(json_value_route("PATCH", "/api/settings", backoffice::patch_settings_handler));
  routes.push_back(Route{"GET", "/api/payment-settings", BodyKind::None, backoffice::get_payment_settings_handler});
  routes.push_back(json_route<store::MerchantPaymentSettingsUpsert>("PUT", "/api/payment-settings",
                                                                   backoffice::save_payment_settings_handler));
  routes.push_back(json_route<store::UserCreateRequest>("POST", "/api/users", create_user_handler));
  routes.push_back(json_route<store::UserPatchRequest>("PATCH", "/api/users/:id", update_user_handler));
  routes.push_back(Route{"DELETE", "/api/users/:id", BodyKind::None, delete_user_handler});
  routes.push_back(json_route<store::ProductUpsertRequest>("POST", "/api/products", backoffice::upsert_product_handler));
  routes.push_back(
      json_route<store::ProductFullRequest>("POST", "/api/products/full", backoffice::upsert_product_full_handler));
  routes.push_back(Route{"DELETE", "/api/products/:id", BodyKind::None, backoffice::delete_product_handler});
  routes.push_back(json_route<store::StockAdjustRequest>("POST", "/api/stock/adjust", backoffice::adjust_stock_handler));
  routes.push_back(json_route<store::SaveModifierGroupsRequest>("POST", "/api/modifier-groups",
                                                                backoffice::save_modifier_groups_handler));
  routes.push_back(Route{"GET", "/api/data", BodyKind::None, backoffice::data_handler});
  routes.push_back(Route{"GET", "/api/table-data", BodyKind::None, backoffice::table_data_handler});
  routes.push_back(pending("GET", "/api/orders/active"));
  routes.push_back(pending_record<store::StatusUpdateRequest>("POST", "/api/orders/:id/status"));
  routes.push_back(pending_record<store::PayOrderRequest>("POST", "/api/orders/:id/pay"));
  routes.push_back(pending("POST", "/api/orders/:id/kitchen-ticket"));
  routes.push_back(pending_record<store::SubmitOrderRequest>("POST", "/api/orders/submit"));
  routes.push_back(pending("GET", "/api/orders/pending"));
  routes.push_back(pending("POST", "/api/orders/accept/:id"));
  routes.push_back(pending_record<store::RecordOrderRequest>("POST", "/api/orders/record"));
  routes.push_back(pending("GET", "/api/orders/list"));
  routes.push_back(Route{"GET", "/api/floor", BodyKind::None, backoffice::get_floor_handler});
  routes.push_back(json_route<store::FloorArea>("PUT", "/api/floor/areas/:id", backoffice::save_floor_area_handler));
  routes.push_back(Route{"DELETE", "/api/floor/areas/:id", BodyKind::None, backoffice::delete_floor_area_handler});
  routes.push_back(Route{"POST", "/api/floor/images", BodyKind::Raw, backoffice::upload_floor_image_handler});
  routes.push_back(Route{"GET", "/api/floor/images/:id", BodyKind::None, backoffice::get_floor_image_handler});
  routes.push_back(Route{"GET", "/api/backup/export", BodyKind::None, backoffice::export_backup_handler});
  Route import_route = json_value_route("POST", "/api/backup/import", backoffice::import_backup_handler,
                                        backoffice::kBackupImportLimit);
  import_route.before_body = backoffice::require_admin_before_body;
  routes.push_back(std::move(import_route));
  routes.push_back(Route{"POST", "/api/reset", BodyKind::None, backoffice::reset_handler});
  routes.push_back(pending("POST", "/api/telegram/link"));
  routes.push_back(pending("DELETE", "/api/telegram/link"));
  routes.push_back(pending("GET", "/api/telegram/link/status"));
  routes.push_back(pending("POST", "/api/telegram/test"));
  routes.push_back(pending("POST", "/api/telegram/daily-report"));
  routes.push_back(json_value_route("POST", "/api/broadcast", broadcast_handler));
  routes.push_back(Route{"GET", "/api/ws", BodyKind::None, ws_handler, true});
  routes.push_back(Route{"GET", "/product-images/:file", BodyKind::None, backoffice::product_image_file_handler});
  return routes;
}

}  // namespace brasvel::server
