// The POS window on a private X display with a window manager
// (tests/support/with-display.sh), showing the fixture front end with the
// host running in this process. Tests read the page's state by running
// script in it, and drive pointer and keyboard with xdotool.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "app/desktop_window.h"
#include "app/host_start.h"
#include "app/host_test_support.h"
#include "http/embedded_assets.h"
#include "support/temp_dir.h"
#include "window/window_harness.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;
using testing::Frame;
using testing::PageCall;
using testing::run_in_page;
using testing::spin_until;
using testing::xdotool;

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One window for the whole suite: its web process starts once.
class PosWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new testing::TempDir();
    const fs::path& root = temp_->path();
    // Printers: one spool folder, the default.
    fs::create_directories(root / "spool" / "Counter");
    std::ofstream(root / "spool" / "default") << "Counter";
    ::setenv("VELMOR_PRINT_SPOOL", (root / "spool").c_str(), 1);
    // The user's browser: a desktop entry that writes the address it gets.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(data_home && config_home);
    fs::create_directories(fs::path(data_home) / "applications");
    fs::create_directories(config_home);
    std::ofstream(fs::path(data_home) / "applications" / "test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nMimeType=x-scheme-handler/https;\n"
        << "Exec=sh -c 'printf %s \"$1\" > \"$0\"' " << (root / "opened").string() << " %u\n";
    std::ofstream(fs::path(config_home) / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n";

    testing::PhaseRecorder phases;
    store_pos_server_paths(root, root / "data");
    ASSERT_TRUE(phases.wait_for("listening"));

    app_ = gtk_application_new("com.brasvel.pos.tests", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(app_), nullptr, nullptr));
    window_ = open_loaded_window(root);
    ASSERT_NE(window_, nullptr);
  }

  // A window with the program's own settings over the fixture front end, its
  // page's data in `folder`, once its page has loaded; null when it did not.
  static DesktopWindow* open_loaded_window(const fs::path& folder) {
    auto context = build_app_context(http::embedded_front_end());
    if (!context.ok()) return nullptr;
    DesktopWindowOptions options;
    options.window = context->window;
    options.front_end = context->front_end;
    options.icon_png = context->icon_png;
    options.web_data_dir = folder / "web-data";
    options.web_cache_dir = folder / "web-cache";
    options.autostart_file = temp_->path() / "autostart" / "com.brasvel.pos.desktop";
    options.autostart_entry = {"Velmor POS", "com.brasvel.pos", "/usr/bin/brasvel"};
    DesktopWindow& window = open_desktop_window(app_, std::move(options));
    bool loaded = false;
    const gulong handler = g_signal_connect(web_view_of(window), "load-changed",
                                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                                              if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                                            }),
                                            &loaded);
    const bool in_time = spin_until([&] { return loaded; });
    g_signal_handler_disconnect(web_view_of(window), handler);
    return in_time ? &window : nullptr;
  }

  static void TearDownTestSuite() {
    if (window_) gtk_widget_destroy(GTK_WIDGET(gtk_window_of(*window_)));
    window_ = nullptr;
    if (app_) g_object_unref(app_);
    delete temp_;
  }

  GtkWindow* window() { return gtk_window_of(*window_); }
  WebKitWebView* view() { return web_view_of(*window_); }

  Json page(const std::string& body) { return answer(run_in_page(view(), body), body); }

  // What a script in the page returned; its error fails the test.
  static Json answer(const Result<Json>& value, const std::string& body) {
    EXPECT_TRUE(value.ok()) << body << ": " << (value.ok() ? "" : value.error().message);
    return value.ok() ? value.value() : Json();
  }

  Frame frame() { return testing::frame_of(window()); }
  Frame screen() { return testing::screen_frame(window()); }

  Frame restored() {
    const Frame s = screen();
    return {s.x + (s.width - 1280) / 2, s.y + (s.height - 800) / 2, 1280, 800};
  }

  // Maximised, the window fills the screen; restored, it has its own size
  // (where it was last put).
  bool in_state(bool maximized) {
    const Frame now = frame();
    if (maximized) return gtk_window_is_maximized(window()) && now == screen();
    return !gtk_window_is_maximized(window()) && now.width == 1280 && now.height == 800;
  }

  // Puts the window in the state a test starts from.
  void set_maximized(bool maximized) {
    maximized ? gtk_window_maximize(window()) : gtk_window_unmaximize(window());
    ASSERT_TRUE(spin_until([&] { return in_state(maximized); }));
  }

  // The last window state the page was given.
  Json last_state() { return page("return window.windowStates.at(-1) ?? null"); }

  static inline testing::TempDir* temp_ = nullptr;
  static inline GtkApplication* app_ = nullptr;
  static inline DesktopWindow* window_ = nullptr;
};

