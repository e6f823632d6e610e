/*
 * Answers the page's bridge messages: each is a JSON object with a kind, a name and optional args;
 * a command goes to the injected dispatcher, and a shell operation acts on the window shell, its
 * file dialogs or files. A file becomes readable or writable only once dialog.open or dialog.save
 * has returned its path, recorded in readable_ or writable_. Writes come either whole or as base64
 * pieces tracked per path in unfinished_, which must arrive in order from offset 0. Every reply is
 * JSON text or an error message.
 */
#include "app/desktop_bridge.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "common/base64.h"
#include "common/json_read.h"
#include "common/utf8.h"
#include "platform/text_file.h"
#include "server/sessions.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

// The reply of operations that return nothing.
constexpr std::string_view kNull = "null";

BridgeReply failure(std::string message) { return fail(Error{std::move(message)}); }

BridgeReply json_string_reply(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

BridgeReply bool_reply(bool value) { return std::string(value ? "true" : "false"); }

std::string not_allowed(std::string_view operation) {
  return "operation " + std::string(operation) + " is not allowed";
}

// Only ASCII letters and digits pass with the five marks, so "tar.gz" is accepted while spaces,
// '*' and '/' are refused.
bool is_extension_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '+' || c == '.';
}

// The page's filters: a list of {name, extensions}; absent or null: none.
Result<std::vector<FileFilter>> read_filters(const std::string& operation, const Json& args) {
  std::vector<FileFilter> filters;
  const auto found = args.find("filters");
  // A present, non-null value must be a list; a filter whose extension list is empty is accepted.
  if (found == args.end() || found->is_null()) return filters;
  // Each error is prefixed with the operation, as "dialog.open: filters must be a list", and the
  // first bad item rejects the whole list.
  const auto bad = [&](std::string_view why) { return fail(Error{operation + ": " + std::string(why)}); };
  if (!found->is_array()) return bad("filters must be a list");
  for (const Json& item : *found) {
    if (!item.is_object()) return bad("a filter must be an object with name and extensions");
    const auto name = item.find("name");
    const auto extensions = item.find("extensions");
    if (name == item.end() || !name->is_string()) return bad("a filter's name must be text");
    if (extensions == item.end() || !extensions->is_array()) return bad("a filter's extensions must be a list");
    FileFilter filter{name->get<std::string>(), {}};
    for (const Json& extension : *extensions) {
      if (!extension.is_string()) return bad("an extension must be text");
      const auto& text = extension.get_ref<const std::string&>();
      if (text.empty() || text.size() > 32) return bad("an extension must be 1 to 32 characters");
      for (const char c : text) {
        if (!is_extension_char(c)) return bad("an extension may hold only letters, digits, '-', '_', '+' and '.'");
      }
      filter.extensions.push_back(text);
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<std::string> text_arg(const std::string& operation, const Json& args, const char* key) {
  const auto found = args.find(key);
  // A missing key and a non-text value give the same error.
  if (found == args.end() || !found->is_string()) {
    return fail(Error{operation + ": " + key + " must be text"});
  }
  return found->get<std::string>();
}

// A whole number from `low` to `high`.
Result<std::uint64_t> count_arg(const std::string& operation, const Json& args, const char* key, std::uint64_t low,
                                std::uint64_t high, std::string_view range) {
  const auto found = args.find(key);
  std::uint64_t value = 0;
  bool whole = false;
  // Unsigned numbers are taken as they are and signed ones only when not negative, so -1 fails; a
  // float such as 2.0 is neither and fails too. `range` only completes the message.
  if (found != args.end() && found->is_number_unsigned()) {
    value = found->get<std::uint64_t>();
    whole = true;
  } else if (found != args.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    value = static_cast<std::uint64_t>(found->get<std::int64_t>());
    whole = true;
  }
  if (!whole || value < low || value > high) {
    return fail(Error{operation + ": " + key + " must be a whole number " + std::string(range)});
  }
  return value;
}

bool has_arg(const Json& args, const char* key) { return args.find(key) != args.end(); }

}  // namespace

std::optional<Json> keyed_bridge_message(std::string_view message, std::string_view key) {
  // An empty expected key rejects every message.
  if (key.empty()) return std::nullopt;
  auto parsed = json::parse_json_document(message);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const auto found = parsed->find("key");
  if (found == parsed->end() || !found->is_string()) return std::nullopt;
  const auto& given = found->get_ref<const std::string&>();
  // Lengths must match first; the loop then ORs the XOR of every byte pair, so it runs over the
  // whole key rather than stopping at the first difference.
  if (given.size() != key.size()) return std::nullopt;
  // Compared in full, whatever differs first.
  unsigned char differs = 0;
  for (std::size_t i = 0; i < key.size(); ++i) differs |= static_cast<unsigned char>(given[i] ^ key[i]);
  if (differs != 0) return std::nullopt;
  // The whole parsed message is returned, its "key" field included.
  return std::move(parsed).value();
}

// Bridge keys come from the same generator as session tokens.
std::string new_bridge_key() { return server::new_session_token(); }

BridgeHandler::BridgeHandler(WindowShell& shell, CommandDispatcher dispatch)
    : shell_(shell), dispatch_(std::move(dispatch)) {}

void BridgeHandler::handle(std::string_view message, ReplyFn reply) {
  auto parsed = json::parse_json_document(message);
  // Unparsable text gets the same answer as a message of the wrong shape.
  if (!parsed.ok()) {
    reply(failure("malformed bridge message"));
    return;
  }
  handle_parsed(std::move(parsed).value(), std::move(reply));
}

void BridgeHandler::handle_parsed(Json message, ReplyFn reply) {
  std::string kind;
  std::string name;
  Json args = Json::object();
  bool well_formed = message.is_object();
  if (well_formed) {
    const auto k = message.find("kind");
    const auto n = message.find("name");
    const auto a = message.find("args");
    // kind and name must be text and args, when present, an object; otherwise args stays an empty
    // object. Wrong types and a kind other than "command" or "shell" all get "malformed bridge
    // message".
    well_formed = k != message.end() && k->is_string() && n != message.end() && n->is_string() &&
                  (a == message.end() || a->is_object());
    if (well_formed) {
      kind = k->get<std::string>();
      name = n->get<std::string>();
      if (a != message.end()) args = std::move(*a);
    }
  }
  if (!well_formed || (kind != "command" && kind != "shell")) {
    reply(failure("malformed bridge message"));
    return;
  }
  if (kind == "shell") {
    shell_operation(name, args, std::move(reply));
    return;
  }
  // No result means the name is unknown; a result, value or error, is passed on unchanged.
  auto result = dispatch_(name, args);
  if (!result) {
    reply(failure("command " + name + " not found"));
  } else {
    reply(std::move(*result));
  }
}

void BridgeHandler::shell_operation(const std::string& name, const Json& args, ReplyFn reply) {
  using WindowAction = void (WindowShell::*)();
  // Each plain window action is matched by its exact name, run, and answered with null.
  static const std::pair<std::string_view, WindowAction> kWindowActions[] = {
      {"window.minimize", &WindowShell::minimize},         {"window.maximize", &WindowShell::maximize},
      {"window.unmaximize", &WindowShell::unmaximize},     {"window.toggleMaximize", &WindowShell::toggle_maximize},
      {"window.close", &WindowShell::close},               {"window.startDragging", &WindowShell::start_dragging},
  };
  for (const auto& [operation, action] : kWindowActions) {
    if (name == operation) {
      (shell_.*action)();
      reply(std::string(kNull));
      return;
    }
  }
  if (name == "window.isMaximized") {
    reply(bool_reply(shell_.is_maximized()));
  } else if (name == "autostart.isEnabled") {
    reply(bool_reply(shell_.autostart_enabled()));
  } else if (name == "autostart.enable") {
    auto enabled = shell_.enable_autostart();
    reply(enabled ? BridgeReply(std::string(kNull)) : failure("autostart.enable: " + enabled.error().message));
  } else if (name == "dialog.open" || name == "dialog.save") {
    file_dialog(name, args, std::move(reply));
  } else if (name == "fs.readTextFile") {
    reply(read_text_file(name, args));
  } else if (name == "fs.writeTextFile") {
    reply(write_text_file(name, args));
  } else {
    // Any other name, including unknown "window." or "fs." names, is refused.
    reply(failure(not_allowed(name)));
  }
}

void BridgeHandler::file_dialog(const std::string& name, const Json& args, ReplyFn reply) {
  const bool save = name == "dialog.save";
  // Filters are checked before any dialog opens; defaultName is read only for dialog.save, and a
  // null one leaves the default name empty.
  auto filters = read_filters(name, args);
  if (!filters) {
    reply(fail(std::move(filters).error()));
    return;
  }
  FileDialogOptions options{std::move(*filters), {}};
  if (save) {
    if (const auto found = args.find("defaultName"); found != args.end() && !found->is_null()) {
      if (!found->is_string()) {
        reply(failure("dialog.save: defaultName must be text"));
        return;
      }
      options.default_name = found->get<std::string>();
    }
  }
  // The callback holds a reference to one of this handler's sets, so the handler must outlive the
  // dialog.
  auto& granted = save ? writable_ : readable_;
  auto done = [&granted, name, reply = std::move(reply)](std::optional<fs::path> path) {
    if (!path) {
      // A cancelled dialog answers null and grants nothing; a name that is not UTF-8 is refused
      // and not granted either.
      reply(std::string(kNull));
    } else if (!is_valid_utf8(path->native())) {
      reply(failure(name + ": the chosen file's name is not UTF-8"));
    } else {
      granted.insert(*path);
      reply(json_string_reply(path->native()));
    }
  };
  if (save) {
    shell_.save_file_dialog(std::move(options), std::move(done));
  } else {
    shell_.open_file_dialog(std::move(options), std::move(done));
  }
}

BridgeReply BridgeHandler::read_text_file(const std::string& name, const Json& args) const {
  auto path = text_arg(name, args, "path");
  if (!path) return fail(std::move(path).error());
  // The path must be exactly one a dialog.open returned, compared as a path, so another spelling
  // of the same file is refused.
  if (!readable_.contains(fs::path(*path))) return failure(not_allowed(name) + " for " + *path);
  // Either offset or length switches to reading a piece, and both are then required; length is
  // capped at kMaxFilePiece while offset is not. "size" is the whole file's size, not the piece's.
  if (has_arg(args, "offset") || has_arg(args, "length")) {
    auto offset = count_arg(name, args, "offset", 0, std::numeric_limits<std::uint64_t>::max(), "of bytes");
    if (!offset) return fail(std::move(offset).error());
    auto length = count_arg(name, args, "length", 0, kMaxFilePiece, "from 0 to " + std::to_string(kMaxFilePiece));
    if (!length) return fail(std::move(length).error());
    auto piece = platform::read_file_piece(*path, *offset, static_cast<std::size_t>(*length));
    if (!piece) return failure(name + ": " + *path + ": " + piece.error().message);
    // Written as the host writes JSON, keys sorted; base64 needs no escapes.
    return "{\"data\":\"" + base64_encode(piece->bytes) + "\",\"size\":" + std::to_string(piece->file_size) + "}";
  }
  auto text = platform::read_whole_file(*path);
  if (!text) return failure(name + ": " + *path + ": " + text.error().message);
  // A whole read becomes a JSON string, so it must be UTF-8; pieces travel as base64 and skip this
  // check.
  if (!is_valid_utf8(*text)) return failure(name + ": " + *path + " is not UTF-8 text");
  return json_string_reply(*text);
}

BridgeReply BridgeHandler::write_text_file(const std::string& name, const Json& args) {
  auto path = text_arg(name, args, "path");
  if (!path) return fail(std::move(path).error());
  // offset or data switches to the piece write, even when contents is also given.
  if (has_arg(args, "offset") || has_arg(args, "data")) return write_file_piece(name, *path, args);
  auto contents = text_arg(name, args, "contents");
  if (!contents) return fail(std::move(contents).error());
  if (!writable_.contains(fs::path(*path))) return failure(not_allowed(name) + " for " + *path);
  // A whole write drops a write in pieces that did not end.
  unfinished_.erase(*path);
  if (auto written = platform::replace_file(*path, *contents); !written) {
    return failure(name + ": " + *path + ": " + written.error().message);
  }
  return std::string(kNull);
}

BridgeReply BridgeHandler::write_file_piece(const std::string& name, const std::string& path, const Json& args) {
  auto offset = count_arg(name, args, "offset", 0, std::numeric_limits<std::uint64_t>::max(), "of bytes");
  if (!offset) return fail(std::move(offset).error());
  const auto data = args.find("data");
  if (data == args.end() || !data->is_string()) return failure(name + ": data must be text");
  const auto& encoded = data->get_ref<const std::string&>();
  const auto too_large = [&] {
    return failure(name + ": a piece holds at most " + std::to_string(kMaxFilePiece) + " bytes");
  };
  // A cheap bound before decoding: n bytes take (n + 2) / 3 * 4 characters, so a limit of 1000
  // allows 1336 characters. Those can decode to 1002 bytes, hence the second check after decoding.
  if (encoded.size() > (kMaxFilePiece + 2) / 3 * 4) return too_large();
  auto bytes = base64_decode(encoded);
  if (!bytes) return failure(name + ": data must be base64");
  if (bytes->size() > kMaxFilePiece) return too_large();
  bool done = false;
  if (const auto found = args.find("done"); found != args.end()) {
    if (!found->is_boolean()) return failure(name + ": done must be true or false");
    done = found->get<bool>();
  }
  const fs::path file(path);
  // Every argument is checked before unfinished_ changes, so a refused piece leaves a write under
  // way as it was.
  if (!writable_.contains(file)) return failure(not_allowed(name) + " for " + path);

  auto at = unfinished_.find(file);
  // Offset 0 always starts afresh, dropping any write under way for this path; other offsets must
  // equal the bytes written so far, as 150 after pieces of 100 and 50 bytes.
  if (*offset == 0) {
    if (at != unfinished_.end()) unfinished_.erase(at);
    auto started = platform::FileReplacement::begin(file);
    if (!started) return failure(name + ": " + path + ": " + started.error().message);
    at = unfinished_.emplace(file, std::move(started).value()).first;
  } else if (at == unfinished_.end()) {
    return failure(name + ": " + path + ": offset " + std::to_string(*offset) +
                   ", but no write is under way; the first piece has offset 0");
  } else if (at->second.size() != *offset) {
    return failure(name + ": " + path + ": offset " + std::to_string(*offset) + " is not the end of the " +
                   std::to_string(at->second.size()) + " bytes written so far");
  }
  // A piece that fails drops the whole write; the old file stays.
  auto written = at->second.append(*bytes);
  if (written && done) written = at->second.finish();
  // The entry goes when the write fails or is done, so a later nonzero offset is refused until a
  // new piece with offset 0.
  if (!written || done) unfinished_.erase(at);
  if (!written) return failure(name + ": " + path + ": " + written.error().message);
  return std::string(kNull);
}

}  // namespace brasvel::app
