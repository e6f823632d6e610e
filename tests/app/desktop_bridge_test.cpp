/*
 * Tests BridgeHandler, which takes JSON messages from the window page and answers each one through
 * a reply callback. "command" messages go to an injected dispatcher, and "shell" messages go to a
 * fixed set of window, dialog, autostart and file operations on a WindowShell. FakeShell records
 * the window calls and answers dialogs from a queue; the Bridge fixture sends one message at a
 * time and expects exactly one reply. The file tests pin the access rule: a path may be read only
 * after the open dialog gave it, and written only after the save dialog gave it, within one
 * handler. A write in pieces replaces the file only when its last piece arrives.
 */
#include "app/desktop_bridge.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/base64.h"
#include "platform/text_file.h"
#include "support/temp_dir.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

// The window's side, recording what it was asked; dialogs answer with the
// next prepared path (nothing: cancelled).
class FakeShell final : public WindowShell {
 public:
  bool is_maximized() override { return maximized; }
  void minimize() override { calls.push_back("minimize"); }
  void maximize() override { calls.push_back("maximize"); }
  void unmaximize() override { calls.push_back("unmaximize"); }
  void toggle_maximize() override { calls.push_back("toggle"); }
  void close() override { calls.push_back("close"); }
  void start_dragging() override { calls.push_back("drag"); }
  // The options are kept so tests can check what the handler passed on. The answer is given
  // through done before the call returns.
  void open_file_dialog(FileDialogOptions options, DialogDone done) override {
    last_options = std::move(options);
    calls.push_back("open");
    answer(std::move(done));
  }
  void save_file_dialog(FileDialogOptions options, DialogDone done) override {
    last_options = std::move(options);
    calls.push_back("save");
    answer(std::move(done));
  }
  bool autostart_enabled() override { return autostart; }
  Result<void> enable_autostart() override {
    calls.push_back("enable autostart");
    autostart = true;
    return {};
  }

  bool maximized = false;
  bool autostart = false;
  std::vector<std::string> calls;
  std::deque<std::optional<fs::path>> dialog_answers;
  FileDialogOptions last_options;

 private:
  // Each dialog takes the next queued answer. An empty queue or a queued nullopt both stand for a
  // cancelled dialog.
  void answer(DialogDone done) {
    auto path = dialog_answers.empty() ? std::nullopt : dialog_answers.front();
    if (!dialog_answers.empty()) dialog_answers.pop_front();
    done(std::move(path));
  }
};

struct Replies {
  std::vector<BridgeReply> all;
  // The returned function captures this, so the Replies object must outlive every handler call
  // that uses it.
  ReplyFn fn() {
    return [this](BridgeReply reply) { all.push_back(std::move(reply)); };
  }
};

// Builds the shape the handler parses: kind, name and args, written with write_json so keys and
// escaping are as a page would send them.
std::string message(std::string_view kind, std::string_view name, const Json& args = Json::object()) {
  return write_json(Json{{"kind", kind}, {"name", name}, {"args", args}});
}

// Offset and length are taken as Json, so tests can pass negative, fractional, text or huge values
// as well as whole numbers.
std::string read_piece(const fs::path& file, const Json& offset, const Json& length) {
  return message("shell", "fs.readTextFile", {{"path", file.string()}, {"offset", offset}, {"length", length}});
}

// The bytes travel as base64, so a piece may end partway through a multi-byte UTF-8 character;
// done marks the last piece.
std::string write_piece(const fs::path& file, const Json& offset, std::string_view bytes, bool done = false) {
  return message("shell", "fs.writeTextFile",
                 {{"path", file.string()}, {"offset", offset}, {"data", base64_encode(bytes)}, {"done", done}});
}