TEST_F(PosWindow, OpensMaximisedWithoutDecorationsUnderItsTitleAndIcon) {
  EXPECT_TRUE(spin_until([&] { return frame() == screen(); })) << frame().width << "x" << frame().height;
  EXPECT_TRUE(gtk_window_is_maximized(window()));
  EXPECT_FALSE(gtk_window_get_decorated(window()));
  EXPECT_STREQ(gtk_window_get_title(window()), "Velmor POS");
  GdkPixbuf* icon = gtk_window_get_icon(window());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  EXPECT_EQ(page("return location.href"), "brasvel://localhost/");
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view())));
  // The page's local storage is kept on disk, in the folder given for it.
  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view());
  EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(data));
  EXPECT_STREQ(webkit_website_data_manager_get_base_data_directory(data), (temp_->path() / "web-data").c_str());
  EXPECT_EQ(page("localStorage.setItem('pos-test', 'kept'); return localStorage.getItem('pos-test')"), "kept");
}

TEST_F(PosWindow, ThePageRunsUnderThePolicy) {
  EXPECT_EQ(page("return [window.appScriptRan === true, window.inlineScriptRan === true]"), Json({true, false}));
  EXPECT_EQ(page("return [getComputedStyle(document.body).backgroundColor,"
                 " getComputedStyle(document.getElementById('title')).color,"
                 " getComputedStyle(document.getElementById('box')).backgroundColor]"),
            Json({"rgb(0, 128, 0)", "rgb(1, 2, 3)", "rgb(255, 0, 0)"}));
  EXPECT_EQ(page("const img = document.getElementById('local');"
                 "if (!img.complete) await new Promise((r) => img.addEventListener('load', r));"
                 "return img.naturalWidth"),
            2);
  // A LAN address of the host is not a loopback address: refused before any
  // request leaves.
  EXPECT_EQ(page("try { await fetch('http://192.0.2.7:7470/api/health'); return 'fetched'; }"
                 " catch (e) { return 'refused'; }"),
            "refused");
  const Json violations = page("return window.violations");
  EXPECT_NE(std::find(violations.begin(), violations.end(), Json({{"blocked", "inline"}, {"directive", "script-src-elem"}})),
            violations.end())
      << violations;
  EXPECT_NE(std::find(violations.begin(), violations.end(),
                      Json({{"blocked", "https://example.invalid/picture.png"}, {"directive", "img-src"}})),
            violations.end())
      << violations;
}

