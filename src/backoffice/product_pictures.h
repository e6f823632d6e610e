// Product pictures stored inline as data URLs, and the addresses that stand
// for them in the lean snapshots (?images=url):
//   /api/products/<id, encoded as encodeURIComponent does>/image/<version>
// The version is the first 16 hexadecimal digits of the SHA-256 digest of
// the stored text, so the address changes whenever the picture does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "server/digest_memo.h"

namespace brasvel::backoffice {

// Whether a stored image is an inline picture: it begins with "data:".
bool is_data_url(std::string_view image);

// The version of product `id`'s stored image, through `memo`.
std::string picture_version(server::DigestMemo& memo, std::string_view id, std::string_view image);

std::string picture_address(std::string_view id, std::string_view version);

struct PictureAddress {
  std::string id;  // decoded
  std::string version;
};

// The product id and version that a picture address names; nothing for any
// other text.
std::optional<PictureAddress> read_picture_address(std::string_view text);

// In a JSON array of products, the image of each product with a data URL
// becomes its picture address; `memo` then keeps only those products.
void use_picture_addresses(Json& products, server::DigestMemo& memo);

struct DecodedPicture {
  std::string content_type;  // one of the picture types, else application/octet-stream
  std::string bytes;
};

// The bytes of a data URL, base64 or percent-encoded, with the content type
// it is answered with; nothing for text that is not a data URL or cannot be
// decoded.
std::optional<DecodedPicture> decode_data_url(std::string_view url);

}  // namespace brasvel::backoffice
