/*
 * Compares two byte strings for equality, folding only ASCII A to Z onto a to z, so every other
 * byte, including non-ASCII ones, must match exactly.
 */
#include "common/ascii.h"

#include <algorithm>

namespace brasvel {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace brasvel