TEST_F(PosWindow, TheBridgeReachesTheProgramAndTheHost) {
  EXPECT_EQ(page("const b = globalThis.__BRASVEL_BRIDGE__;"
                 "return [Object.isFrozen(b), Object.isFrozen(b.autostart), delete globalThis.__BRASVEL_BRIDGE__,"
                 " typeof b.invoke, typeof b.shell, typeof b.onWindowState]"),
            Json({true, true, false, "function", "function", "function"}));
  const Json status = page("return await __BRASVEL_BRIDGE__.invoke('get_pos_server_status', {})");
  EXPECT_EQ(status["status"], "listening") << status;
  EXPECT_EQ(status["local_url"], "http://127.0.0.1:" + std::to_string(status["port"].get<int>())) << status;

  EXPECT_EQ(page("try { await __BRASVEL_BRIDGE__.invoke('no_such_command', {}); return null; }"
                 " catch (e) { return [e instanceof Error, e.message]; }"),
            Json({true, "command no_such_command not found"}));
  EXPECT_EQ(page("try { await __BRASVEL_BRIDGE__.shell('autostart.disable'); return null; }"
                 " catch (e) { return [e instanceof Error, e.message]; }"),
            Json({true, "operation autostart.disable is not allowed"}));

  // Health, the live-update socket and a picture upload's preflight, from
  // the window's origin to the host.
  const std::string base = status["local_url"].get<std::string>();
  EXPECT_EQ(page("const r = await fetch('" + base + "/api/health', { cache: 'no-store' });"
                 "return [r.status, (await r.json()).ok]"),
            Json({200, true}));
  EXPECT_EQ(page("return await new Promise((resolve) => {"
                 " const ws = new WebSocket('" + base + "'.replace(/^http:/, 'ws:') + '/api/ws');"
                 " ws.onopen = () => { ws.close(); resolve('open'); };"
                 " ws.onerror = () => resolve('error'); })"),
            "open");
  // A picture the host serves (a product's picture from its database) is
  // fetched from the host's address, which the policy's img-src lets in; a
  // LAN address is not, and its refusal comes after any of the host's.
  EXPECT_EQ(page("const refused = new Promise((r) => document.addEventListener('securitypolicyviolation', r));"
                 "const load = (src) => new Promise((r) => { const img = new Image();"
                 " img.onload = img.onerror = r; img.src = src; });"
                 "await load('" + base + "/api/products/p1/image/0000000000000000');"
                 "await load('http://192.0.2.7:7470/api/products/p1/image/0000000000000000');"
                 "await refused;"
                 "return window.violations.filter((v) => v.directive === 'img-src' && v.blocked.startsWith('http:'))"
                 " .map((v) => v.blocked)"),
            Json::array({"http://192.0.2.7:7470/api/products/p1/image/0000000000000000"}));
  // Signed in as the seeded administrator, the page uploads a floor photo:
  // a JSON request, then a picture with the bearer header and the area
  // header, both across origins after their preflight.
  const Json upload = page(
      "const auth = await fetch('" + base + "/api/auth', { method: 'POST',"
      " headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ user_id: 'u1', pin: '1234' }) });"
      "const { token } = await auth.json();"
      "const r = await fetch('" + base + "/api/floor/images', { method: 'POST',"
      " headers: { 'Content-Type': 'image/jpeg', 'x-area-id': 'area-1', Authorization: 'Bearer ' + token },"
      " body: new Uint8Array([0xff, 0xd8, 0xff, 0xd9]) });"
      "return [auth.status, r.status, (await r.json()).imageId]");
  EXPECT_EQ(upload[0], 200) << upload;
  EXPECT_EQ(upload[1], 200) << upload;
  EXPECT_EQ(upload[2].get<std::string>().rfind("fi-", 0), 0u) << upload;
}

// A frame of the page, even of the window's own origin, cannot use the
// bridge: its messages to the handler get no answer and do nothing, while
// the main frame's calls go on.
TEST_F(PosWindow, AFrameOfThePageCannotUseTheBridge) {
  const Json result = page(
      "const f = document.createElement('iframe');"
      "f.src = '/index.html?frame';"
      "const loaded = new Promise((resolve) => { f.onload = resolve; });"
      "document.body.append(f);"
      "await loaded;"
      "const w = f.contentWindow;"
      "const bridgeInFrame = typeof w.__BRASVEL_BRIDGE__;"
      "const handler = w.webkit.messageHandlers.brasvel;"
      "const framed = handler.postMessage(JSON.stringify({ kind: 'command', name: 'print_receipt_text',"
      "  args: { text: 'from a frame\\n', printerName: 'Counter' } }))"
      "  .then((v) => ['answered', v === undefined ? null : v], (e) => ['refused', String(e)]);"
      // The window handles messages in order: once the main frame's call is
      // answered, the frame's was handled.
      "const status = await __BRASVEL_BRIDGE__.invoke('get_pos_server_status', {});"
      "const settled = await Promise.race([framed, Promise.resolve(['no answer', null])]);"
      "f.remove();"
      "return [bridgeInFrame, settled, status.status];");
  ASSERT_EQ(result.size(), 3u) << result;
  EXPECT_EQ(result[0], "undefined");
  // Nothing came back: no result, no error text.
  EXPECT_TRUE(result[1] == Json({"no answer", nullptr}) || result[1] == Json({"answered", nullptr})) << result;
  EXPECT_EQ(result[2], "listening");
  for (const auto& entry : fs::directory_iterator(temp_->path() / "spool" / "Counter")) {
    EXPECT_EQ(file_text(entry.path()).find("from a frame"), std::string::npos) << entry.path();
  }
}

