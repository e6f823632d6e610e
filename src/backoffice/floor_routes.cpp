/*
 * Serves the floor plan: reading it and its images needs any session, while changing areas and
 * uploading images needs an administrator. Area saves and deletions run in write_with_revision and
 * answer through write_reply with the "floor" domain. An upload stores the request body as a blob
 * under a new id built from the clock and a random token, with a content type that is checked
 * before it is stored. When an image is served, served_photo_type checks the stored type again,
 * and the reply carries nosniff and a sandboxing policy.
 */
#include "backoffice/floor_routes.h"

#include <string>
#include <utility>

#include "common/time.h"
#include "server/db_task.h"
#include "server/sessions.h"
#include "store/floor_plan.h"
#include "store/revision.h"

namespace brasvel::backoffice {

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
// The policy lets nothing be loaded or run, allows only inline styles, and sandboxes the document.
constexpr std::string_view kUploadedPicturePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// Tab or 0x20 to 0x7E only (empty passes).
bool is_visible_ascii_or_tab(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above are rejected as well, so any non-ASCII text such as "é" fails.
    if (byte != 0x09 && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

// Tab, or 0x20 and above but not 0x7F.
bool is_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Unlike is_visible_ascii_or_tab, bytes of 0x80 and above pass; only control bytes other than
    // tab, and DEL, fail.
    if (byte != 0x09 && (byte < 0x20 || byte == 0x7F)) return false;
  }
  return true;
}

}  // namespace

std::string_view served_photo_type(std::string_view stored) {
  // For example, "text/html" and "image/png\n" both become octet-stream. The prefix check is
  // case-sensitive, so "Image/png" does too.
  if (!is_header_value(stored) || !stored.starts_with("image/")) return kOctetStream;
  return stored;
}

boost::asio::awaitable<Response> get_floor_handler(const ApiState& state, Request& request) {
  if (!find_session(state, request.headers)) co_return unauthorized();
  auto task = [](sqlite3* db) { return store::load_floor_plan(db); };
  auto outcome = co_await server::run_db(state, std::move(task));
  if (auto failed = closure_failure(outcome)) co_return std::move(*failed);
  co_return Response::json(200, Json{{"areas", store::floor_areas_to_json(*outcome.value())}});
}

boost::asio::awaitable<Response> save_floor_area_handler(const ApiState& state, Request& request,
                                                         store::FloorArea body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  // The path names the area, whatever ids the body carries.
  body.id = request.params["id"];
  // Each pin is moved to the path's area, so a pin cannot be saved into another area.
  for (auto& pin : body.pins) pin.areaId = body.id;
  auto task = [area = std::move(body)](sqlite3* db) {
    return store::write_with_revision(db, [&] { return store::save_floor_area(db, area); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return write_reply(state, outcome, {"floor"});
}

boost::asio::awaitable<Response> delete_floor_area_handler(const ApiState& state, Request& request) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  auto task = [id = request.params["id"]](sqlite3* db) {
    return store::write_with_revision(db, [&] { return store::delete_floor_area(db, id); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return write_reply(state, outcome, {"floor"});
}

boost::asio::awaitable<Response> upload_floor_image_handler(const ApiState& state, Request& request) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  const auto area_id = request.headers.get("x-area-id");
  // A missing, empty or non-ASCII header all get the same 400.
  if (!area_id || area_id->empty() || !is_visible_ascii_or_tab(*area_id)) {
    co_return Response::error(400, "Missing x-area-id");
  }
  std::string content_type(kOctetStream);
  // The given type is kept only when it is visible ASCII and starts with "image/", which is
  // stricter than the check at serving time.
  if (const auto given = request.headers.get("content-type");
      given && is_visible_ascii_or_tab(*given) && given->starts_with("image/")) {
    content_type = std::string(*given);
  }
  if (request.body.empty()) co_return Response::error(400, "Empty image");
  const std::string random = server::new_session_token();
  // An empty token means no random source was available, so no id is made and nothing is stored.
  if (random.empty()) co_return task_failed(Error{"no random source"});
  // For example, "fi-1000-" followed by the token.
  std::string id = "fi-" + std::to_string(unix_millis_now()) + "-" + random;

  // The body is moved into the task, so request.body is empty afterwards.
  auto task = [id, area = std::string(*area_id), type = std::move(content_type),
               bytes = std::move(request.body)](sqlite3* db) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The Blob points into bytes, which the task owns for the length of the call. The upload time
    // is stored as RFC 3339 UTC.
    return store::insert_floor_image(db, id, area, type, store::Blob(data, bytes.size()), now_rfc3339_utc());
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  if (auto failed = closure_failure(outcome)) co_return std::move(*failed);
  // The insert runs outside write_with_revision and the answer bypasses write_reply: the reply
  // holds only the new image's id.
  co_return Response::json(200, Json{{"imageId", id}});
}

boost::asio::awaitable<Response> get_floor_image_handler(const ApiState& state, Request& request) {
  if (!find_session(state, request.headers)) co_return unauthorized();
  auto task = [id = request.params["id"]](sqlite3* db) { return store::load_floor_image(db, id); };
  auto outcome = co_await server::run_db(state, std::move(task));
  if (!outcome) co_return task_failed(outcome.error());
  auto& image = outcome.value();
  if (!image) co_return Response::error(404, "Not found");
  Response response;
  // The stored type is checked again here, so a stored value that is not a safe image type is
  // served as octet-stream.
  response.headers.add("content-type", std::string(served_photo_type(image->content_type)));
  // Nothing in an uploaded picture (an SVG's script) runs, even when the
  // photo is opened on its own.
  response.headers.add("content-security-policy", std::string(kUploadedPicturePolicy));
  response.headers.add("x-content-type-options", "nosniff");
  response.body.assign(image->data.begin(), image->data.end());
  co_return response;
}

}  // namespace brasvel::backoffice