// The names in `folder`.
std::set<std::string> names_in(const fs::path& folder) {
  // Used to spot the temporary file that sits beside the target while a piece write is under way,
  // and any that is left behind.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class Bridge : public ::testing::Test {
 protected:
  // The handler replies through a callback, and exactly one reply per message is expected. When
  // none comes, a "no reply" failure stands in for it, so the test goes on and reports the
  // problem.
  BridgeReply send(const std::string& text) {
    Replies replies;
    handler.handle(text, replies.fn());
    EXPECT_EQ(replies.all.size(), 1u) << text;
    return replies.all.empty() ? BridgeReply(fail(Error{"no reply"})) : replies.all.front();
  }
  // ok and error each flag a reply of the wrong kind and return an empty string for it, so the
  // result can be compared directly.
  std::string ok(const std::string& text) {
    auto reply = send(text);
    EXPECT_TRUE(reply.ok()) << text << " -> " << (reply.ok() ? "" : reply.error().message);
    return reply.ok() ? reply.value() : "";
  }
  std::string error(const std::string& text) {
    auto reply = send(text);
    EXPECT_FALSE(reply.ok()) << text << " -> " << (reply.ok() ? reply.value() : "");
    return reply.ok() ? "" : reply.error().message;
  }

  std::vector<std::pair<std::string, Json>> commands;
  FakeShell shell;
  // The stub dispatcher records every name and args it receives, answers two known names, and
  // gives nullopt for any other name; the handler turns that nullopt into a "not found" error.
  BridgeHandler handler{shell, [this](std::string_view name, const Json& args) -> std::optional<CommandResult> {
                          commands.emplace_back(name, args);
                          if (name == "get_local_ip") return CommandResult(std::string(R"("192.168.1.20")"));
                          if (name == "print_receipt_text") return CommandResult(fail(Error{"no printer"}));
                          return std::nullopt;
                        }};
  testing::TempDir temp;
};

// Only the window's own script knows the key; a frame posting to the
// handler does not.
TEST(BridgeKey, OnlyAMessageWithTheWindowsKeyIsFromTheBridgesScript) {
  // Keys are 32 characters long, and two keys made one after the other differ.
  const std::string key = new_bridge_key();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_NE(key, new_bridge_key());
  const std::string message = R"({"kind":"command","name":"get_local_ip","args":{})";
  struct Case {
    std::string text;
    bool accepted;
  };
  // Only the exact key, as a JSON string member, is accepted. A missing, empty, shortened,
  // lengthened, all-zero or numeric key is refused, as are a key inside an array and text that is
  // not JSON.
  const Case cases[] = {
      {message + R"(,"key":")" + key + R"("})", true},
      {message + "}", false},
      {message + R"(,"key":""})", false},
      {message + R"(,"key":")" + key.substr(1) + R"("})", false},
      {message + R"(,"key":")" + key + R"(0"})", false},
      {message + R"(,"key":")" + std::string(32, '0') + R"("})", false},
      {message + R"(,"key":5})", false},
      {R"(["key",")" + key + R"("])", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(keyed_bridge_message(c.text, key).has_value(), c.accepted) << c.text;
  // A window without a key accepts nothing.
  EXPECT_FALSE(keyed_bridge_message(message + R"(,"key":""})", ""));
}

TEST_F(Bridge, CommandsReachTheDispatcherUnchanged) {
  EXPECT_EQ(ok(message("command", "get_local_ip", {{"x", 1}})), R"("192.168.1.20")");
  EXPECT_EQ(error(message("command", "print_receipt_text", {{"text", "hi"}})), "no printer");
  // Names reach the dispatcher unchanged; an unknown one comes back as "command <name> not found".
  EXPECT_EQ(error(message("command", "Get_Local_Ip")), "command Get_Local_Ip not found");
  // No args key: an empty object.
  EXPECT_EQ(ok(R"({"kind":"command","name":"get_local_ip"})"), R"("192.168.1.20")");
  // Four calls reached the dispatcher, the case-changed name among them, and the message without
  // args passed an empty object.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].second, Json({{"x", 1}}));
  EXPECT_EQ(commands[1].second, Json({{"text", "hi"}}));
  EXPECT_EQ(commands[3].second, Json::object());
}

TEST_F(Bridge, MalformedMessagesGetOneClearError) {
  // Each text breaks the message shape: empty, not JSON, not an object, kind or name missing or
  // not text, an unknown kind, args that is not an object, or text after the JSON. All get the
  // same error, and none reaches the dispatcher or the shell.
  for (const std::string& text : {std::string(""), std::string("not json"), std::string("[]"), std::string("{}"),
                                  std::string(R"({"kind":"command"})"), std::string(R"({"kind":"x","name":"y"})"),
                                  std::string(R"({"kind":"command","name":5})"),
                                  std::string(R"({"kind":"command","name":"get_local_ip","args":[1]})"),
                                  std::string(R"({"kind":"shell","name":"window.close","args":"x"})"),
                                  std::string(R"({"kind":"command","name":"get_local_ip"} trailing)")}) {
    EXPECT_EQ(error(text), "malformed bridge message") << text;
  }
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(Bridge, WindowOperations) {
  // Queries reply with JSON true or false, and actions reply with JSON null.
  EXPECT_EQ(ok(message("shell", "window.isMaximized")), "false");
  shell.maximized = true;
  EXPECT_EQ(ok(message("shell", "window.isMaximized")), "true");
  for (const char* name : {"window.minimize", "window.maximize", "window.unmaximize", "window.toggleMaximize",
                           "window.close", "window.startDragging"}) {
    // Every action is forwarded to the shell exactly once, in the order it was sent.
    EXPECT_EQ(ok(message("shell", name)), "null") << name;
  }
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"minimize", "maximize", "unmaximize", "toggle", "close", "drag"}));
}