TEST_F(PosWindow, PrintersAndATestPrintThroughTheBridge) {
  EXPECT_EQ(page("return await __BRASVEL_BRIDGE__.invoke('list_printers', {})"),
            Json::parse(R"([{"name":"Counter","is_default":true}])"));
  EXPECT_EQ(page("return await __BRASVEL_BRIDGE__.invoke('print_receipt_text',"
                 " { text: 'Test print\\n', printerName: 'Counter' })"),
            nullptr);
  std::vector<fs::path> jobs;
  for (const auto& entry : fs::directory_iterator(temp_->path() / "spool" / "Counter")) jobs.push_back(entry.path());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_NE(file_text(jobs[0]).find("Test print"), std::string::npos);
}

TEST_F(PosWindow, RestoredItIsCentredAtItsSizeAndCannotShrinkBelowTheMinimum) {
  set_maximized(false);
  EXPECT_EQ(frame(), restored());
  EXPECT_TRUE(spin_until([&] { return last_state()["maximized"] == false && last_state()["width"] == 1280; }))
      << last_state();
  gtk_window_resize(window(), 500, 300);
  EXPECT_TRUE(spin_until([&] { return frame().width == 1024 && frame().height == 600; }))
      << frame().width << "x" << frame().height;
  gtk_window_resize(window(), 1280, 800);
  ASSERT_TRUE(spin_until([&] { return frame().width == 1280 && frame().height == 800; }));
  set_maximized(true);
  EXPECT_TRUE(spin_until([&] { return last_state()["maximized"] == true; })) << last_state();
}

// Pointer down on the drag region, moved in steps, released: the window moves
// by the pointer's whole way, the few pixels before the move began included.
TEST_F(PosWindow, DraggingTheTitleBarMovesTheWindowByThePointersDistance) {
  set_maximized(false);
  const Frame before = frame();
  const int x = before.x + 40;
  const int y = before.y + 30;
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}), 0);
  ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
  for (int step = 1; step <= 8; ++step) {
    ASSERT_EQ(xdotool({"mousemove", std::to_string(x + step * 10), std::to_string(y + step * 5)}), 0);
  }
  const Frame want{before.x + 80, before.y + 40, before.width, before.height};
  EXPECT_TRUE(spin_until([&] { return frame() == want; })) << frame().x << "," << frame().y;
  ASSERT_EQ(xdotool({"mouseup", "1"}), 0);

  // From a control or a no-drag element the window stays where it is.
  for (const char* id : {"button", "no-drag"}) {
    const Json box = page(std::string("const r = document.getElementById('") + id +
                          "').getBoundingClientRect(); return [Math.round(r.x) + 5, Math.round(r.y) + 5]");
    const Frame at = frame();
    const int px = at.x + box[0].get<int>();
    const int py = at.y + box[1].get<int>();
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(px), std::to_string(py)}), 0);
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    for (int step = 1; step <= 6; ++step) {
      ASSERT_EQ(xdotool({"mousemove", std::to_string(px + step * 10), std::to_string(py + step * 5)}), 0);
    }
    // The page has seen the last move, and a bridge call made after it has
    // been answered, so a move it asked for would be under way.
    const Json last = Json({px + 60, py + 30});
    ASSERT_TRUE(spin_until([&] { return page("return window.lastPointer") == last; })) << id;
    page("return await __BRASVEL_BRIDGE__.shell('window.isMaximized')");
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(px + 80), std::to_string(py + 40)}), 0);
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(frame(), at) << id;
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
  }
  set_maximized(true);
}

TEST_F(PosWindow, DoubleClickOnTheTitleBarTogglesMaximiseAndThePageSeesIt) {
  set_maximized(false);
  const Frame at = frame();
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(at.x + 40), std::to_string(at.y + 30)}), 0);
  ASSERT_EQ(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}), 0);
  EXPECT_TRUE(spin_until([&] { return in_state(true); }));
  EXPECT_TRUE(spin_until([&] { return last_state() == Json({{"height", screen().height}, {"maximized", true},
                                                           {"minimized", false}, {"width", screen().width}}); }))
      << last_state();
  // Elsewhere on the bar: clicks at the same place in the window would
  // count on from the first two.
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(screen().x + screen().width - 40),
                     std::to_string(screen().y + 30)}),
            0);
  ASSERT_EQ(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}), 0);
  EXPECT_TRUE(spin_until([&] { return in_state(false) && frame() == at; }))
      << frame().x << "," << frame().y << " " << frame().width << "x" << frame().height << " max "
      << gtk_window_is_maximized(window()) << " want " << at.x << "," << at.y;
  EXPECT_TRUE(spin_until([&] { return last_state()["maximized"] == false; })) << page("return window.windowStates");
  set_maximized(true);
}

