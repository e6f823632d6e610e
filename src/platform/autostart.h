// Start at login through the desktop's autostart folder: one desktop entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, that starts the program
// without arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace brasvel::platform {

// $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME is absolute, else
// $HOME/.config/autostart when HOME is absolute; nothing otherwise.
std::optional<std::filesystem::path> autostart_dir();

// `path` as one double-quoted argument of a desktop entry's Exec key, before
// the key file's own escaping: '"', '`', '$' and '\' get a backslash, '%'
// is doubled. Nothing when the path holds a control character or is not
// UTF-8, which no Exec value can carry.
std::optional<std::string> desktop_exec_argument(std::string_view path);

// `text` escaped as a key file string value ("\\", "\n", "\t", "\r"; a
// leading space as "\s").
std::string desktop_string_value(std::string_view text);

struct AutostartEntry {
  std::string name;        // Name, as shown by the session's start-up settings
  std::string icon;        // Icon name
  std::filesystem::path executable;  // absolute
};

// The entry's text: a [Desktop Entry] of Type Application whose Exec is the
// executable alone.
Result<std::string> autostart_entry_text(const AutostartEntry& entry);

// Enabled: the file exists and its [Desktop Entry] group says neither
// Hidden=true nor X-GNOME-Autostart-enabled=false.
bool autostart_enabled(const std::filesystem::path& file);

// Writes the entry to `file` (creating its folder), replacing what was there.
Result<void> enable_autostart(const std::filesystem::path& file, const AutostartEntry& entry);

}  // namespace brasvel::platform
