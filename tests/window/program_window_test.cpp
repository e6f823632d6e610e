// The real program with its real front end on the private display: its
// window opens, the host answers, and SIGTERM ends it with exit code 0.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "app/host_test_support.h"
#include "support/running_program.h"
#include "support/temp_dir.h"
#include "window/window_harness.h"

namespace brasvel::app {
namespace {

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(ProgramWindow, OpensItsWindowServesAndEndsOnSigterm) {
  testing::TempDir temp;
  testing::RunningProgram program(BRASVEL_EXECUTABLE, temp.path(),
                                  {{"VELMOR_HEADLESS", std::nullopt}, {"XDG_DATA_HOME", (temp / "data").string()}});
  ASSERT_TRUE(program.started());
  const auto port_text = program.wait_for_line("[brasvel] PWA server listening on http://0.0.0.0:");
  ASSERT_TRUE(port_text) << program.seen();

  // The window, by its title (xdotool waits for it to be mapped).
  EXPECT_EQ(testing::xdotool({"search", "--sync", "--onlyvisible", "--name", "^Velmor POS$"}), 0);
  const std::string health =
      testing::http_get(static_cast<std::uint16_t>(std::stoi(*port_text)), "/api/health");
  EXPECT_EQ(health.rfind("HTTP/1.1 200 ", 0), 0u) << health;

  const int status = program.stop(SIGTERM);
  while (program.next_line()) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << program.seen();
  EXPECT_EQ(WEXITSTATUS(status), 0) << program.seen();
  // The host was started once, by the window's setup, not again by the page.
  EXPECT_EQ(count(program.seen(), "[brasvel] serving "), 1u) << program.seen();
  EXPECT_EQ(program.seen().find("no display"), std::string::npos) << program.seen();
}

}  // namespace
}  // namespace brasvel::app