// The file dialog, once it is shown and has the keyboard.
GtkWindow* active_dialog(GtkWindow* main) {
  GtkWindow* found = nullptr;
  spin_until([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next) {
      auto* w = GTK_WINDOW(l->data);
      if (w != main && gtk_widget_get_mapped(GTK_WIDGET(w)) && gtk_window_is_active(w)) found = w;
    }
    g_list_free(toplevels);
    return found != nullptr;
  });
  return found;
}

// The text of the entry that has the dialog's keyboard focus.
std::optional<std::string> focused_entry_text(GtkWindow* dialog) {
  GtkWidget* focus = gtk_window_get_focus(dialog);
  if (focus == nullptr || !GTK_IS_ENTRY(focus)) return std::nullopt;
  return std::string(gtk_entry_get_text(GTK_ENTRY(focus)));
}

// Types `path` into the dialog's file name entry (opened first with
// `open_keys` when given) and confirms it with Return.
void type_path(GtkWindow* main, const fs::path& path, const std::vector<std::string>& open_keys) {
  GtkWindow* dialog = active_dialog(main);
  ASSERT_NE(dialog, nullptr);
  if (!open_keys.empty()) {
    std::vector<std::string> args{"key", "--clearmodifiers"};
    args.insert(args.end(), open_keys.begin(), open_keys.end());
    ASSERT_EQ(xdotool(args), 0);
  }
  ASSERT_TRUE(spin_until([&] { return focused_entry_text(dialog).has_value(); }));
  // The save dialog's entry holds the default name: selected, typing
  // replaces it.
  if (focused_entry_text(dialog) != "") {
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+a"}), 0);
  }
  ASSERT_EQ(xdotool({"type", "--delay", "2", path.string()}), 0);
  ASSERT_TRUE(spin_until([&] { return focused_entry_text(dialog) == path.string(); }))
      << focused_entry_text(dialog).value_or("(no entry)");
  ASSERT_EQ(xdotool({"key", "Return"}), 0);
}

TEST_F(PosWindow, FileDialogsGiveAPathOrNullWithoutBlockingTheWindow) {
  const fs::path saved = temp_->path() / "exports" / "backup.json";
  fs::create_directories(saved.parent_path());

  PageCall save(view(), "const b = __BRASVEL_BRIDGE__;"
                        "const path = await b.shell('dialog.save', { filters: [{ name: 'JSON', extensions: ['json'] }],"
                        " defaultName: 'backup.json' });"
                        "if (path) await b.shell('fs.writeTextFile', { path, contents: '{\"v\":1}' });"
                        "return path");
  ASSERT_NE(active_dialog(window()), nullptr);
  // The window still answers while the dialog is open.
  EXPECT_EQ(page("return await __BRASVEL_BRIDGE__.shell('window.isMaximized')"), true);
  type_path(window(), saved, {});
  EXPECT_EQ(answer(save.wait(), "save"), saved.string());
  EXPECT_EQ(file_text(saved), "{\"v\":1}");

  PageCall open(view(), "const b = __BRASVEL_BRIDGE__;"
                        "const path = await b.shell('dialog.open', { filters: [{ name: 'JSON', extensions: ['json'] }] });"
                        "return path && await b.shell('fs.readTextFile', { path })");
  type_path(window(), saved, {"ctrl+l"});
  EXPECT_EQ(answer(open.wait(), "open"), "{\"v\":1}");

  // Escape: null, and nothing written.
  PageCall cancelled(view(), "const b = __BRASVEL_BRIDGE__;"
                             "const path = await b.shell('dialog.save', { defaultName: 'untouched.json' });"
                             "if (path) await b.shell('fs.writeTextFile', { path, contents: 'x' });"
                             "return path");
  ASSERT_NE(active_dialog(window()), nullptr);
  ASSERT_EQ(xdotool({"key", "Escape"}), 0);
  EXPECT_EQ(answer(cancelled.wait(), "cancelled"), nullptr);
  EXPECT_EQ(std::distance(fs::directory_iterator(saved.parent_path()), fs::directory_iterator()), 1);
}

// A backup of tens of megabytes goes out through the save dialog and comes
// back through the open dialog whole: quotes, backslashes, accents and line
// breaks as an indented backup holds them. Each way takes seconds in this
// build, with its sanitizers.
constexpr std::chrono::seconds kBigTextWait{120};

