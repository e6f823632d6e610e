/*
 * Opens the program's one GTK window around a WebKit view that loads the brasvel scheme origin
 * from the embedded front end, and implements WindowShell over GTK for the bridge. The bridge
 * script, carrying a per-window key, is injected into that origin's top frame; its keyed messages
 * go to the BridgeHandler, whose reply reaches the page through a PendingReply, later for dialogs.
 * Window size and state changes are pushed to the page as JSON, skipped when unchanged. A close
 * request first runs the page's before-close hook and goes on once it answers or two seconds pass.
 * The object is heap-allocated by open_desktop_window and deleted with its GtkWindow.
 */
#include "app/desktop_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "app/desktop_bridge_script.h"
#include "app/desktop_scheme.h"
#include "common/json_write.h"
#include "common/log.h"
#include "http/desktop_origin.h"

namespace brasvel::app {

namespace fs = std::filesystem;

namespace {

// How long a close waits for the page to be done.
constexpr guint kCloseWaitMs = 2000;

// The entry URL the view loads; with "*" appended it is also the pattern that limits where the
// bridge script is injected.
std::string origin_root() { return std::string(http::kDesktopOrigin) + "/"; }

// "*.json" matching any letter case.
std::string any_case_pattern(std::string_view extension) {
  // Each ASCII letter becomes a bracket class of both cases, and other characters are copied as
  // they are: "json" gives "*.[jJ][sS][oO][nN]" and "mp3" gives "*.[mM][pP]3", so the filter
  // accepts "DATA.JSON" as well as "data.json".
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// The body is moved into a heap string that the GBytes owns and deletes through its free function
// once the last reference goes, so the data stays valid while the stream is read after this
// function returns. The unrefs at the end release only this function's own references.
void finish_scheme_request(WebKitURISchemeRequest* request, server::Response answer) {
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  // The header map replaces all of the answer's headers: Content-Type is
  // in it, or WebKit refuses style sheets.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers.fields()) {
    if (server::iequals(name, "content-type")) webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A page's call waiting for its answer; one that is never answered (the
// window closed under an open dialog) is rejected when it goes.
class PendingReply {
 public:
  // Takes its own references to the reply and the JavaScript context, because a dialog's answer
  // comes after the signal handler has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // A call still unanswered when the last owner lets go is rejected, so the page's promise never
  // stays pending.
  ~PendingReply() {
    if (reply_ != nullptr) webkit_script_message_reply_return_error_message(reply_, "the window was closed");
    release();
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // On success the page receives the JSON text as a JavaScript string, which the script parses; on
  // failure the error's message becomes the rejection. release then makes any further answer, and
  // the destructor, do nothing.
  void answer(const BridgeReply& result) {
    if (reply_ == nullptr) return;
    if (result) {
      JSCValue* value = jsc_value_new_string(context_, result.value().c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, result.error().message.c_str());
    }
    release();
  }

 private:
  void release() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
    if (context_ != nullptr) g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

class DesktopWindow final : public WindowShell {
 public:
  // bridge_ is built from options_.dispatch, which works because options_ is declared, and so
  // initialised, before bridge_; the bridge keeps a reference to this object as its WindowShell.
  DesktopWindow(GtkApplication* app, DesktopWindowOptions options)
      : app_(app), options_(std::move(options)), bridge_(*this, options_.dispatch) {}
  ~DesktopWindow() override {
    if (content_ != nullptr) g_object_unref(content_);
  }
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  void build();

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }

  bool is_maximized() override { return gtk_window_is_maximized(window()); }
  void minimize() override { gtk_window_iconify(window()); }
  void maximize() override { gtk_window_maximize(window()); }
  void unmaximize() override { gtk_window_unmaximize(window()); }
  void toggle_maximize() override { is_maximized() ? unmaximize() : maximize(); }
  void close() override { gtk_window_close(window()); }
  void start_dragging() override;
  void open_file_dialog(FileDialogOptions options, DialogDone done) override {
    show_dialog(false, std::move(options), std::move(done));
  }
  void save_file_dialog(FileDialogOptions options, DialogDone done) override {
    show_dialog(true, std::move(options), std::move(done));
  }
  bool autostart_enabled() override {
    // With no autostart file known, autostart reads as off and enabling fails with an error.
    return options_.autostart_file && platform::autostart_enabled(*options_.autostart_file);
  }
  Result<void> enable_autostart() override {
    if (!options_.autostart_file) return fail(Error{"no configuration folder is known"});
    return platform::enable_autostart(*options_.autostart_file, options_.autostart_entry);
  }

 private:
  // One record per open dialog, passed to GTK as the response handler's data; on_dialog_response
  // deletes it when the user answers, on_destroy when the window goes first.
  struct Dialog {
    DesktopWindow* owner;
    GtkFileChooserNative* chooser;
    DialogDone done;
  };

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_page_ready_to_close(GObject* view, GAsyncResult* result, gpointer data);
  static gboolean on_close_wait_over(gpointer data);
  static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static void on_dialog_response(GtkNativeDialog* chooser, gint response, gpointer data);

  void show_dialog(bool save, FileDialogOptions options, DialogDone done);
  void push_window_state();
  void close_after_page();
  void stop_asking_page();

  GtkApplication* app_;
  DesktopWindowOptions options_;
  BridgeHandler bridge_;
  // Put into the bridge's script, which sends it with every message.
  const std::string bridge_key_ = new_bridge_key();
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::set<Dialog*> dialogs_;
  // The last press of a pointer button on the page, while it is held.
  bool pressed_ = false;
  guint press_button_ = 0;
  int press_x_ = 0;
  int press_y_ = 0;
  // The JSON last pushed to the page; size-allocate fires on every layout, and a state that has
  // not changed is not sent again.
  std::string last_state_;
  // A close (window manager, Alt+F4, window.close) first asks the page, which
  // sends what it still holds, then closes once the page answered or
  // kCloseWaitMs ran out.
  enum class CloseStep { open, asking_page, closing };
  CloseStep close_step_ = CloseStep::open;
  GCancellable* page_answer_ = nullptr;
  guint close_wait_ = 0;
};

// Must run once, right after construction, before any other member uses window_ or view_;
// open_desktop_window does both.
void DesktopWindow::build() {
  window_ = gtk_application_window_new(app_);
  GtkWindow* win = window();
  const WindowSettings& settings = options_.window;
  gtk_window_set_title(win, settings.title.c_str());
  gtk_window_set_default_size(win, settings.width, settings.height);
  GdkGeometry hints{};
  hints.min_width = settings.min_width;
  hints.min_height = settings.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (settings.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(win, settings.decorated ? TRUE : FALSE);
  if (settings.maximized) gtk_window_maximize(win);
  // A PNG that fails to decode leaves the window without this icon and is not reported. The stream
  // reads icon_png in place, so it is released right after decoding.
  if (!options_.icon_png.empty()) {
    GInputStream* stream = g_memory_input_stream_new_from_data(options_.icon_png.data(),
                                                               static_cast<gssize>(options_.icon_png.size()), nullptr);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
      gtk_window_set_icon(win, icon);
      g_object_unref(icon);
    }
    g_object_unref(stream);
  }

  // A data manager of its own, so the page's local storage and cache live in the directories given
  // in the options.
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", options_.web_data_dir.c_str(), "base-cache-directory",
                                      options_.web_cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(kDesktopScheme);
  // The front end is passed as the handler's user data; the cast drops const only to fit gpointer,
  // and on_scheme_request reads it back as const. The set must outlive the web context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &DesktopWindow::on_scheme_request,
                                         const_cast<http::EmbeddedSet*>(options_.front_end), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // The bridge: its script in the top frame of the window's origin only, and
  // one message handler whose calls get replies.
  content_ = webkit_user_content_manager_new();
  const std::string allowed = origin_root() + "*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(bridge_key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  const std::string handler(kBridgeHandlerName);
  g_signal_connect(content_, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(&DesktopWindow::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(), nullptr);

  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(web_settings, TRUE);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_,
                                       "settings", web_settings, nullptr));
  g_object_unref(web_settings);
  g_object_unref(context);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&DesktopWindow::on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&DesktopWindow::on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&DesktopWindow::on_button_release), this);
  // After GTK's own handlers, so the window's state is read once it is current.
  g_signal_connect_after(window_, "window-state-event", G_CALLBACK(&DesktopWindow::on_window_state), this);
  g_signal_connect_after(window_, "size-allocate", G_CALLBACK(&DesktopWindow::on_size_allocate), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&DesktopWindow::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&DesktopWindow::on_destroy), this);
  // Ties this object's lifetime to the GtkWindow: it is deleted when the window object is
  // finalised, after on_destroy has run.
  g_object_set_data_full(G_OBJECT(window_), "brasvel-desktop-window", this,
                         [](gpointer self) { delete static_cast<DesktopWindow*>(self); });

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, origin_root().c_str());
  gtk_widget_show_all(window_);
}

void DesktopWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& set = *static_cast<const http::EmbeddedSet*>(data);
  finish_scheme_request(request, desktop_scheme_answer(set, webkit_uri_scheme_request_get_uri(request)));
}

gboolean DesktopWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  // The bridge script runs only on the window's origin, so while the view shows any other page a
  // message gets an error reply instead of reaching the bridge.
  auto* self = static_cast<DesktopWindow*>(data);
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (uri == nullptr || !on_desktop_origin(uri)) {
    webkit_script_message_reply_return_error_message(reply, "the desktop bridge serves only the window's own page");
    return TRUE;
  }
  // Not the window's own script (a frame of the page posting to the
  // handler): nothing is done and nothing answered.
  std::optional<Json> keyed;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    keyed = keyed_bridge_message(text, self->bridge_key_);
    g_free(text);
  }
  if (!keyed) return TRUE;
  // Shared ownership, because the ReplyFn is a copyable std::function and PendingReply cannot be
  // copied. The reply may outlive this handler while a dialog is open; if the bridge never calls
  // it, destroying the last copy rejects the call.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  self->bridge_.handle_parsed(std::move(*keyed), [pending](BridgeReply result) { pending->answer(result); });
  return TRUE;
}

gboolean DesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link for a new browsing context (the Telegram link) opens in the
    // user's browser; nothing else leaves the window.
    if (uri != nullptr && g_str_has_prefix(uri, "https://")) {
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        log_host_line(std::string("could not open a link in the browser: ") + error->message);
        g_error_free(error);
      }
    }
    // Every new-window request is ignored in the view, https or not: an https address also opens
    // in the browser, while an http or mailto address goes nowhere.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (uri != nullptr && on_desktop_origin(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Records only single presses: a double click also sends GDK_2BUTTON_PRESS, which leaves the first