TEST_F(Bridge, OperationsThePageDoesNotUseAreRefusedAndDoNothing) {
  // The allowed set is matched exactly. Names with a trailing space or a capital, the empty name,
  // and operations outside the set are refused before anything reaches the shell.
  for (const char* name : {"autostart.disable", "window.setTitle", "window.hide", "menu.new", "tray.new",
                           "fs.remove", "fs.readFile", "fs.exists", "path.resolve", "webview.toggleDevtools",
                           "window.isMaximized ", "Window.close", ""}) {
    EXPECT_EQ(error(message("shell", name)), std::string("operation ") + name + " is not allowed");
  }
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_TRUE(commands.empty());
}

TEST_F(Bridge, StartAtLogin) {
  // autostart.isEnabled reads through to the shell each time, so its answer changes after enable.
  EXPECT_EQ(ok(message("shell", "autostart.isEnabled")), "false");
  EXPECT_EQ(ok(message("shell", "autostart.enable")), "null");
  EXPECT_EQ(ok(message("shell", "autostart.isEnabled")), "true");
}

TEST_F(Bridge, DialogsGiveAPathOrNullAndPassTheirOptions) {
  // The open dialog gets the path, and the save dialog after it gets the queued nullopt and
  // replies null.
  shell.dialog_answers = {temp / "in.json", std::nullopt};
  EXPECT_EQ(ok(message("shell", "dialog.open",
                       {{"filters", Json::array({{{"name", "JSON"}, {"extensions", {"json"}}}})}})),
            write_json((temp / "in.json").string()));
  ASSERT_EQ(shell.last_options.filters.size(), 1u);
  EXPECT_EQ(shell.last_options.filters[0].name, "JSON");
  EXPECT_EQ(shell.last_options.filters[0].extensions, std::vector<std::string>{"json"});
  EXPECT_EQ(ok(message("shell", "dialog.save", {{"defaultName", "backup.json"}})), "null");
  EXPECT_EQ(shell.last_options.default_name, "backup.json");
  // Each dialog call passes its own options, so the filters from the earlier open do not carry
  // over to the save.
  EXPECT_TRUE(shell.last_options.filters.empty());

  // Each of these filters is refused: filters that are not a list, a filter without extensions, a
  // name that is not text, and the extension "*" or an empty one. Every error message starts with
  // the operation name.
  for (const Json& args : {Json{{"filters", "json"}}, Json{{"filters", {{{"name", "JSON"}}}}},
                           Json{{"filters", {{{"name", 1}, {"extensions", {"json"}}}}}},
                           Json{{"filters", {{{"name", "x"}, {"extensions", {"*"}}}}}},
                           Json{{"filters", {{{"name", "x"}, {"extensions", {""}}}}}}}) {
    EXPECT_EQ(error(message("shell", "dialog.open", args)).rfind("dialog.open: ", 0), 0u) << args;
  }
  EXPECT_EQ(error(message("shell", "dialog.save", {{"defaultName", 3}})), "dialog.save: defaultName must be text");
}