TEST_F(PosWindow, ATextOfTensOfMegabytesPassesThroughTheFileDialogs) {
  const fs::path saved = temp_->path() / "exports" / "big-backup.json";
  fs::create_directories(saved.parent_path());
  page(R"js(const line = '    {"name": "Café \\"Atlas\\" ☕", "qty": 2},\n';
            globalThis.bigText = '[\n' + line.repeat(Math.ceil(40e6 / line.length)) + ']';
            return null)js");

  PageCall save(view(), R"js(const b = __BRASVEL_BRIDGE__;
    const path = await b.shell('dialog.save', { filters: [{ name: 'JSON', extensions: ['json'] }],
                                                defaultName: 'big-backup.json' });
    if (path) await b.shell('fs.writeTextFile', { path, contents: bigText });
    return new TextEncoder().encode(bigText).length)js");
  type_path(window(), saved, {});
  const Json size = answer(save.wait(kBigTextWait), "save");
  ASSERT_TRUE(size.is_number()) << size;
  EXPECT_GT(size.get<std::uintmax_t>(), 40'000'000u);
  EXPECT_EQ(fs::file_size(saved), size.get<std::uintmax_t>());

  PageCall open(view(), R"js(const b = __BRASVEL_BRIDGE__;
    const path = await b.shell('dialog.open', { filters: [{ name: 'JSON', extensions: ['json'] }] });
    const text = await b.shell('fs.readTextFile', { path });
    const same = text === bigText;
    delete globalThis.bigText;
    return same)js");
  type_path(window(), saved, {"ctrl+l"});
  EXPECT_EQ(answer(open.wait(kBigTextWait), "open"), true);
}

// The page's side of a file moved in pieces of 1 MiB, as
// frontend/src/lib/desktopFiles.ts moves a backup, and the longest gap
// between the page's ticks of 5 ms while some work runs.
constexpr std::string_view kPiecesScript = R"js(
  const b = __BRASVEL_BRIDGE__;
  const PIECE = 1 << 20;
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
  const toBase64 = (blob) => new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.indexOf(',') < 0 ? '' : url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
  const fromBase64 = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  globalThis.pieces = {
    PIECE,
    async write(path, file) {
      for (let offset = 0; ; ) {
        const end = Math.min(offset + PIECE, file.size);
        const done = end === file.size;
        await b.shell('fs.writeTextFile', { path, offset, data: await toBase64(file.slice(offset, end)), done });
        offset = end;
        if (done) return;
        await nextTask();
      }
    },
    async read(path) {
      const parts = [];
      for (let offset = 0; ; ) {
        const piece = await b.shell('fs.readTextFile', { path, offset, length: PIECE });
        const bytes = fromBase64(piece.data);
        parts.push(bytes);
        offset += bytes.length;
        if (offset >= piece.size || bytes.length === 0) return new Blob(parts);
        await nextTask();
      }
    },
    async same(x, y) {
      if (x.size !== y.size) return false;
      for (let at = 0; at < x.size; at += PIECE) {
        const u = new Uint8Array(await x.slice(at, at + PIECE).arrayBuffer());
        const v = new Uint8Array(await y.slice(at, at + PIECE).arrayBuffer());
        for (let i = 0; i < u.length; i += 1) if (u[i] !== v[i]) return false;
      }
      return true;
    },
    async timed(work) {
      const start = performance.now();
      let last = start;
      let longest = 0;
      const ticks = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
      }, 5);
      try {
        const result = await work();
        return { result, took: Math.round(performance.now() - start), longest: Math.round(longest) };
      } finally {
        clearInterval(ticks);
      }
    },
  };
  return null)js";

