// Helpers for the window tests, which run on a private X display with a
// window manager (tests/support/with-display.sh): spinning GTK's main loop
// until something happened, running script in the page, driving the pointer
// and keyboard with xdotool, and reading the window's frame.
#pragma once

#include <chrono>
#include <cstdint>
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

// While it lives, the longest time the default main context went without
// running a timer of 1 ms: how long the window could answer nothing.
class MainLoopGaps {
 public:
  MainLoopGaps();
  ~MainLoopGaps();
  MainLoopGaps(const MainLoopGaps&) = delete;
  MainLoopGaps& operator=(const MainLoopGaps&) = delete;

  std::chrono::milliseconds longest() const { return std::chrono::milliseconds(longest_us_ / 1000); }

 private:
  unsigned source_ = 0;
  std::int64_t last_us_ = 0;
  std::int64_t longest_us_ = 0;
};

// Runs a program to its end while the main loop keeps running; its exit
// status, -1 when it could not start.
int run_program(const std::vector<std::string>& argv);

// xdotool with these arguments.
int xdotool(const std::vector<std::string>& args);

// The X window of `window`, as xdotool's arguments name it.
std::string x_window_id(GtkWindow* window);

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
