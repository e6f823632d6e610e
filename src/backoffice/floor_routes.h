// The floor-plan routes:
//   GET    /api/floor              get_floor_handler           staff   {"areas":[...]}
//   PUT    /api/floor/areas/:id    save_floor_area_handler     admin   "floor"
//   DELETE /api/floor/areas/:id    delete_floor_area_handler   admin   "floor"
//   POST   /api/floor/images       upload_floor_image_handler  admin   {"imageId"} (no revision, no broadcast)
//   GET    /api/floor/images/:id   get_floor_image_handler     staff   the photo's bytes, under a
//                                                                       policy that lets nothing in it run
#pragma once

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "backoffice/route_replies.h"
#include "store/floor_records.h"

namespace brasvel::backoffice {

boost::asio::awaitable<Response> get_floor_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> save_floor_area_handler(const ApiState& state, Request& request, store::FloorArea body);
boost::asio::awaitable<Response> delete_floor_area_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> upload_floor_image_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> get_floor_image_handler(const ApiState& state, Request& request);

// The content type a stored photo is served with: the stored one when it is
// a well-formed header value of an "image/" type, else
// application/octet-stream.
std::string_view served_photo_type(std::string_view stored);

}  // namespace brasvel::backoffice
