// Helpers for the window tests, which run on a private X display with a
// window manager (tests/support/with-display.sh): spinning GTK's main loop
// until something happened, running script in the page, driving the pointer
// and keyboard with xdotool, and reading the window's frame.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json_write.h"
#include "common/result.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace brasvel::testing {

using namespace std::chrono_literals;

// Runs the default main context until `done` holds; false when it did not
// within `limit` (a safety limit, not a timing).
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);

// Starts `body` as an async function in the page (it may await and return);
// the test can go on acting while the page awaits, then wait for the result.
class PageCall {
 public:
  PageCall(WebKitWebView* view, const std::string& body);
  PageCall(const PageCall&) = delete;
  PageCall& operator=(const PageCall&) = delete;

  // Spins the main loop until the script returned (within `limit`): the
  // JSON of what it returned, or the script's error.
  Result<Json> wait(std::chrono::milliseconds limit = 20s);

 private:
  bool finished_ = false;
  std::optional<std::string> json_;
  std::string error_;
};

// PageCall(view, body).wait().
Result<Json> run_in_page(WebKitWebView* view, const std::string& body);

// Runs a program to its end while the main loop keeps running; its exit
// status, -1 when it could not start.
int run_program(const std::vector<std::string>& argv);

// xdotool with these arguments.
int xdotool(const std::vector<std::string>& args);

struct Frame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Frame&) const = default;
};

// The window's frame on the screen, as the window manager placed it.
Frame frame_of(GtkWindow* window);

// The screen's size.
Frame screen_frame(GtkWindow* window);

}  // namespace brasvel::testing
