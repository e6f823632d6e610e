#include "app/run.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop_app.h"
#include "app/desktop_context.h"
#include "app/host_database.h"
#include "app/host_start.h"
#include "common/log.h"
#include "config/app_config.h"
#include "http/embedded_assets.h"
#include "platform/data_dir.h"
#include "platform/free_memory.h"
#include "platform/open_files.h"
#include "platform/stop_signals.h"
#include "store/seed.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

// A PIN variable set to something unusable is named, its value never shown.
void warn_about_initial_pins() {
  for (const char* variable : {store::kInitialAdminPinVar, store::kInitialCashierPinVar}) {
    if (!store::initial_pin_env_valid(variable)) {
      log_host_line(std::string(variable) +
                    " is not four ASCII digits and is ignored; a new database gets the default PIN.");
    }
  }
}

// VELMOR_HEADLESS=1: the host alone, GTK untouched.
bool headless_requested() {
  const char* value = std::getenv("VELMOR_HEADLESS");
  return value != nullptr && std::string_view(value) == "1";
}

// How long the end waits for the database's last work (its checkpoint's wait
// for other programs included), so that a stop ends the program well within
// 5 s.
constexpr std::chrono::milliseconds kDatabaseCloseLimit{4000};

// The database is left as one complete file; the host itself has no orderly
// shutdown and its detached thread may still be running: end without running
// static destructors under it. Stop signals that come meanwhile change
// nothing.
[[noreturn]] void end_program(int code) {
  close_host_databases(kDatabaseCloseLimit);
  std::fflush(nullptr);
  std::_Exit(code);
}

[[noreturn]] void run_host_alone() {
  std::optional<fs::path> resource_dir = executable_dir();
  std::optional<fs::path> app_data_dir;
  if (auto base = platform::local_app_data_dir()) app_data_dir = *base / config::kIdentifier;
  store_pos_server_paths(std::move(resource_dir), std::move(app_data_dir));

  platform::wait_for_stop_request();
  end_program(0);
}

[[noreturn]] void run_window() {
  auto context = build_app_context(http::embedded_front_end());
  if (!context) {
    log_host_line(context.error().message);
    end_program(101);
  }
  end_program(run_desktop_app(*context));
}

}  // namespace

int run(int, char**) {
  // Caught since before the libraries started (main.cpp); again in case one
  // of their constructors replaced the handler.
  platform::catch_stop_signals();
  // A peer or a reader that goes away must not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  // Large blocks go back to the system when freed; small requests keep their
  // threads' heaps.
  platform::set_allocator_bounds();
  warn_about_initial_pins();
  // Every screen and phone of the shop holds connections: as many files as
  // the system allows.
  if (const auto limit = platform::raise_open_file_limit()) {
    log_host_line("open files limit: " + std::to_string(*limit));
  }
  // Served to the LAN when no dist folder is found.
  set_built_in_front_end(&http::embedded_front_end());

  if (!headless_requested()) {
    if (open_display()) run_window();
    log_host_line("no display: running without a window");
  }
  run_host_alone();
}

}  // namespace brasvel::app