// The page reads only files its open dialog gave in this run and writes
// only files its save dialog gave; the data folder is no exception.
TEST_F(Bridge, FilesOnlyThroughTheDialogsOfThisRun) {
  const fs::path chosen = temp / "chosen.json";
  const fs::path saved = temp / "saved.csv";
  // A file at the program's database path shows that the data folder gets no exception: it can be
  // neither read nor written through the bridge.
  const fs::path database = temp / "com.brasvel.pos" / "brasvel.db";
  fs::create_directories(database.parent_path());
  ASSERT_TRUE(platform::replace_file(chosen, "{\"shop\":\"caf\xc3\xa9\"}").ok());
  ASSERT_TRUE(platform::replace_file(database, "SQLite format 3").ok());

  const auto read = [&](const fs::path& p) { return message("shell", "fs.readTextFile", {{"path", p.string()}}); };
  const auto write = [&](const fs::path& p, const std::string& text) {
    return message("shell", "fs.writeTextFile", {{"path", p.string()}, {"contents", text}});
  };
  // Before any dialog nothing is granted, not even a file that exists.
  for (const fs::path& p : {chosen, database, saved}) {
    EXPECT_EQ(error(read(p)), "operation fs.readTextFile is not allowed for " + p.string());
    EXPECT_EQ(error(write(p, "x")), "operation fs.writeTextFile is not allowed for " + p.string());
  }

  shell.dialog_answers = {chosen, saved};
  ok(message("shell", "dialog.open"));
  ok(message("shell", "dialog.save"));
  // A read returns the contents as a JSON string, with the UTF-8 é kept as it is.
  EXPECT_EQ(ok(read(chosen)), write_json("{\"shop\":\"caf\xc3\xa9\"}"));
  EXPECT_EQ(ok(write(saved, "a;b\n")), "null");
  EXPECT_EQ(platform::read_whole_file(saved).value_or(""), "a;b\n");
  // A path given for reading is not writable, nor the other way round.
  EXPECT_EQ(error(write(chosen, "x")), "operation fs.writeTextFile is not allowed for " + chosen.string());
  EXPECT_EQ(error(read(saved)), "operation fs.readTextFile is not allowed for " + saved.string());
  // Another spelling of the same file is another path.
  const fs::path dotted = temp / "." / "chosen.json";
  EXPECT_EQ(error(read(dotted)), "operation fs.readTextFile is not allowed for " + dotted.string());
  EXPECT_EQ(platform::read_whole_file(database).value_or(""), "SQLite format 3");

  EXPECT_EQ(error(message("shell", "fs.readTextFile", {{"path", 1}})), "fs.readTextFile: path must be text");
  EXPECT_EQ(error(message("shell", "fs.writeTextFile", {{"path", saved.string()}})),
            "fs.writeTextFile: contents must be text");
}

TEST_F(Bridge, TextThatIsNotUtf8IsRefused) {
  const fs::path chosen = temp / "latin1.csv";
  // A lone \xe9 byte is not valid UTF-8, so reading this file must fail even though the path is
  // granted.
  ASSERT_TRUE(platform::replace_file(chosen, "caf\xe9").ok());
  shell.dialog_answers = {chosen};
  ok(message("shell", "dialog.open"));
  EXPECT_EQ(error(message("shell", "fs.readTextFile", {{"path", chosen.string()}})),
            "fs.readTextFile: " + chosen.string() + " is not UTF-8 text");
}

