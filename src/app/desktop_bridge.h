// The desktop bridge's messages: what the page in the window asks of the
// program, and the replies. A message is the JSON text
// {"kind": "command" | "shell", "name": ..., "args": {...}}: commands go to
// the program's command dispatcher unchanged, shell operations to the window;
// any other operation is refused. A reply is the JSON result as text, or the
// error text.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "common/json_write.h"
#include "common/result.h"

namespace brasvel::app {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogOptions {
  std::vector<FileFilter> filters;
  std::string default_name;  // save only
};

// The chosen path, or nothing when the dialog was cancelled.
using DialogDone = std::function<void(std::optional<std::filesystem::path>)>;

// The window's side of the shell operations.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual bool is_maximized() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  // Hands the window to the window manager to move while the pointer button
  // that went down last is held.
  virtual void start_dragging() = 0;
  // Shows the dialog without blocking; `done` runs once, later.
  virtual void open_file_dialog(FileDialogOptions options, DialogDone done) = 0;
  virtual void save_file_dialog(FileDialogOptions options, DialogDone done) = 0;
  virtual bool autostart_enabled() = 0;
  virtual Result<void> enable_autostart() = 0;
};

// The JSON result as text, or the error whose message the page receives.
using BridgeReply = Result<std::string>;
using ReplyFn = std::function<void(BridgeReply)>;

using CommandDispatcher = std::function<std::optional<CommandResult>(std::string_view name, const Json& args)>;

// Whether `message` is JSON whose member "key" is `key`, a secret of the
// window that only its own script knows (it lives in the top frame of the
// window's origin): a message without it comes from elsewhere, such as a
// frame of the page, and is dropped without a reply. An empty `key` never
// matches.
bool carries_bridge_key(std::string_view message, std::string_view key);

// A new secret for carries_bridge_key: 32 hexadecimal digits from the
// system's random source; empty when it cannot deliver.
std::string new_bridge_key();

class BridgeHandler {
 public:
  explicit BridgeHandler(WindowShell& shell, CommandDispatcher dispatch = dispatch_command);

  // Handles one message; `reply` runs exactly once, at once or (dialogs)
  // later on the same thread.
  void handle(std::string_view message, ReplyFn reply);

 private:
  void shell_operation(const std::string& name, const Json& args, ReplyFn reply);
  void file_dialog(const std::string& name, const Json& args, ReplyFn reply);
  BridgeReply read_text_file(const std::string& name, const Json& args) const;
  BridgeReply write_text_file(const std::string& name, const Json& args) const;

  WindowShell& shell_;
  CommandDispatcher dispatch_;
  // The files the page may read and write: those its open and save dialogs
  // gave in this run, nothing else.
  std::set<std::filesystem::path> readable_;
  std::set<std::filesystem::path> writable_;
};

}  // namespace brasvel::app
