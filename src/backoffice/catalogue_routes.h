// The catalogue routes:
//   POST   /api/products           upsert_product_handler        admin   "products"
//   POST   /api/products/full      upsert_product_full_handler   admin   "products", "modifier_groups"
//   DELETE /api/products/:id       delete_product_handler        admin   "products", "modifier_groups"
//   POST   /api/modifier-groups    save_modifier_groups_handler  admin   "modifier_groups"
//   POST   /api/stock/adjust       adjust_stock_handler          staff   "products"
//   GET    /product-images/:file   product_image_file_handler    public  (a picture file, or a bare 400/404)
//   GET    /api/products/:id/image/:version
//                                  product_picture_handler       public  (a product's inline picture)
// The writes answer {"revision","success":true} after telling every screen
// which domains changed. A product saved with a picture address as its image
// (backoffice/product_pictures.h) keeps the stored data URL of the product
// that address names; 400 {"error":"Unknown product picture"} when there is
// none.
//
// The inline picture is answered decoded, with its picture type (else
// application/octet-stream), nosniff and a sandboxing content security
// policy: for the current version cached for a year with its version as
// entity tag (304 for a matching If-None-Match), for an earlier one the
// present picture with no-store. 404 {"error":"Not found"} when the product
// has no data URL that can be decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "backoffice/route_replies.h"
#include "store/request_records.h"

namespace brasvel::backoffice {

boost::asio::awaitable<Response> upsert_product_handler(const ApiState& state, Request& request,
                                                        store::ProductUpsertRequest body);
boost::asio::awaitable<Response> upsert_product_full_handler(const ApiState& state, Request& request,
                                                             store::ProductFullRequest body);
boost::asio::awaitable<Response> delete_product_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> save_modifier_groups_handler(const ApiState& state, Request& request,
                                                              store::SaveModifierGroupsRequest body);
boost::asio::awaitable<Response> adjust_stock_handler(const ApiState& state, Request& request,
                                                      store::StockAdjustRequest body);
boost::asio::awaitable<Response> product_image_file_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> product_picture_handler(const ApiState& state, Request& request);

// The picture file name in a decoded path parameter: its last component,
// with "/" and "\" both separating, a drive ("C:") or UNC ("\\server\share")
// prefix dropped and "." components passed over. Nothing when there is no
// name, when it is "..", or when the parameter holds a NUL byte.
std::optional<std::string> product_picture_name(std::string_view parameter);

// The content type of a picture name by its extension, compared exactly:
// png, jpg, jpeg, gif, webp, svg; application/octet-stream otherwise.
std::string_view product_picture_type(std::string_view name);

}  // namespace brasvel::backoffice