// A write that fails half-way (here: over the file size limit) leaves the
// old file as it was, and no temporary file behind.
TEST_F(Bridge, AFailedWriteKeepsTheOldFile) {
  const fs::path folder = temp / "exports";
  fs::create_directories(folder);
  const fs::path saved = folder / "backup.json";
  ASSERT_TRUE(platform::replace_file(saved, "old").ok());
  shell.dialog_answers = {saved};
  ok(message("shell", "dialog.save"));

  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Going over the file size limit raises SIGXFSZ, which would otherwise end the test process.
  // With it ignored, the write fails with an error instead.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // A soft limit of 16 bytes lets the 64-byte write start and then fail partway.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto reply = send(message("shell", "fs.writeTextFile", {{"path", saved.string()}, {"contents", std::string(64, 'n')}}));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(reply.ok());
  // The message ends with the system's text for the file-too-large error.
  EXPECT_EQ(reply.error().message, "fs.writeTextFile: " + saved.string() + ": File too large");
  EXPECT_EQ(platform::read_whole_file(saved).value_or(""), "old");
  // Only the original file is left in the folder, so the temporary file written before the failure
  // was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Big files move in pieces: the bytes of each piece as base64, so that a
// piece may end inside a character.
TEST_F(Bridge, PiecesWrittenInOrderMakeTheFileOnlyOnceTheLastIsIn) {
  const fs::path folder = temp / "exports";
  fs::create_directories(folder);
  const fs::path saved = folder / "backup.json";
  ASSERT_TRUE(platform::replace_file(saved, "old").ok());
  shell.dialog_answers = {saved};
  ok(message("shell", "dialog.save"));

  // "Café ☕" cut inside the é and inside the ☕.
  const std::string text = "{\"name\": \"Caf\xc3\xa9 \xe2\x98\x95\"}";
  // Pieces of 13 bytes, 5 bytes and the rest. The cut at byte 18 falls inside the three bytes of
  // ☕, leaving its last byte to the third piece.
  const std::vector<std::string> pieces = {text.substr(0, 13), text.substr(13, 5), text.substr(18)};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // done is true only on the last piece. Each offset is the total of the earlier pieces: 0, then
    // 13, then 18.
    EXPECT_EQ(ok(write_piece(saved, offset, pieces[i], i + 1 == pieces.size())), "null") << i;
    offset += pieces[i].size();
    // Until the last piece the old file stays, beside the one being written.
    if (i + 1 < pieces.size()) {
      EXPECT_EQ(platform::read_whole_file(saved).value_or(""), "old");
      // The second name is the temporary file that holds the pieces written so far.
      EXPECT_EQ(names_in(folder).size(), 2u);
    }
  }
  EXPECT_EQ(platform::read_whole_file(saved).value_or(""), text);
  EXPECT_EQ(names_in(folder), std::set<std::string>{"backup.json"});

  // Offset 0 starts again; an empty file is one empty piece.
  ok(write_piece(saved, 0, "abandoned"));
  // A new offset 0 drops the unfinished write. A single empty final piece then replaces the file
  // with an empty one.
  ok(write_piece(saved, 0, "", true));
  EXPECT_EQ(platform::read_whole_file(saved).value_or("x"), "");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"backup.json"});

  // The whole form still writes a small text, and drops a write in pieces
  // that did not end.
  ok(write_piece(saved, 0, "abandoned"));
  // A whole-form write with contents also drops the unfinished piece write. A later piece at
  // offset 9 therefore finds no write under way.
  ok(message("shell", "fs.writeTextFile", {{"path", saved.string()}, {"contents", "a;b\n"}}));
  EXPECT_EQ(platform::read_whole_file(saved).value_or(""), "a;b\n");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"backup.json"});
  EXPECT_EQ(error(write_piece(saved, 9, "more")),
            "fs.writeTextFile: " + saved.string() +
                ": offset 9, but no write is under way; the first piece has offset 0");
}

