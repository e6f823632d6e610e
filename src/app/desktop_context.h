// The desktop application's context: the fixed configuration (identity and
// the one window) with the front end built into the program, made once, on a
// thread of its own with an 8 MiB stack, before the window exists.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "http/embedded_assets.h"

namespace brasvel::app {

struct WindowSettings {
  std::string title;
  int width = 0;  // restored
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = true;  // restored, in the middle of the screen
  bool maximized = true;
  bool decorated = false;
};

struct AppContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  WindowSettings window;
  const http::EmbeddedSet* front_end = nullptr;
  std::string_view icon_png;
};

// The context of this program's configuration over `front_end`, whose entry
// page must be there and read back whole.
Result<AppContext> generated_app_context(const http::EmbeddedSet& front_end);

// generated_app_context on a new thread with an 8 MiB stack, waited for at
// once. Its failure says which step failed, as the log line tells it.
Result<AppContext> build_app_context(const http::EmbeddedSet& front_end);

}  // namespace brasvel::app
