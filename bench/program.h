// The program as people start it, for the benchmarks that measure it: a
// build's launcher `brasvel` (which execs `brasvel-pos` beside it) run as a
// child process, headless, with its home and data folder in a temporary
// folder, its port read from its log line, stopped with SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brasvel::bench {

// A build whose program is measured, by its label: "this build", or the
// "baseline" that BRASVEL_BASELINE names.
struct ProgramBuild {
  std::string label;
  std::filesystem::path launcher;
};

// This build's launcher (BRASVEL_EXECUTABLE, else `brasvel` in the build
// folder that holds the bench programs), then the baseline's when
// BRASVEL_BASELINE names another build's launcher. Throws when one is
// missing.
std::vector<ProgramBuild> program_builds();

// The programs of `builds`, started together, each in a fresh folder under
// `folder` (HOME, XDG_DATA_HOME and XDG_CONFIG_HOME inside it) with
// VELMOR_HEADLESS=1 and this process's other settings (the seeded PINs
// among them). While they start the bench holds the shop's port 7470, so
// each falls back to another port after its wait for 7470 (about 15 s), and
// a shop's program started before or after keeps 7470. The constructor
// returns once every program listens, and throws with a program's log when
// one does not.
class Programs {
 public:
  Programs(const std::vector<ProgramBuild>& builds, const std::filesystem::path& folder);
  // SIGTERM to each program, then its end awaited; a program that ends
  // otherwise than with 0 is reported. The folders are removed.
  ~Programs();
  Programs(const Programs&) = delete;
  Programs& operator=(const Programs&) = delete;

  std::size_t size() const;
  const std::string& label(std::size_t index) const;
  std::uint16_t port(std::size_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brasvel::bench