// A backup of tens of megabytes goes out through the save dialog and back
// through the open dialog in pieces, byte for byte, some pieces cut inside a
// character. How long each way took, and the longest stretch for which the
// window's main loop and the page were busy, are printed, not asserted (this
// build has sanitizers).
TEST_F(PosWindow, ABackupOfTensOfMegabytesMovesThroughTheFileDialogsInPieces) {
  const fs::path saved = temp_->path() / "exports" / "pieces-backup.json";
  fs::create_directories(saved.parent_path());
  page(std::string(kPiecesScript));
  const Json cuts_inside = page(R"js(const line = '    {"name": "Café \\"Atlas\\" ☕", "qty": 2},\n';
      const part = new TextEncoder().encode(line.repeat(Math.ceil(1e6 / line.length)));
      globalThis.bigFile = new Blob(['[\n', ...Array(40).fill(part), ']']);
      let inside = 0;
      for (let at = pieces.PIECE; at < bigFile.size; at += pieces.PIECE) {
        const [byte] = new Uint8Array(await bigFile.slice(at, at + 1).arrayBuffer());
        if ((byte & 0xc0) === 0x80) inside += 1;
      }
      return inside)js");
  EXPECT_GT(cuts_inside.get<int>(), 0);

  std::optional<testing::MainLoopGaps> gaps;
  PageCall save(view(), R"js(
    const path = await __BRASVEL_BRIDGE__.shell('dialog.save', { filters: [{ name: 'JSON', extensions: ['json'] }],
                                                                defaultName: 'pieces-backup.json' });
    const { took, longest } = await pieces.timed(() => pieces.write(path, bigFile));
    return [bigFile.size, took, longest])js");
  type_path(window(), saved, {});
  gaps.emplace();
  const Json saving = answer(save.wait(kBigTextWait), "save");
  const auto save_gap = gaps->longest();
  gaps.reset();
  ASSERT_TRUE(saving.is_array() && saving.size() == 3) << saving;
  EXPECT_GT(saving[0].get<std::uintmax_t>(), 40'000'000u);
  EXPECT_EQ(fs::file_size(saved), saving[0].get<std::uintmax_t>());

  PageCall open(view(), R"js(
    const path = await __BRASVEL_BRIDGE__.shell('dialog.open', { filters: [{ name: 'JSON', extensions: ['json'] }] });
    const { result, took, longest } = await pieces.timed(() => pieces.read(path));
    const same = await pieces.same(result, bigFile);
    delete globalThis.bigFile;
    return [same, took, longest])js");
  type_path(window(), saved, {"ctrl+l"});
  gaps.emplace();
  const Json opening = answer(open.wait(kBigTextWait), "open");
  const auto open_gap = gaps->longest();
  gaps.reset();
  ASSERT_TRUE(opening.is_array() && opening.size() == 3) << opening;
  EXPECT_EQ(opening[0], true);

  std::printf("[ figures  ] %.1f MB in pieces: save %d ms (main loop's longest block %lld ms, page's %d ms); "
              "open %d ms (main loop %lld ms, page %d ms)\n",
              saving[0].get<double>() / 1e6, saving[1].get<int>(), static_cast<long long>(save_gap.count()),
              saving[2].get<int>(), opening[1].get<int>(), static_cast<long long>(open_gap.count()),
              opening[2].get<int>());
}

// The page's workers (the backup's) start from the window's own origin, and
// a file one made stays readable once it has ended.
TEST_F(PosWindow, AWorkerStartsFromTheWindowsOrigin) {
  EXPECT_EQ(page("const worker = new Worker('/worker.js', { type: 'module' });"
                 "const answer = await new Promise((resolve) => {"
                 " worker.onmessage = (event) => resolve(event.data);"
                 " worker.onerror = (event) => resolve('error: ' + event.message);"
                 " worker.postMessage('backup'); });"
                 "worker.terminate();"
                 "return answer instanceof Blob ? await answer.text() : answer"),
            "backup back");
}

// Links and addresses elsewhere (a dropped file becomes a file: address)
// are refused; a link for a new browsing context goes to the browser.
TEST_F(PosWindow, NavigationStaysOnTheOriginAndNewWindowLinksOpenInTheBrowser) {
  int loads = 0;
  const gulong handler = g_signal_connect(view(), "load-changed",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                                            if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(count);
                                          }),
                                          &loads);
  page("document.getElementById('away').click();"
       "location.assign('file:///etc/hostname');"
       "window.open('http://example.invalid/', '_blank');"
       "document.getElementById('telegram').click();"
       "return null");
  // The window decides in the order of the requests: once the browser has
  // the last one, the others were refused.
  const fs::path opened = temp_->path() / "opened";
  EXPECT_TRUE(spin_until([&] { return file_text(opened) == "https://t.me/VelmorBotBot?start=link-code"; }))
      << file_text(opened);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(page("return location.href"), "brasvel://localhost/");
  g_signal_handler_disconnect(view(), handler);
}

