/*
 * Writes and reads the desktop autostart entry. autostart_entry_text escapes the executable path
 * twice, first as an Exec argument and then as a key file string, and enable_autostart writes that
 * text after creating the folder. autostart_enabled reads an entry back line by line, looking only
 * at the [Desktop Entry] group.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <system_error>

#include "common/utf8.h"
#include "platform/text_file.h"

namespace brasvel::platform {
namespace {

namespace fs = std::filesystem;

// A trailing '\r' is dropped too, so entries saved with CRLF line ends still compare equal.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<fs::path> autostart_dir() {
  // A relative or empty value is ignored and the next choice is tried.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return fs::path(config) / "autostart";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return fs::path(home) / ".config" / "autostart";
  }
  return std::nullopt;
}

std::optional<std::string> desktop_exec_argument(std::string_view path) {
  if (!is_valid_utf8(path)) return std::nullopt;
  std::string out = "\"";
  for (const char c : path) {
    // The cast keeps bytes of 0x80 and up, which the UTF-8 check already accepted, from counting
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // For example, /opt/app%1 becomes "/opt/app%%1".
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == ' ' && i == 0) {
      out += "\\s";
    } else {
      out += c;
    }
  }
  return out;
}

Result<std::string> autostart_entry_text(const AutostartEntry& entry) {
  if (!entry.executable.is_absolute()) return fail(Error{"the executable's path is not absolute"});
  const auto exec = desktop_exec_argument(entry.executable.string());
  if (!exec) return fail(Error{"the executable's path cannot be written in a desktop entry"});
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + desktop_string_value(entry.name) + "\n";
  // The quoted argument is escaped again as a string value, so each backslash added above is
  // doubled: /a$b gives the argument "/a\$b", which appears in the file as "/a\\$b".
  text += "Exec=" + desktop_string_value(*exec) + "\n";
  text += "Icon=" + desktop_string_value(entry.icon) + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostart_enabled(const fs::path& file) {
  const auto text = read_whole_file(file);
  // A missing or unreadable file counts as disabled; a readable file with neither key counts as
  // enabled.
  if (!text) return false;
  bool in_entry = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_entry || equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

// The text is built first, so an entry that cannot be written creates no folder and leaves the old
// file untouched.
Result<void> enable_autostart(const fs::path& file, const AutostartEntry& entry) {
  auto text = autostart_entry_text(entry);
  if (!text) return fail(std::move(text).error());
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error{"cannot create " + file.parent_path().string() + ": " + ec.message()});
  return replace_file(file, *text);
}

}  // namespace brasvel::platform