TEST_F(Bridge, PiecesOutOfPlaceOrOfFilesNotGrantedAreRefusedAndChangeNothing) {
  const fs::path folder = temp / "exports";
  fs::create_directories(folder);
  const fs::path saved = folder / "backup.json";
  const fs::path chosen = folder / "chosen.json";
  const fs::path other = folder / "other.json";
  ASSERT_TRUE(platform::replace_file(saved, "old").ok());
  ASSERT_TRUE(platform::replace_file(chosen, "12345").ok());
  shell.dialog_answers = {saved, chosen};
  ok(message("shell", "dialog.save"));
  ok(message("shell", "dialog.open"));
  // This leaves a write under way with 3 bytes written, so the refusals below can show that they
  // leave it alone.
  ok(write_piece(saved, 0, "abc"));

  const std::string write = "fs.writeTextFile: ";
  const std::string read = "fs.readTextFile: ";
  // The refusals cover paths not granted or granted for the other use, and offsets that are not
  // the 3 bytes written so far. They also cover offsets that are not non-negative whole numbers,
  // data that is missing or not base64, and a done that is not a boolean. A piece over
  // kMaxFilePiece is refused, as are reads starting past the 5-byte file (even with length 0) and
  // lengths outside 0 to kMaxFilePiece.
  const std::pair<std::string, std::string> cases[] = {
      // Files the dialogs did not give, or gave for the other use.
      {write_piece(other, 0, "x", true), "operation fs.writeTextFile is not allowed for " + other.string()},
      {write_piece(chosen, 0, "x", true), "operation fs.writeTextFile is not allowed for " + chosen.string()},
      {read_piece(saved, 0, 10), "operation fs.readTextFile is not allowed for " + saved.string()},
      {read_piece(other, 0, 10), "operation fs.readTextFile is not allowed for " + other.string()},
      // Offsets that are not where the write stands.
      {write_piece(saved, 2, "x"), write + saved.string() + ": offset 2 is not the end of the 3 bytes written so far"},
      {write_piece(saved, 4, "x"), write + saved.string() + ": offset 4 is not the end of the 3 bytes written so far"},
      {write_piece(saved, -3, "x"), write + "offset must be a whole number of bytes"},
      {write_piece(saved, 1.5, "x"), write + "offset must be a whole number of bytes"},
      {write_piece(saved, "3", "x"), write + "offset must be a whole number of bytes"},
      {write_piece(saved, 1e300, "x"), write + "offset must be a whole number of bytes"},
      // Bad pieces.
      {message("shell", "fs.writeTextFile", {{"path", saved.string()}, {"offset", 3}, {"data", "abc"}}),
       write + "data must be base64"},
      {message("shell", "fs.writeTextFile", {{"path", saved.string()}, {"offset", 3}}), write + "data must be text"},
      {message("shell", "fs.writeTextFile", {{"path", saved.string()}, {"offset", 3}, {"data", ""}, {"done", 1}}),
       write + "done must be true or false"},
      {write_piece(saved, 3, std::string(kMaxFilePiece + 1, 'x')), write + "a piece holds at most 4194304 bytes"},
      // Reads: past the end, lengths out of range.
      {read_piece(chosen, 6, 1), read + chosen.string() + ": offset 6 is past the end of the file (5 bytes)"},
      {read_piece(chosen, 6, 0), read + chosen.string() + ": offset 6 is past the end of the file (5 bytes)"},
      {read_piece(chosen, 0, -1), read + "length must be a whole number from 0 to 4194304"},
      {read_piece(chosen, 0, 0.5), read + "length must be a whole number from 0 to 4194304"},
      {read_piece(chosen, 0, kMaxFilePiece + 1), read + "length must be a whole number from 0 to 4194304"},
      {read_piece(chosen, 0, 1e20), read + "length must be a whole number from 0 to 4194304"},
      {read_piece(chosen, -1, 10), read + "offset must be a whole number of bytes"},
      {message("shell", "fs.readTextFile", {{"path", chosen.string()}, {"offset", 0}}),
       read + "length must be a whole number from 0 to 4194304"},
  };
  for (const auto& [text, refusal] : cases) EXPECT_EQ(error(text), refusal) << text.substr(0, 200);

  // The write under way was not disturbed, and nothing else changed.
  EXPECT_EQ(ok(write_piece(saved, 3, "def", true)), "null");
  EXPECT_EQ(platform::read_whole_file(saved).value_or(""), "abcdef");
  EXPECT_EQ(platform::read_whole_file(chosen).value_or(""), "12345");
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"backup.json", "chosen.json"}));
}

