// A test's run of a program: started in a folder with changes to this
// process's environment, its standard error read line by line, and stopped
// by a signal.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brasvel::testing {

using Environment = std::map<std::string, std::optional<std::string>>;  // nullopt: unset

class RunningProgram {
 public:
  // With `open_files`, the program runs under that limit of open files (soft
  // and hard, as `ulimit -n` sets them).
  RunningProgram(const std::filesystem::path& executable, const std::filesystem::path& cwd,
                 const Environment& changes, std::optional<unsigned> open_files = std::nullopt);
  // Kills the program when it is still running.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }

  // The next line of standard error, without its line break; nothing at the
  // end of the stream (or after a generous safety limit).
  std::optional<std::string> next_line();
  // The complete lines written so far that were not read yet, without
  // waiting for more.
  std::string read_available();
  // Reads lines until one starts with `prefix`; returns the rest of it.
  std::optional<std::string> wait_for_line(std::string_view prefix);
  // Sends `signal` and waits for the end; the wait status.
  int stop(int signal);
  // Waits for the end the program comes to by itself; the wait status.
  int wait();
  // Every line read so far.
  const std::string& seen() const { return seen_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string buffer_;
  std::string seen_;
};

}  // namespace brasvel::testing
