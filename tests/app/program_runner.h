// The built program run as a child process for the tests that need the
// whole program, without a window unless a test asks for one.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "support/running_program.h"

namespace brasvel::testing {

// The built program in `cwd`, in this process's environment changed by
// `changes`; VELMOR_HEADLESS is 1 unless the changes say otherwise.
class Program : public RunningProgram {
 public:
  Program(const std::filesystem::path& cwd, Environment changes,
          const std::filesystem::path& executable = BRASVEL_EXECUTABLE,
          std::optional<unsigned> open_files = std::nullopt)
      : RunningProgram(executable, cwd, with_headless(std::move(changes)), open_files) {}

 private:
  static Environment with_headless(Environment changes) {
    changes.try_emplace("VELMOR_HEADLESS", "1");
    return changes;
  }
};

// The line the program writes once it serves; the port follows it.
inline constexpr std::string_view kListening = "[brasvel] PWA server listening on http://0.0.0.0:";

}  // namespace brasvel::testing
