// The desktop bridge's messages: what the page in the window asks of the
// program, and the replies. A message is the JSON text
// {"kind": "command" | "shell", "name": ..., "args": {...}}: commands go to
// the program's command dispatcher unchanged, shell operations to the window;
// any other operation is refused. A reply is the JSON result as text, or the
// error text.
//
// Files: the page reads only the files its open dialog gave in this run, and
// writes only those its save dialog gave. Whole, or in pieces of at most
// kMaxFilePiece bytes, base64, so that no message is large:
//   fs.readTextFile {path}: the file's text (UTF-8 only).
//   fs.readTextFile {path, offset, length}: {"data": the bytes from offset
//     (at most length; none at the end), "size": the file's size}; length 0
//     asks the size alone.
//   fs.writeTextFile {path, contents}: the file becomes the text.
//   fs.writeTextFile {path, offset, data, done}: offset 0 starts the file
//     anew, each next piece goes on at the end of the last; the piece with
//     done true puts it in place of the old file, which stays as it was until
//     then (an unfinished file is dropped when the window goes).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "common/json_write.h"
#include "common/result.h"
#include "platform/text_file.h"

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

// The largest piece of a file one message carries.
inline constexpr std::size_t kMaxFilePiece = 4 << 20;

// `message` read as JSON when it is an object whose member "key" is `key`, a
// secret of the window that only its own script knows (it lives in the top
// frame of the window's origin); nothing otherwise. A message without it
// comes from elsewhere, such as a frame of the page, and is dropped without a
// reply. An empty `key` never matches.
std::optional<Json> keyed_bridge_message(std::string_view message, std::string_view key);

// A new secret for keyed_bridge_message: 32 hexadecimal digits from the
// system's random source; empty when it cannot deliver.
std::string new_bridge_key();

class BridgeHandler {
 public:
  explicit BridgeHandler(WindowShell& shell, CommandDispatcher dispatch = dispatch_command);

  // Handles one message; `reply` runs exactly once, at once or (dialogs)
  // later on the same thread.
  void handle(std::string_view message, ReplyFn reply);
  // The same for a message already read (keyed_bridge_message).
  void handle_parsed(Json message, ReplyFn reply);

 private:
  void shell_operation(const std::string& name, const Json& args, ReplyFn reply);
  void file_dialog(const std::string& name, const Json& args, ReplyFn reply);
  BridgeReply read_text_file(const std::string& name, const Json& args) const;
  BridgeReply write_text_file(const std::string& name, const Json& args);
  BridgeReply write_file_piece(const std::string& name, const std::string& path, const Json& args);

  WindowShell& shell_;
  CommandDispatcher dispatch_;
  // The files the page may read and write: those its open and save dialogs
  // gave in this run, nothing else.
  std::set<std::filesystem::path> readable_;
  std::set<std::filesystem::path> writable_;
  // The files being written in pieces, not yet in place.
  std::map<std::filesystem::path, platform::FileReplacement> unfinished_;
};

}  // namespace brasvel::app
