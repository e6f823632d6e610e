// The window's icon: the application's 32 by 32 RGBA picture (a PNG), built
// into the program from the configuration's icon file.
#pragma once

#include <string_view>

namespace brasvel::app {

std::string_view window_icon_png();

}  // namespace brasvel::app
