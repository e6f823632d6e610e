// Keeps the computer from going to sleep while the POS window is open (the
// display may still sleep): the desktop session's suspend inhibitor through
// GTK, else a "sleep" block lock of logind, whose descriptor is held until
// released. When both are refused, one log line says so.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace brasvel::platform {

// The two ways to hold the system awake, replaceable for tests.
struct SleepInhibitors {
  // The session's inhibitor: a cookie, 0 when refused.
  std::function<unsigned()> session_inhibit;
  std::function<void(unsigned cookie)> session_uninhibit;
  // logind's lock: a descriptor to keep open, or why there is none.
  std::function<Result<int>()> logind_inhibit;
};

// logind's Inhibit("sleep", who, why, "block") on the system bus.
Result<int> logind_inhibit_sleep(const std::string& who, const std::string& why);

// GTK's suspend inhibitor for `window`, then logind's.
SleepInhibitors window_sleep_inhibitors(GtkApplication* app, GtkWindow* window, std::string who, std::string why);

class KeepAwake {
 public:
  KeepAwake() = default;
  ~KeepAwake() { release(); }
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // Takes the first inhibitor that works; `log` gets one line when none does.
  void acquire(SleepInhibitors inhibitors, const std::function<void(std::string)>& log);
  // Gives back what acquire took; again does nothing.
  void release();

  bool held() const { return cookie_ != 0 || fd_ >= 0; }

 private:
  SleepInhibitors inhibitors_;
  unsigned cookie_ = 0;
  int fd_ = -1;
};

}  // namespace brasvel::platform
