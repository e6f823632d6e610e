/*
 * Tests the autostart entry support: how a path becomes a quoted Exec argument, where the
 * autostart folder is looked up, and how entries are written and read back. Written entries are
 * checked from outside the code under test: exec_line pulls the Exec value out of the file text,
 * and exec_arguments splits it as a launcher would, so a round trip must give back the executable
 * path as a single argument. When desktop-file-validate is installed it must also accept the file.
 * With CI set, a missing validator is a failure; elsewhere that check is skipped.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "support/temp_dir.h"

namespace brasvel::platform {
namespace {

namespace fs = std::filesystem;

// The arguments of an Exec value as a launcher reads them: the key file's
// string escapes first, then the quoting rules of the Exec key.
std::vector<std::string> exec_arguments(std::string_view value) {
  // First pass, the key-file escapes: "a\sb" becomes "a b". A backslash as the last character has
  // no next character and is kept as is.
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else {
      unescaped += value[i];
    }
  }
  std::vector<std::string> args;
  std::string current;
  // quoted tracks being inside double quotes; any records that a quote was seen, so that "" still
  // yields an empty argument.
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    // Inside quotes, a backslash takes the next character literally: \" gives " and \$ gives $.
    if (quoted && c == '\\' && i + 1 < unescaped.size()) {
      current += unescaped[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
      current += '%';
      ++i;
    } else if (c == ' ' && !quoted) {
      if (any || !current.empty()) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
    }
  }
  if (any || !current.empty()) args.push_back(current);
  return args;
}

// Finds the first Exec key that starts a line after the first; the 6 is the length of "\nExec=".
// If the value is on the last line with no newline, end is npos and substr takes the rest.
std::string exec_line(const std::string& entry) {
  const auto start = entry.find("\nExec=");
  if (start == std::string::npos) return {};
  const auto end = entry.find('\n', start + 1);
  return entry.substr(start + 6, end - start - 6);
}

// The shell's command -v exits with zero only when the validator is found on PATH.
bool validator_present() { return std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0; }

// desktop-file-validate's verdict: empty when the file is accepted.
std::string validate(const fs::path& file) {
  // The validator's output is written next to the checked file, inside the test's temporary
  // folder; single quotes keep the space in "my config" inside one argument.
  const std::string out = file.string() + ".validate";
  const std::string command = "desktop-file-validate '" + file.string() + "' >'" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Empty only for exit status zero with no output; otherwise the output comes back with the
  // status appended, so a failure shows both.
  return status == 0 && text.empty() ? std::string() : text + "(status " + std::to_string(status) + ")";
}

TEST(DesktopExecArgument, QuotesAndEscapesEveryReservedCharacter) {
  struct Case {
    const char* path;
    const char* argument;
  };
  for (const Case& c : std::vector<Case>{
           {"/usr/bin/brasvel", R"("/usr/bin/brasvel")"},
           {"/opt/my pos/brasvel", R"("/opt/my pos/brasvel")"},
           {"/o'n/brasvel", R"("/o'n/brasvel")"},
           {R"(/a"b/c)", R"("/a\"b/c")"},
           {"/a`b$c/d", R"("/a\`b\$c/d")"},
           {R"(/a\b/c)", R"("/a\\b/c")"},
           {"/100%/x", R"("/100%%/x")"},
           {"/caf\xc3\xa9/x", "\"/caf\xc3\xa9/x\""},
       }) {
    EXPECT_EQ(desktop_exec_argument(c.path), std::optional<std::string>(c.argument)) << c.path;
  }
  // Newline, tab, DEL and a lone 0xff byte cannot be written into the argument at all, so no
  // argument is returned.
  for (const char* unwritable : {"/a\nb", "/a\tb", "/a\x7f", "/a\xff"}) {
    EXPECT_EQ(desktop_exec_argument(unwritable), std::nullopt);
  }
}

TEST(AutostartDir, FollowsXdgConfigHomeThenHome) {
  testing::ScopedEnv home("HOME", "/home/cashier");
  {
    testing::ScopedEnv config("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(autostart_dir(), fs::path("/srv/conf/autostart"));
  }
  // An unset, relative or empty XDG_CONFIG_HOME all fall back to HOME/.config/autostart.
  for (const std::optional<std::string>& unusable : {std::optional<std::string>(), std::optional<std::string>("rel"),
                                                      std::optional<std::string>("")}) {
    testing::ScopedEnv config("XDG_CONFIG_HOME", unusable);
    EXPECT_EQ(autostart_dir(), fs::path("/home/cashier/.config/autostart"));
  }
  // With neither variable set there is no folder to return.
  testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(autostart_dir(), std::nullopt);
}

// The entry written for an executable whose folders need every kind of
// quoting, into a configuration folder whose name has a space: the
// validator accepts it and a launcher reads the executable back unchanged.
TEST(EnableAutostart, WritesAnEntryThatStartsTheExecutableAlone) {
  testing::TempDir temp;
  // The folders under temp are not created here, so enable_autostart has to make them.
  const fs::path file = temp / "my config" / "autostart" / "com.brasvel.pos.desktop";
  // The folder name holds double quotes, $, backticks, a backslash, % and spaces, so every quoting
  // rule is exercised.
  const fs::path executable = temp / R"(P "O" S $x `y` \z 100%)" / "brasvel";
  // Nothing has been written yet, so this reads as off.
  EXPECT_FALSE(autostart_enabled(file));
  ASSERT_TRUE(enable_autostart(file, {"Velmor POS", "com.brasvel.pos", executable}).ok());
  EXPECT_TRUE(autostart_enabled(file));

  const auto text = read_whole_file(file);
  ASSERT_TRUE(text.ok());
  // The launcher's reading of Exec must be exactly the executable path, alone.
  EXPECT_EQ(exec_arguments(exec_line(*text)), std::vector<std::string>{executable.string()}) << *text;
  EXPECT_NE(text->find("\nName=Velmor POS\n"), std::string::npos);
  EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
  if (validator_present()) {
    EXPECT_EQ(validate(file), "");
  } else if (std::getenv("CI") != nullptr) {
    ADD_FAILURE() << "desktop-file-validate is missing";
  }
}

TEST(EnableAutostart, RefusesARelativeOrUnwritableExecutable) {
  testing::TempDir temp;
  const fs::path file = temp / "autostart" / "com.brasvel.pos.desktop";
  // A relative path and a path containing a newline are both refused, and no file is left behind.
  EXPECT_FALSE(enable_autostart(file, {"Velmor POS", "com.brasvel.pos", "brasvel"}).ok());
  EXPECT_FALSE(enable_autostart(file, {"Velmor POS", "com.brasvel.pos", "/a\nb/brasvel"}).ok());
  EXPECT_FALSE(fs::exists(file));
}

TEST(AutostartEnabled, ReadsTheSwitchesOfTheDesktopEntryGroup) {
  testing::TempDir temp;
  const fs::path file = temp / "entry.desktop";
  struct Case {
    const char* text;
    bool enabled;
  };
  // Hidden=true or X-GNOME-Autostart-enabled=false turns the entry off. Spaces around = and CRLF
  // line ends are accepted. Comments are ignored, and so are keys under other groups such as
  // [Desktop Action x].
  for (const Case& c : std::vector<Case>{
           {"[Desktop Entry]\nExec=x\n", true},
           {"[Desktop Entry]\nHidden=true\n", false},
           {"[Desktop Entry]\nHidden = true\r\n", false},
           {"[Desktop Entry]\nHidden=false\n", true},
           {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
           {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
           {"[Desktop Entry]\n# Hidden=true\n", true},
           {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=x\n", true},
       }) {
    ASSERT_TRUE(replace_file(file, c.text).ok());
    EXPECT_EQ(autostart_enabled(file), c.enabled) << c.text;
  }
}

TEST(EnableAutostart, TurnsADisabledEntryBackOn) {
  testing::TempDir temp;
  const fs::path file = temp / "com.brasvel.pos.desktop";
  // An existing entry already marked Hidden=true must be rewritten so that it reads as enabled
  // again.
  ASSERT_TRUE(replace_file(file, "[Desktop Entry]\nType=Application\nExec=old\nHidden=true\n").ok());
  ASSERT_FALSE(autostart_enabled(file));
  ASSERT_TRUE(enable_autostart(file, {"Velmor POS", "com.brasvel.pos", "/usr/bin/brasvel"}).ok());
  EXPECT_TRUE(autostart_enabled(file));
}

}  // namespace
}  // namespace brasvel::platform
