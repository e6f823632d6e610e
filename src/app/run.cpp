#include "app/run.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/host_start.h"
#include "common/log.h"
#include "config/app_config.h"
#include "platform/data_dir.h"
#include "store/seed.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

// SIGINT and SIGTERM, blocked in this thread and so in every thread started
// after it; the main thread takes them with sigwait.
sigset_t block_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

// A PIN variable set to something unusable is named, its value never shown.
void warn_about_initial_pins() {
  for (const char* variable : {store::kInitialAdminPinVar, store::kInitialCashierPinVar}) {
    if (!store::initial_pin_env_valid(variable)) {
      log_host_line(std::string(variable) +
                    " is not four ASCII digits and is ignored; a new database gets the default PIN.");
    }
  }
}

}  // namespace

int run(int, char**) {
  const sigset_t stop_signals = block_stop_signals();
  // A peer or a reader that goes away must not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  warn_about_initial_pins();

  std::optional<fs::path> resource_dir = executable_dir();
  std::optional<fs::path> app_data_dir;
  if (auto base = platform::local_app_data_dir()) app_data_dir = *base / config::kIdentifier;
  store_pos_server_paths(std::move(resource_dir), std::move(app_data_dir));

  int received = 0;
  while (sigwait(&stop_signals, &received) != 0) {
  }
  // The host has no orderly shutdown and its detached thread is still
  // running: end without running static destructors under it.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace brasvel::app