// press in place. Returning FALSE lets the page receive the event as well. x_root and y_root are
// screen coordinates, the kind begin_move_drag takes.
gboolean DesktopWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<DesktopWindow*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    self->pressed_ = true;
    self->press_button_ = event->button;
    self->press_x_ = static_cast<int>(event->x_root);
    self->press_y_ = static_cast<int>(event->y_root);
  }
  return FALSE;
}

gboolean DesktopWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  static_cast<DesktopWindow*>(data)->pressed_ = false;
  return FALSE;
}

void DesktopWindow::start_dragging() {
  // From where the button went down: the window then follows the pointer's
  // whole way, the few pixels before the page asked included.
  if (!pressed_) return;
  // The page asks only after the pointer has moved 4 pixels with the button held. If the button
  // was released before the message arrived, pressed_ is already false and nothing happens, and
  // clearing it here makes a second request for the same press do nothing.
  pressed_ = false;
  gtk_window_begin_move_drag(window(), static_cast<gint>(press_button_), press_x_, press_y_, GDK_CURRENT_TIME);
}

gboolean DesktopWindow::on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  static_cast<DesktopWindow*>(data)->push_window_state();
  return FALSE;
}

void DesktopWindow::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  static_cast<DesktopWindow*>(data)->push_window_state();
}

// Example: a restored 1280 by 800 window sends
// {"maximized":false,"minimized":false,"width":1280,"height":800}, and the same text again is
// skipped. Before the window is realised gdk is null and minimized reads false.
void DesktopWindow::push_window_state() {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window(), &width, &height);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  const bool minimized = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  std::string state =
      write_json(Json{{"maximized", is_maximized()}, {"minimized", minimized}, {"width", width}, {"height", height}});
  if (state == last_state_) return;
  last_state_ = state;
  const std::string script = window_state_script(state);
  // No callback is given, so a page without the hook, or a listener that throws, goes unnoticed
  // here.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs on every close request and moves through open, asking_page and closing: closing lets GTK
// destroy the window, and asking_page swallows repeated requests while the page works. Trace:
// Alt+F4 turns open into asking_page and starts the hook and a 2000 ms timer. The page settles
// after 300 ms, so on_page_ready_to_close calls close_after_page, which stops the timer, sets
// closing and closes again, and this time the handler returns FALSE.
gboolean DesktopWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<DesktopWindow*>(data);
  if (self->close_step_ == CloseStep::closing) return FALSE;
  if (self->close_step_ == CloseStep::asking_page) return TRUE;
  // No page of the window's origin: nothing to wait for.
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (uri == nullptr || !on_desktop_origin(uri)) {
    self->close_step_ = CloseStep::closing;
    return FALSE;
  }
  self->close_step_ = CloseStep::asking_page;
  // The cancellable lets close_after_page or on_destroy cut the call off, so its callback sees the
  // call as cancelled and leaves self alone.
  self->page_answer_ = g_cancellable_new();
  webkit_web_view_call_async_javascript_function(self->view_, kBeforeCloseCall.data(),
                                                 static_cast<gssize>(kBeforeCloseCall.size()), nullptr, nullptr,
                                                 nullptr, self->page_answer_, &DesktopWindow::on_page_ready_to_close,
                                                 self);
  self->close_wait_ = g_timeout_add(kCloseWaitMs, &DesktopWindow::on_close_wait_over, self);
  return TRUE;
}

