// Trimming of white space: the characters with the Unicode White_Space
// property (ASCII tab, line breaks and space among them), in UTF-8 text.
#pragma once

#include <string_view>

namespace brasvel {

// `text` without its leading and trailing White_Space characters. Bytes that
// are not part of such a character (invalid UTF-8 included) end the trim.
std::string_view trim_white_space(std::string_view text);

}  // namespace brasvel