// Pieces of any length put back together give the file's exact bytes, also
// where a piece ends inside a character; the piece at the end is empty.
TEST_F(Bridge, PiecesReadBackGiveTheExactBytes) {
  const fs::path chosen = temp / "backup.json";
  std::string bytes;
  // Fifty lines mixing two-, three- and four-byte UTF-8 characters, so short piece lengths end
  // inside characters at many points.
  for (int i = 0; i < 50; ++i) bytes += "{\"caf\xc3\xa9\": \"\xe2\x98\x95 \xf0\x9f\x8d\x95\"},\n";
  ASSERT_TRUE(platform::replace_file(chosen, bytes).ok());
  shell.dialog_answers = {chosen};
  ok(message("shell", "dialog.open"));

  // Length 0 gives the size alone, before any piece moves.
  EXPECT_EQ(ok(read_piece(chosen, 0, 0)), R"({"data":"","size":)" + std::to_string(bytes.size()) + "}");

  // Lengths 1, 5 and 7 split the characters at many points, while the whole size and kMaxFilePiece
  // read everything in one piece.
  for (const std::size_t length : {std::size_t{1}, std::size_t{5}, std::size_t{7}, bytes.size(), kMaxFilePiece}) {
    std::string back;
    while (true) {
      // Each read starts where the bytes gathered so far end, and an empty piece marks the end of
      // the file.
      const Json reply = Json::parse(ok(read_piece(chosen, back.size(), length)));
      ASSERT_EQ(reply["size"], bytes.size());
      const auto piece = base64_decode(reply["data"].get<std::string>());
      ASSERT_TRUE(piece.has_value());
      // A piece may be shorter than the length asked for but never longer, and every reply repeats
      // the full size.
      ASSERT_LE(piece->size(), length);
      if (piece->empty()) break;
      back += *piece;
    }
    EXPECT_EQ(back, bytes) << length;
  }
}

// A window that goes while a file is written in pieces leaves the old file,
// and nothing beside it.
TEST_F(Bridge, AnUnfinishedWriteIsDroppedWithTheWindow) {
  const fs::path folder = temp / "exports";
  fs::create_directories(folder);
  const fs::path saved = folder / "backup.json";
  ASSERT_TRUE(platform::replace_file(saved, "old").ok());
  {
    FakeShell other_shell;
    // A second handler with its own shell, destroyed at the end of this block the way a closed
    // window's handler would be.
    BridgeHandler other(other_shell, [](std::string_view, const Json&) { return std::nullopt; });
    other_shell.dialog_answers = {saved};
    Replies replies;
    other.handle(message("shell", "dialog.save"), replies.fn());
    other.handle(write_piece(saved, 0, "half of it"), replies.fn());
    ASSERT_EQ(replies.all.size(), 2u);
    EXPECT_TRUE(replies.all[1].ok());
    // While the handler is alive, the temporary file sits beside the target.
    EXPECT_EQ(names_in(folder).size(), 2u);
  }
  // Destroying the handler removed the temporary file and left the old contents in place.
  EXPECT_EQ(platform::read_whole_file(saved).value_or(""), "old");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"backup.json"});
}

}  // namespace
}  // namespace brasvel::app
