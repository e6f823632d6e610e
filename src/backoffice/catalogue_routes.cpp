/*
 * Handles the catalogue's writes and its two picture reads. Product saves go through save_product,
 * which resolves a picture address inside the same write_with_revision transaction as the upsert;
 * save_reply then turns the outcome into a 400 or a written reply naming the changed domains. The
 * other writes wrap one store call in write_with_revision and answer through write_reply. Picture
 * files are read in a task run through state.blocking, from the front-end folder or from the
 * built-in files. Inline pictures are decoded from the product's stored data URL, and their cache
 * headers depend on whether the address carries the current picture_version.
 */
#include "backoffice/catalogue_routes.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "backoffice/product_pictures.h"
#include "common/time.h"
#include "platform/folder_paths.h"
#include "platform/text_file.h"
#include "server/db_task.h"
#include "store/modifier_groups.h"
#include "store/products.h"
#include "store/revision.h"
#include "store/stock_movements.h"

namespace brasvel::backoffice {

namespace {

namespace fs = std::filesystem;

// Both kinds of slash split the parameter, so a Windows-style path is taken apart like a Unix one.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// A status with no body, unlike Response::error, which carries a JSON error.
Response bare(int status) {
  Response response;
  response.status = status;
  return response;
}

// Saves `product` and then the changes of `more()` in one write. A picture
// address as its image stands for the stored data URL of the product it
// names, read inside the same transaction; when that product has none,
// nothing is written and the outcome is nothing.
template <class More>
store::DbResult<std::optional<std::int64_t>> save_product(sqlite3* db, store::ProductUpsertRequest& product,
                                                          More&& more) {
  // This tells the deliberate no_rows failure apart from a real database error, because both come
  // back as a failed revision.
  bool unknown_picture = false;
  auto revision = store::write_with_revision(db, [&]() -> store::DbResult<void> {
    // When the image parses as a picture address, its id names the product whose stored picture is
    // copied in.
    if (const auto address = read_picture_address(product.image)) {
      auto stored = store::load_product_image(db, address->id);
      if (!stored) return fail(std::move(stored).error());
      // An absent image and a stored image that is not a data URL are both treated as an unknown
      // picture.
      if (!*stored || !is_data_url(**stored)) {
        unknown_picture = true;
        return fail(store::DbError::no_rows());  // ends the transaction before any write
      }
      // The request's image becomes the stored data URL, so the upsert stores the picture itself
      // and not the address.
      product.image = std::move(**stored);
    }
    // more() runs only after the product row is upserted, inside the same transaction.
    if (auto upserted = store::upsert_product(db, product); !upserted) return upserted;
    return more();
  });
  // This is checked before revision, so the deliberate failure becomes an empty outcome instead of
  // an error reply.
  if (unknown_picture) return std::optional<std::int64_t>();
  if (!revision) return fail(std::move(revision).error());
  return std::optional<std::int64_t>(*revision);
}

// Task and database failures are answered first, an empty revision gets 400 "Unknown product
// picture", and anything else is written with the given domains.
Response save_reply(const ApiState& state, const Result<store::DbResult<std::optional<std::int64_t>>>& outcome,
                    std::vector<std::string> domains) {
  if (auto failed = closure_failure(outcome)) return std::move(*failed);
  const std::optional<std::int64_t>& revision = *outcome.value();
  if (!revision) return Response::error(400, "Unknown product picture");
  return written(state, *revision, std::move(domains));
}

}  // namespace

// For example, "C:\pics\cake.png" splits into "C:", "pics" and "cake.png", and gives "cake.png";
// "../x.png" gives "x.png", because only the last kept component counts.
std::optional<std::string> product_picture_name(std::string_view parameter) {
  if (parameter.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Using <= yields a final empty component after a trailing separator, and a single empty
  // component for an empty parameter, so components is never empty when components[0] is read
  // below.
  while (start <= parameter.size()) {
    std::size_t end = start;
    while (end < parameter.size() && !is_separator(parameter[end])) ++end;
    components.push_back(parameter.substr(start, end - start));
    start = end + 1;
  }
  std::size_t first = 0;
  if (parameter.size() >= 2 && is_separator(parameter[0]) && is_separator(parameter[1])) {
    // For example, "\\srv\share\a.png" splits into "", "", "srv", "share" and "a.png", so the
    // search starts at "a.png"; a bare "//" has only three components and gives nothing.
    first = 4;  // "", "", server, share: a UNC prefix
  } else if (parameter.size() >= 2 && parameter[1] == ':' &&
             ((parameter[0] >= 'A' && parameter[0] <= 'Z') || (parameter[0] >= 'a' && parameter[0] <= 'z'))) {
    components[0].remove_prefix(2);  // a drive prefix
  }
  std::optional<std::string_view> last;
  for (std::size_t i = first; i < components.size(); ++i) {
    // Empty and "." components are skipped, so "a/./" gives "a".
    if (!components[i].empty() && components[i] != ".") last = components[i];
  }
  // ".." is rejected only as the last kept component; earlier ones were already passed over.
  if (!last || *last == "..") return std::nullopt;
  return std::string(*last);
}

std::string_view product_picture_type(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot alone, as in ".png", counts as no extension. Comparisons are case-sensitive, so
  // "cake.PNG" is also served as octet-stream.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string_view extension = name.substr(dot + 1);
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  return "application/octet-stream";
}

boost::asio::awaitable<Response> upsert_product_handler(const ApiState& state, Request& request,
                                                        store::ProductUpsertRequest body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  // mutable, because save_product takes the product by reference and may replace its image.
  auto task = [product = std::move(body)](sqlite3* db) mutable {
    // A no-op more(): only the product row is written.
    return save_product(db, product, [] { return store::DbResult<void>(); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return save_reply(state, outcome, {"products"});
}

boost::asio::awaitable<Response> upsert_product_full_handler(const ApiState& state, Request& request,
                                                             store::ProductFullRequest body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  auto task = [full = std::move(body)](sqlite3* db) mutable {
    // The modifier groups are saved under the product's own id, after it and in the same
    // transaction.
    return save_product(db, full.product,
                        [&] { return store::save_modifier_groups(db, full.product.id, full.modifier_groups); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return save_reply(state, outcome, {"products", "modifier_groups"});
}

boost::asio::awaitable<Response> delete_product_handler(const ApiState& state, Request& request) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  auto task = [id = request.params["id"]](sqlite3* db) {
    return store::write_with_revision(db, [&] { return store::delete_product(db, id); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return write_reply(state, outcome, {"products", "modifier_groups"});
}

boost::asio::awaitable<Response> save_modifier_groups_handler(const ApiState& state, Request& request,
                                                              store::SaveModifierGroupsRequest body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  auto task = [save = std::move(body)](sqlite3* db) {
    return store::write_with_revision(db, [&] { return store::save_modifier_groups(db, save.product_id, save.groups); });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return write_reply(state, outcome, {"modifier_groups"});
}

boost::asio::awaitable<Response> adjust_stock_handler(const ApiState& state, Request& request,
                                                      store::StockAdjustRequest body) {
  // Any signed-in session may adjust stock, not only an administrator.
  if (!find_session(state, request.headers)) co_return unauthorized();
  // The forward-only clock keeps two adjustments within one millisecond apart.
  std::string movement_id = "adj-" + body.product_id + "-" + std::to_string(forward_unix_millis());
  auto task = [movement_id = std::move(movement_id), adjust = std::move(body)](sqlite3* db) {
    return store::write_with_revision(db, [&] {
      return store::record_stock_movement(db, movement_id, adjust.product_id, adjust.delta, adjust.reason);
    });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return write_reply(state, outcome, {"products"});
}

// There is no session check: pictures are public. A name that fails validation gets 400 before any
// file is touched.
boost::asio::awaitable<Response> product_image_file_handler(const ApiState& state, Request& request) {
  const auto name = product_picture_name(request.params["file"]);
  if (!name) co_return bare(400);
  // With neither a front-end folder nor built-in files there is nothing to look in.
  if (!state.dist_dir && !state.built_in_file) co_return bare(404);
  // Only the one validated name is ever joined to a folder, and a symbolic
  // link may not lead out of the front-end folder.
  auto task = [base = state.dist_dir, built_in = state.built_in_file, file = *name]() -> std::optional<std::string> {
    // Without a folder, the built-in files are tried under /product-images/ first, then at the
    // root.
    if (!base) {
      auto bytes = built_in("/product-images/" + file);
      return bytes ? bytes : built_in("/" + file);
    }
    std::error_code ec;
    // The root is resolved first so that canonical_inside compares resolved paths; a missing
    // folder gives nothing.
    const fs::path root = fs::canonical(*base, ec);
    if (ec) return std::nullopt;
    for (const fs::path& candidate : {root / "product-images" / file, root / file}) {
      const auto inside = platform::canonical_inside(candidate, root);
      // A candidate that resolves outside the root, or cannot be resolved, is skipped and the next
      // one is tried.
      if (!inside) continue;
      if (auto bytes = platform::read_whole_file(*inside)) return std::move(bytes).value();
    }
    return std::nullopt;
  };
  auto read = co_await server::run_blocking(*state.blocking, std::move(task));
  // Both a failed task and a file found in neither place answer a bare 404.
  if (!read || !read.value()) co_return bare(404);
  Response response;
  // The type comes from the validated name's extension, not from the file's bytes.
  response.headers.add("content-type", std::string(product_picture_type(*name)));
  // 604800 seconds is seven days.
  response.headers.add("cache-control", "public, max-age=604800");
  response.body = std::move(*read.value());
  co_return response;
}

boost::asio::awaitable<Response> product_picture_handler(const ApiState& state, Request& request) {
  const std::string id = request.params["id"];
  auto task = [id](sqlite3* db) { return store::load_product_image(db, id); };
  auto outcome = co_await server::run_db(state, std::move(task));
  if (auto failed = closure_failure(outcome)) co_return std::move(*failed);
  const std::optional<std::string>& image = *outcome.value();
  // A stored image that is not a decodable data URL is treated like no image.
  auto picture = image ? decode_data_url(*image) : std::nullopt;
  if (!picture) co_return Response::error(404, "Not found");

  // The current version of the stored picture, from state.picture_digests, compared with the
  // version in the address.
  const std::string version = picture_version(*state.picture_digests, id, *image);
  Response response;
  response.headers.add("content-type", picture->content_type);
  // Never read as another type, and never run: a stored SVG or HTML page
  // may hold script.
  response.headers.add("x-content-type-options", "nosniff");
  response.headers.add("content-security-policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  // For example, version "abc" gives the entity tag "\"abc\"", sent with immutable caching.
  if (request.params["version"] == version) {
    const std::string etag = "\"" + version + "\"";
    response.headers.add("cache-control", std::string(server::kImmutableCaching));
    response.headers.add("etag", etag);
    if (server::none_match_names(request, etag)) {
      // The 304 keeps the headers but has no body.
      response.status = 304;
      co_return response;
    }
  } else {
    // An address from before the picture changed: the present picture, kept nowhere.
    response.headers.add("cache-control", "no-store");
  }
  // The decoded bytes are the body for both the current and the earlier address.
  response.body = std::move(picture->bytes);
  co_return response;
}

}  // namespace brasvel::backoffice