TEST_F(PosWindow, StartAtLoginCanBeQueriedAndSwitchedOnOnly) {
  const fs::path entry = temp_->path() / "autostart" / "com.brasvel.pos.desktop";
  EXPECT_EQ(page("return await __BRASVEL_BRIDGE__.autostart.isEnabled()"), false);
  EXPECT_EQ(page("return await __BRASVEL_BRIDGE__.autostart.enable()"), nullptr);
  EXPECT_EQ(page("return await __BRASVEL_BRIDGE__.autostart.isEnabled()"), true);
  EXPECT_NE(file_text(entry).find("\nExec=\"/usr/bin/brasvel\"\n"), std::string::npos) << file_text(entry);
  EXPECT_EQ(page("try { await __BRASVEL_BRIDGE__.shell('autostart.disable'); return 'disabled'; }"
                 " catch (e) { return e.message; }"),
            "operation autostart.disable is not allowed");
  EXPECT_TRUE(fs::exists(entry));
}

TEST_F(PosWindow, TheSnapshotShowsThePage) {
  set_maximized(true);
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* shot = static_cast<Shot*>(data);
        shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        shot->done = true;
      },
      &shot);
  ASSERT_TRUE(spin_until([&] { return shot.done; }));
  ASSERT_NE(shot.surface, nullptr);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(shot.surface, &cairo_surface_destroy);
  cairo_surface_flush(surface.get());
  EXPECT_EQ(cairo_image_surface_get_width(surface.get()), screen().width);
  EXPECT_EQ(cairo_image_surface_get_height(surface.get()), screen().height);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const auto rgb = [&](int x, int y) {
    std::uint32_t pixel;
    std::memcpy(&pixel, data + y * stride + x * 4, 4);
    return pixel & 0xffffff;
  };
  EXPECT_EQ(rgb(1000, 30), 0x0000ffu);   // the title bar
  EXPECT_EQ(rgb(50, 150), 0xff0000u);    // the inline-styled box
  EXPECT_EQ(rgb(1000, 500), 0x008000u);  // the body, from the stylesheet
}

// Closed through the window manager, a window first lets its page finish
// (the page sends a pending settings change): it stays open while the page's
// before-close work runs, and closes once that work is done. A page whose
// work never ends keeps it open 2 s at most.
TEST_F(PosWindow, ClosedThroughTheWindowManagerItWaitsForItsPageBounded) {
  DesktopWindow* patient = open_loaded_window(temp_->path() / "patient");
  DesktopWindow* stuck = open_loaded_window(temp_->path() / "stuck");
  ASSERT_TRUE(patient && stuck);
  bool patient_gone = false;
  bool stuck_gone = false;
  const auto on_gone = +[](GtkWidget*, gpointer gone) { *static_cast<bool*>(gone) = true; };
  g_signal_connect(gtk_window_of(*patient), "destroy", G_CALLBACK(on_gone), &patient_gone);
  g_signal_connect(gtk_window_of(*stuck), "destroy", G_CALLBACK(on_gone), &stuck_gone);
  const auto in_page = [](DesktopWindow* window, const std::string& body) {
    return answer(run_in_page(web_view_of(*window), body), body);
  };
  // Alt+F4 through the window manager.
  const auto close = [](DesktopWindow* window) {
    ASSERT_EQ(xdotool({"windowactivate", "--sync", testing::x_window_id(gtk_window_of(*window))}), 0);
    ASSERT_EQ(xdotool({"key", "alt+F4"}), 0);
  };
  in_page(patient, "window.closeAsked = 0;"
                   "__BRASVEL_BRIDGE__.onBeforeClose(() => new Promise((resolve) => {"
                   " window.closeAsked += 1; window.letClose = resolve; }));"
                   "return null");
  in_page(stuck, "__BRASVEL_BRIDGE__.onBeforeClose(() => new Promise(() => {})); return null");

  close(patient);
  ASSERT_TRUE(spin_until([&] { return patient_gone || in_page(patient, "return window.closeAsked") == 1; }));
  ASSERT_FALSE(patient_gone);
  // The window may go before this call's answer comes back.
  PageCall release(web_view_of(*patient), "window.letClose(); return null");
  EXPECT_TRUE(spin_until([&] { return patient_gone; }));
  (void)release.wait();

  // The page never answers: the window waits its 2 s for it, then closes.
  const auto asked = std::chrono::steady_clock::now();
  close(stuck);
  EXPECT_TRUE(spin_until([&] { return stuck_gone; }, std::chrono::seconds(4)));
  const auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(4));
}

}  // namespace
}  // namespace brasvel::app

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display: run the window tests through tests/support/with-display.sh\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
