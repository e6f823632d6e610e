/*
 * Turns product pictures stored inline as data URLs into short addresses, and turns those
 * addresses and URLs back into ids and bytes. use_picture_addresses rewrites each data-URL image
 * in a products array to /api/products/<id>/image/<version>. The version comes from a SHA-256
 * digest obtained through the shared DigestMemo, and the memo is then trimmed to the products just
 * seen. read_picture_address parses such an address back into a decoded id and version, and
 * decode_data_url turns the stored text into the bytes and content type a picture is answered
 * with.
 */
#include "backoffice/product_pictures.h"

#include <array>
#include <set>

#include "common/ascii.h"
#include "common/base64.h"
#include "common/percent.h"
#include "platform/digest.h"

namespace brasvel::backoffice {

namespace {

constexpr std::string_view kDataScheme = "data:";
constexpr std::string_view kAddressStart = "/api/products/";
constexpr std::string_view kAddressImage = "/image/";
constexpr std::size_t kVersionDigits = 16;

// Compared without regard to case; a match answers with the spelling given here, so IMAGE/PNG is
// served as image/png.
constexpr std::array<std::string_view, 7> kPictureTypes = {
    "image/png", "image/jpeg", "image/gif", "image/webp", "image/avif", "image/bmp", "image/svg+xml"};

bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// The answered type of a data URL's media type: its essence when it is a
// picture type, else application/octet-stream.
std::string picture_type(std::string_view media_type) {
  // Only the essence before any parameter counts: " image/png ; charset=x" gives image/png, while
  // "text/plain" falls to application/octet-stream.
  const std::string_view essence = trim_ascii(media_type.substr(0, media_type.find(';')));
  for (const auto type : kPictureTypes) {
    if (iequals(essence, type)) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace

bool is_data_url(std::string_view image) { return image.starts_with(kDataScheme); }

std::string picture_version(server::DigestMemo& memo, std::string_view id, std::string_view image) {
  // The version is the first 16 hex digits of the SHA-256 hex digest of the stored text, so a
  // changed picture gives a changed address.
  return memo.digest_of(id, image,
                        [](std::string_view text) { return platform::sha256_hex(text).substr(0, kVersionDigits); });
}

std::string picture_address(std::string_view id, std::string_view version) {
  std::string address(kAddressStart);
  // The id is percent-encoded so that a slash inside it cannot split the path: id a/b gives
  // /api/products/a%2Fb/image/<version>.
  address += percent_encode_component(id);
  address += kAddressImage;
  address += version;
  return address;
}

std::optional<PictureAddress> read_picture_address(std::string_view text) {
  if (!text.starts_with(kAddressStart)) return std::nullopt;
  text.remove_prefix(kAddressStart.size());
  // An empty id too: no route serves its address, but a save sending it
  // back still keeps the picture.
  const auto slash = text.find('/');
  // The id ends at the first raw slash; for /api/products/a%2Fb/image/3f that is a%2Fb, which
  // decodes to a/b.
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view id = text.substr(0, slash);
  text.remove_prefix(slash);
  if (!text.starts_with(kAddressImage)) return std::nullopt;
  const std::string_view version = text.substr(kAddressImage.size());
  // Any non-empty version without a slash is accepted; it is not checked to be hexadecimal or 16
  // digits long.
  if (version.empty() || version.find('/') != std::string_view::npos) return std::nullopt;
  return PictureAddress{percent_decode(id), std::string(version)};
}

void use_picture_addresses(Json& products, server::DigestMemo& memo) {
  // Holds views into each product's id string, which stays untouched while only its image is
  // replaced, so the views stay valid until keep_only has run.
  std::set<std::string_view> pictured;
  if (products.is_array()) {
    for (auto& product : products) {
      if (!product.is_object()) continue;
      const auto id = product.find("id");
      const auto image = product.find("image");
      if (id == product.end() || image == product.end() || !id->is_string() || !image->is_string()) continue;
      const auto& id_text = id->get_ref<const std::string&>();
      const auto& image_text = image->get_ref<const std::string&>();
      if (!is_data_url(image_text)) continue;
      pictured.insert(id_text);
      *image = picture_address(id_text, picture_version(memo, id_text, image_text));
    }
  }
  // Runs even when products is not an array, and then no id is kept.
  memo.keep_only(pictured);
}

std::optional<DecodedPicture> decode_data_url(std::string_view url) {
  if (!is_data_url(url)) return std::nullopt;
  url.remove_prefix(kDataScheme.size());
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view media_type = trim_ascii(url.substr(0, comma));
  // Percent-decoding comes before any base64 decoding, so %2B in a base64 body is read as +.
  std::string body = percent_decode(url.substr(comma + 1));

  // ";base64" at the end of the media type, blanks allowed around it.
  bool base64 = false;
  // Only the last parameter is tested: "image/png;base64" is base64 with media type image/png,
  // while "image/png;base64;x=1" is read as percent-encoded text.
  if (const auto semicolon = media_type.rfind(';'); semicolon != std::string_view::npos) {
    if (iequals(trim_ascii(media_type.substr(semicolon + 1)), "base64")) {
      base64 = true;
      media_type = media_type.substr(0, semicolon);
    }
  }
  DecodedPicture picture;
  picture.content_type = picture_type(media_type);
  if (base64) {
    auto bytes = base64_decode_forgiving(body);
    // A base64 body that cannot be decoded makes the whole URL unreadable rather than answering
    // partial bytes.
    if (!bytes) return std::nullopt;
    picture.bytes = std::move(*bytes);
  } else {
    picture.bytes = std::move(body);
  }
  return picture;
}

}  // namespace brasvel::backoffice