void DesktopWindow::on_page_ready_to_close(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  // Cancelled: the wait ran out or the window went, and `data` may be gone.
  const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) {
    if (!cancelled) log_host_line(std::string("the page failed before the window closed: ") + error->message);
    g_error_free(error);
  }
  // A page that threw or failed in another way still lets the window close; only a cancelled call
  // is ignored, because the close is then already under way or the object is gone.
  if (!cancelled) static_cast<DesktopWindow*>(data)->close_after_page();
}

gboolean DesktopWindow::on_close_wait_over(gpointer data) {
  auto* self = static_cast<DesktopWindow*>(data);
  // Zeroed first: returning G_SOURCE_REMOVE removes the source, so stop_asking_page must not
  // remove it again.
  self->close_wait_ = 0;
  log_host_line("the page did not answer within " + std::to_string(kCloseWaitMs / 1000) +
                " s: the window closes without it");
  self->close_after_page();
  return G_SOURCE_REMOVE;
}

void DesktopWindow::close_after_page() {
  // Whichever of the page's answer and the timeout comes second finds closing already set and does
  // nothing; stop_asking_page has also cancelled or removed it.
  if (close_step_ != CloseStep::asking_page) return;
  stop_asking_page();
  close_step_ = CloseStep::closing;
  gtk_window_close(window());
}

void DesktopWindow::stop_asking_page() {
  if (close_wait_ != 0) g_source_remove(close_wait_);
  close_wait_ = 0;
  if (page_answer_ != nullptr) {
    g_cancellable_cancel(page_answer_);
    g_object_unref(page_answer_);
  }
  page_answer_ = nullptr;
}

// Shows a native chooser, modal and attached to the window, that starts in the home folder with
// single selection. Each filter's extensions become patterns for either letter case: {"JSON",
// ["json"]} adds *.[jJ][sS][oO][nN]. A save dialog asks before overwriting and proposes
// default_name when one is given.
void DesktopWindow::show_dialog(bool save, FileDialogOptions options, DialogDone done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, window(), save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
  for (const FileFilter& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(file_chooser, gtk_filter);
  }
  gtk_file_chooser_set_select_multiple(file_chooser, FALSE);
  // The user's home folder: without a folder GTK opens on its recent files,
  // where a typed name is not taken.
  gtk_file_chooser_set_current_folder(file_chooser, g_get_home_dir());
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    if (!options.default_name.empty()) gtk_file_chooser_set_current_name(file_chooser, options.default_name.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The record goes into dialogs_ before the dialog shows, so a window destroyed while the dialog
  // is open finds it there.
  auto* dialog = new Dialog{this, chooser, std::move(done)};
  dialogs_.insert(dialog);
  g_signal_connect(chooser, "response", G_CALLBACK(&DesktopWindow::on_dialog_response), dialog);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void DesktopWindow::on_dialog_response(GtkNativeDialog* chooser, gint response, gpointer data) {
  // Takes ownership of the record created by show_dialog, deletes it when this returns, and first
  // removes it from the window's set.
  std::unique_ptr<Dialog> dialog(static_cast<Dialog*>(data));
  dialog->owner->dialogs_.erase(dialog.get());
  std::optional<fs::path> path;
  // Only an accepted choice with a local filename gives a path; cancelling, closing the dialog, or
  // a location without a local path gives nothing.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      path = fs::path(file);
      g_free(file);
    }
  }
  g_signal_handlers_disconnect_by_data(chooser, data);
  g_object_unref(chooser);
  dialog->done(std::move(path));
}

// Runs while the window is being destroyed, before the object is deleted with the window's data.
// Disconnecting the content manager and the view stops message, policy and button signals from
// reaching this object. Each open dialog is destroyed without a response, and its done callback is
// dropped without running.
void DesktopWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<DesktopWindow*>(data);
  // Nothing reaches this object once its window is gone; a dialog still open
  // goes, and its call is rejected.
  g_signal_handlers_disconnect_by_data(self->content_, self);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  self->stop_asking_page();
  for (Dialog* dialog : self->dialogs_) {
    g_signal_handlers_disconnect_by_data(dialog->chooser, dialog);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog->chooser));
    g_object_unref(dialog->chooser);
    delete dialog;
  }
  self->dialogs_.clear();
}

// Heap-allocated and owned by its GtkWindow from build on; the returned reference stays valid
// until that window is finalised.
DesktopWindow& open_desktop_window(GtkApplication* app, DesktopWindowOptions options) {
  auto* window = new DesktopWindow(app, std::move(options));
  window->build();
  return *window;
}

GtkWindow* gtk_window_of(DesktopWindow& window) { return window.window(); }
WebKitWebView* web_view_of(DesktopWindow& window) { return window.view(); }

}  // namespace brasvel::app
