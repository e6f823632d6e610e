// Base64 in its standard form (RFC 4648: the alphabet with '+' and '/',
// padded with '='): how the desktop bridge carries a file's bytes, which
// survives any cut between pieces; and as data URLs carry pictures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brasvel {

std::string base64_encode(std::string_view bytes);

// The bytes of `text`; nothing when it is not base64 in exactly that form
// (another character, a length that is not a multiple of 4, padding before
// the end, leftover bits that are not zero).
std::optional<std::string> base64_decode(std::string_view text);

// The bytes of `text` read as browsers read base64 in data URLs: ASCII white
// space is skipped, the padding may be left out, leftover bits are dropped;
// nothing for another character or a length that cannot be base64.
std::optional<std::string> base64_decode_forgiving(std::string_view text);

}  // namespace brasvel
