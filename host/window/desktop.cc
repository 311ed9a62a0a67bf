// The desktop program: start-up, the window and web view, the bridge, the menu, window
// dragging, opening with the system and the window's commands. The app scheme, the dialogs and
// the test hook have files of their own (desktop_internal.h). Everything runs on the GTK main
// thread, except the engine's reply and event callbacks, which only copy their text into an
// idle callback (RunOnMain).
//
// Start-up order: the single-instance application (GtkApplication on the session bus); then,
// in the primary instance's "startup", the deep links, opener, process, dialog and file-system
// (app scheme + saving) facilities; then the engine with the window's commands added to its
// table before it starts; then the first command line creates the window. The window is shown
// first and the web view made right after its first frame, so WebKit's own start-up (graphics
// probing, launching its processes) does not hold the window back; the app scheme is
// registered with WebKit just before that first web view. A second launch never gets past
// GtkApplication's registration: its command line (arguments and working directory) goes to
// the primary instance over D-Bus and it exits with the primary's answer.
//
// Test hook (off unless asked; for the desktop tests and benchmarks): `--test-output DIR` or
// ORVANE_TEST_OUTPUT=DIR. The hook only reads and writes inside DIR:
// - page.txt: document.body.innerText once the page has set document.body.dataset.ready
//   (rewritten when it changes); screenshot.png: WebKit's snapshot of the view at that point;
//   window.png: the window as GTK draws it (menu bar and displayed page);
// - events.txt: every event delivered to the page, one a line;
// - timing.txt: "start", "startup", "engine", "map" (window mapped), "webkit" (WebKit's
//   start-up begins), "view" (web view made), "committed" (page load committed) and "paint"
//   (second animation frame after the page's DOMContentLoaded), in microseconds of wall time;
// - frame-rate.txt: how many 60-fps preference features were turned off;
// - eval.js (written by the test): run in the page as the body of an async function, then
//   removed; its result goes to eval.txt;
// - answer.txt (written by the test): answers the next dialog instead of a person ("ok",
//   "cancel" or the chosen paths, one a line), which is described in dialogs.txt;
// - quit (written by the test): closes the window.
#include "host/window/desktop.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "host/assets/embedded_assets.h"
#include "host/frame_rate/frame_rate.h"
#include "host/lib/engine_host.h"
#include "host/server/serve.h"
#include "host/window/desktop_internal.h"
#include "host/window/desktop_logic.h"

namespace orvane::desktop {

// ---------------------------------------------------------------------------------------------
// Helpers shared by the window's files (desktop_internal.h).

void RunOnMain(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string TakeString(char* s) {
  std::string out = s != nullptr ? s : "";
  g_free(s);
  return out;
}

std::string ErrorMessage(GError* error, std::string_view fallback) {
  std::string message = error != nullptr ? error->message : std::string(fallback);
  if (error != nullptr) g_error_free(error);
  return message;
}

int64_t NowMicros() { return g_get_real_time(); }

Status WriteFileAtomically(const std::string& path, std::string_view bytes) {
  GError* error = nullptr;
  if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0666, &error)) {
    return IoError("Could not write " + path + ": " + ErrorMessage(error, "unknown error"));
  }
  return Status::Ok();
}

std::string TestPath(const Desktop* d, std::string_view name) {
  return d->test_dir + "/" + std::string(name);
}

void AppendTestLine(const Desktop* d, std::string_view name, std::string_view line) {
  if (d->test_dir.empty()) return;
  std::string path = TestPath(d, name);
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

Status RegisterOnMain(Desktop* d, CommandSpec spec, MainHandler body) {
  return d->host->mutable_table()->Register(
      std::move(spec), [d, body = std::move(body)](const Json& args, Reply reply) {
        RunOnMain([d, body, args, reply = std::move(reply)] { body(d, args, reply); });
      });
}

Status RequireWindow(const Desktop* d) {
  if (d->window == nullptr) return Status(ErrorKind::kUnavailable, "The window is closed");
  return Status::Ok();
}

std::string StringArg(const Json& args, std::string_view name, std::string_view fallback) {
  const Json& v = args[name];
  return v.is_string() ? std::string(v.AsString()) : std::string(fallback);
}

namespace {

std::string NewToken() {
  uint8_t bytes[16];
  SecureRandom::Get()->Fill(bytes, sizeof(bytes));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

void EmitEvent(Desktop* d, std::string event, Json data) {
  if (!d->engine_running) return;
  EngineHost* host = d->host.get();
  host->loop()->Post([host, event = std::move(event), data = std::move(data)] {
    host->events()->Emit(event, data);
  });
}

// ---------------------------------------------------------------------------------------------
// Events and replies into the page.

void DeliverEvent(Desktop* d, const std::string& event_text) {
  AppendTestLine(d, "events.txt", event_text);
  if (d->view == nullptr) return;
  std::string script = EventDispatchScript(event_text);
  webkit_web_view_evaluate_javascript(d->view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void RunScript(Desktop* d, const std::string& script) {
  if (d->view == nullptr) return;
  webkit_web_view_evaluate_javascript(d->view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The "orvane" message handler: "<token>\n<request text>" from the app's top frame goes to
// the engine; the reply comes back through the engine loop and an idle callback.
gboolean OnBridgeMessage(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  const char* page = d->view != nullptr ? webkit_web_view_get_uri(d->view) : nullptr;
  std::string text = jsc_value_is_string(value) ? TakeString(jsc_value_to_string(value)) : "";
  bool from_app = page != nullptr && IsAppUrl(page) && text.size() > d->token.size() &&
                  text.compare(0, d->token.size(), d->token) == 0 && text[d->token.size()] == '\n';
  if (!from_app) {
    webkit_script_message_reply_return_error_message(reply, "Refused: not from the Orvane page");
    return TRUE;
  }
  if (!d->engine_running) {
    webkit_script_message_reply_return_error_message(reply, "Orvane is shutting down");
    return TRUE;
  }
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  d->host->Submit(text.substr(d->token.size() + 1), [reply, context](std::string reply_text) {
    RunOnMain([reply, context, reply_text = std::move(reply_text)] {
      JSCValue* result = jsc_value_new_string(context, reply_text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      g_object_unref(context);
      webkit_script_message_reply_unref(reply);
    });
  });
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Opening links and files with the system.

Status LaunchUri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return Status(ErrorKind::kUnavailable,
                  "Could not open " + uri + ": " + ErrorMessage(error, "no application"));
  }
  return Status::Ok();
}

Status OpenUrl(std::string_view url) {
  ORVANE_RETURN_IF_ERROR(CheckExternalUrl(url));
  return LaunchUri(std::string(url));
}

Status OpenPath(const OpenablePaths& openable, std::string_view path) {
  ORVANE_RETURN_IF_ERROR(openable.Check(path));
  GFile* file = g_file_new_for_path(std::string(path).c_str());
  std::string uri = TakeString(g_file_get_uri(file));
  g_object_unref(file);
  return LaunchUri(uri);
}

// Navigation: the app stays; links to the web and mail go to the system; the rest is refused.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::string_view url = uri != nullptr ? uri : "";
  switch (ClassifyNavigation(url)) {
    case Navigation::kAllow:
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);  // one window only
        return TRUE;
      }
      return FALSE;
    case Navigation::kOpenExternally: {
      // A frame of the page loading its own web document is not a navigation of the user's:
      // only followed links, submitted forms, gestures and new windows leave the view. The
      // top frame itself never leaves the app (see OnLoadChanged).
      WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
      bool by_user = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                     how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                     how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                     webkit_navigation_action_is_user_gesture(action);
      if (!by_user) return FALSE;
      webkit_policy_decision_ignore(decision);
      if (Status opened = OpenUrl(url); !opened.ok()) {
        g_warning("%s", opened.message().c_str());
      }
      return TRUE;
    }
    case Navigation::kRefuse:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// The window: menu, dragging, load guard.

void ShowAbout(Desktop* d) {
  static const char* const kAuthorList[] = {kAuthors.data(), nullptr};
  gtk_show_about_dialog(d->window, "program-name", std::string(kProductName).c_str(), "version",
                        std::string(kVersion).c_str(), "comments",
                        std::string(kDescription).c_str(), "authors", kAuthorList, "logo-icon-name",
                        std::string(kAppId).c_str(), nullptr);
}

void OnMenuAction(GSimpleAction* action, GVariant* parameter, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  std::string_view name = g_action_get_name(G_ACTION(action));
  if (name == "page") {
    EmitEvent(d, "menu.activate",
              Json::Object({{"id", std::string_view(g_variant_get_string(parameter, nullptr))}}));
  } else if (name == "about") {
    ShowAbout(d);
  } else if (name == "quit") {
    if (d->window != nullptr) gtk_window_close(d->window);
  } else if (name == "undo" || name == "redo") {
    RunScript(d, UndoRedoScript(name == "redo"));
  } else if (d->view != nullptr && name == "cut") {
    webkit_web_view_execute_editing_command(d->view, WEBKIT_EDITING_COMMAND_CUT);
  } else if (d->view != nullptr && name == "copy") {
    webkit_web_view_execute_editing_command(d->view, WEBKIT_EDITING_COMMAND_COPY);
  } else if (d->view != nullptr && name == "paste") {
    webkit_web_view_execute_editing_command(d->view, WEBKIT_EDITING_COMMAND_PASTE);
  } else if (d->view != nullptr && name == "select-all") {
    webkit_web_view_execute_editing_command(d->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
  } else if (d->window != nullptr && name == "fullscreen") {
    if (gtk_window_is_fullscreen(d->window)) {
      gtk_window_unfullscreen(d->window);
    } else {
      gtk_window_fullscreen(d->window);
    }
  } else if (d->window != nullptr && name == "minimize") {
    gtk_window_minimize(d->window);
  } else if (d->window != nullptr && name == "close-window") {
    gtk_window_close(d->window);
  } else if (name == "bring-all-to-front") {
    for (GList* w = gtk_application_get_windows(d->app); w != nullptr; w = w->next) {
      gtk_window_present(GTK_WINDOW(w->data));
    }
  }
}

constexpr const char* kMenuActions[] = {
    "about", "quit",       "undo",       "redo",     "cut",          "copy",
    "paste", "select-all", "fullscreen", "minimize", "close-window", "bring-all-to-front"};

void InstallMenuActions(Desktop* d) {
  for (const char* name : kMenuActions) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(OnMenuAction), d);
    g_action_map_add_action(G_ACTION_MAP(d->app), G_ACTION(action));
    g_object_unref(action);
  }
  GSimpleAction* page = g_simple_action_new("page", G_VARIANT_TYPE_STRING);
  g_signal_connect(page, "activate", G_CALLBACK(OnMenuAction), d);
  g_action_map_add_action(G_ACTION_MAP(d->app), G_ACTION(page));
  g_object_unref(page);
}

std::string ActionFor(std::string_view id) {
  if (IsPageMenuItem(id)) return "app.page::" + std::string(id);
  return "app." + std::string(id);
}

// Builds the menu bar from the model and sets each entry's accelerator.
void ApplyMenu(Desktop* d) {
  GMenu* bar = g_menu_new();
  for (const MenuModel& menu : BuildMenuModel(d->menu_labels, d->menu_feedback)) {
    GMenu* submenu = g_menu_new();
    for (const MenuSection& section : menu.sections) {
      GMenu* items = g_menu_new();
      for (const MenuEntry& entry : section.entries) {
        std::string action = ActionFor(entry.id);
        GMenuItem* item = g_menu_item_new(entry.label.c_str(), action.c_str());
        if (!entry.accel.empty()) {
          g_menu_item_set_attribute(item, "accel", "s", entry.accel.c_str());
          // Undo and Redo show their keys but do not take them: Ctrl+Z reaches the page as
          // a real key press, so the focused editor, or a text field's own undo, handles it.
          // Choosing them in the menu sends the same keys to the page (UndoRedoScript).
          if (entry.id != "undo" && entry.id != "redo") {
            const char* accels[] = {entry.accel.c_str(), nullptr};
            gtk_application_set_accels_for_action(d->app, action.c_str(), accels);
          }
        }
        g_menu_append_item(items, item);
        g_object_unref(item);
      }
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(items));
      g_object_unref(items);
    }
    g_menu_append_submenu(bar, menu.label.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  gtk_application_set_menubar(d->app, G_MENU_MODEL(bar));
  g_object_unref(bar);
}

void OnPressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  GtkEventController* controller = GTK_EVENT_CONTROLLER(gesture);
  GdkDevice* device = gtk_event_controller_get_current_event_device(controller);
  if (d->press.device != nullptr) g_object_unref(d->press.device);
  d->press.device = device != nullptr ? GDK_DEVICE(g_object_ref(device)) : nullptr;
  d->press.button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  d->press.x = x;
  d->press.y = y;
  d->press.time = gtk_event_controller_get_current_event_time(controller);
}

Status StartDragging(Desktop* d) {
  if (d->window == nullptr || d->view == nullptr) return InternalError("The window is closed");
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(d->window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || d->press.device == nullptr) {
    return Status(ErrorKind::kUnavailable, "No button press to move the window with");
  }
  double x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(d->view), GTK_WIDGET(d->window), d->press.x,
                                        d->press.y, &x, &y)) {
    return Status(ErrorKind::kUnavailable, "The view is not in the window");
  }
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(d->window), &dx, &dy);
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), d->press.device, static_cast<int>(d->press.button),
                          x + dx, y + dy, d->press.time);
  return Status::Ok();
}

// The top frame stays on the app: a load of anything else is stopped before it replaces the
// page (web links go to the system browser instead).
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    const char* uri = webkit_web_view_get_uri(view);
    std::string url = uri != nullptr ? uri : "";
    Navigation verdict = ClassifyNavigation(url);
    if (!IsAppUrl(url) && verdict != Navigation::kAllow) {
      webkit_web_view_stop_loading(view);
      if (verdict == Navigation::kOpenExternally) (void)OpenUrl(url);
    }
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    AppendTestLine(d, "timing.txt", "committed " + std::to_string(NowMicros()));
  } else if (event == WEBKIT_LOAD_FINISHED && !d->test_dir.empty()) {
    StartTestHook(d);
  }
}

void CreateWebView(Desktop* d);

// The window is on screen: the web view is made after its first frame (idle priority runs
// after GTK's drawing).
void OnWindowMapped(GtkWidget*, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  AppendTestLine(d, "timing.txt", "map " + std::to_string(NowMicros()));
  if (d->view != nullptr) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        CreateWebView(static_cast<Desktop*>(data));
        return G_SOURCE_REMOVE;
      },
      d, nullptr);
}

void OnWindowDestroyed(GtkWidget*, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  if (d->poll_source != 0) g_source_remove(d->poll_source);
  d->poll_source = 0;
  d->view = nullptr;
  d->window = nullptr;
}

// The web view on the app's page, in the window. Runs once the window is on screen: WebKit's
// start-up (graphics probing, its processes) then overlaps the window being shown instead of
// delaying it.
void CreateWebView(Desktop* d) {
  if (d->window == nullptr || d->view != nullptr) return;
  AppendTestLine(d, "timing.txt", "webkit " + std::to_string(NowMicros()));
  InstallAppScheme(d);
  WebKitSettings* settings = webkit_settings_new();
  size_t disabled = ApplyFrameRatePreference(settings);
  AppendTestLine(d, "frame-rate.txt", std::to_string(disabled));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvane",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::orvane",
                   G_CALLBACK(OnBridgeMessage), d);
  const std::string app_pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {app_pattern.c_str(), nullptr};
  std::string source =
      DocumentStartScript(d->token, d->media_server ? d->media_server->media_base() : "");
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (!d->test_dir.empty()) InstallTestHookScripts(d, content, allow);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  d->view = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), d);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), d);
  ConnectScriptDialogs(d);
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  g_signal_connect(click, "pressed", G_CALLBACK(OnPressed), d);
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(click));

  gtk_window_set_child(d->window, view);
  AppendTestLine(d, "timing.txt", "view " + std::to_string(NowMicros()));
  webkit_web_view_load_uri(d->view, std::string(kAppIndexUrl).c_str());
}

// The setup step: the main window, shown at once; the web view follows (OnWindowMapped).
void CreateWindow(Desktop* d) {
  d->window_created = true;
  GtkWidget* window = gtk_application_window_new(d->app);
  d->window = GTK_WINDOW(window);
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(d->window, std::string(kProductName).c_str());
  gtk_window_set_default_size(d->window, 1280, 800);
  gtk_widget_set_size_request(window, 900, 600);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  g_signal_connect(window, "map", G_CALLBACK(OnWindowMapped), d);
  g_signal_connect(window, "destroy", G_CALLBACK(OnWindowDestroyed), d);
  ApplyMenu(d);
  gtk_window_present(d->window);
}

// ---------------------------------------------------------------------------------------------
// The window's commands. Each handler hops to the GTK thread and replies from there.

Status RegisterDeepLinkCommands(Desktop* d) {
  return RegisterOnMain(d,
                        {"deeplink.current", "The orvane: links the program was started with.", {}},
                        [](Desktop* d, const Json&, Reply reply) {
                          Json links = Json::Array();
                          for (const std::string& link : d->initial_links) links.PushBack(link);
                          reply(links);
                        });
}

Status RegisterOpenerCommands(Desktop* d) {
  ORVANE_RETURN_IF_ERROR(
      RegisterOnMain(d,
                     {"opener.openUrl",
                      "Opens an http, https or mailto link with the system's default application.",
                      {{"url", ArgType::kString}}},
                     [](Desktop*, const Json& args, Reply reply) {
                       Status opened = OpenUrl(args["url"].AsString());
                       reply(opened.ok() ? Result<Json>(Json(true)) : Result<Json>(opened));
                     }));
  return RegisterOnMain(
      d,
      {"opener.openPath",
       "Opens a file the user chose or saved in this window (absolute path) with the "
       "system's default application; never a program.",
       {{"path", ArgType::kString}}},
      [](Desktop* d, const Json& args, Reply reply) {
        Status opened = OpenPath(d->openable, args["path"].AsString());
        reply(opened.ok() ? Result<Json>(Json(true)) : Result<Json>(opened));
      });
}

Status RegisterProcessCommands(Desktop* d) {
  return RegisterOnMain(d,
                        {"process.relaunch",
                         "Saves, closes and starts the program again with its original arguments.",
                         {}},
                        [](Desktop* d, const Json&, Reply reply) {
                          d->relaunch = true;
                          reply(Json(true));
                          // The engine shuts down (saving) once the main loop has ended; RunDesktop
                          // then runs the program again.
                          g_application_quit(G_APPLICATION(d->app));
                        });
}

Status RegisterWindowCommands(Desktop* d) {
  ORVANE_RETURN_IF_ERROR(RegisterOnMain(
      d,
      {"menu.set",
       "Builds the application menu with the page's labels ({id: text}); English where missing.",
       {{"labels", ArgType::kObject, false, true},
        {"feedback", ArgType::kBool, false, true, "show Help > Send Feedback…"}}},
      [](Desktop* d, const Json& args, Reply reply) {
        d->menu_labels = args["labels"].is_object() ? args["labels"] : Json::Object();
        d->menu_feedback = args["feedback"].AsBool();
        ApplyMenu(d);
        reply(Json(true));
      }));
  ORVANE_RETURN_IF_ERROR(RegisterOnMain(
      d, {"window.startDragging", "Moves the window with the latest button press.", {}},
      [](Desktop* d, const Json&, Reply reply) {
        Status s = StartDragging(d);
        reply(s.ok() ? Result<Json>(Json(true)) : Result<Json>(s));
      }));
  return RegisterOnMain(d, {"window.toggleMaximize", "Maximises the window, or restores it.", {}},
                        [](Desktop* d, const Json&, Reply reply) {
                          if (Status w = RequireWindow(d); !w.ok()) return reply(w);
                          if (gtk_window_is_maximized(d->window)) {
                            gtk_window_unmaximize(d->window);
                          } else {
                            gtk_window_maximize(d->window);
                          }
                          reply(Json(true));
                        });
}

// ---------------------------------------------------------------------------------------------
// Application signals.

void Fail(Desktop* d, const std::string& reason) {
  std::cerr << "error while running Orvane: " << reason << "\n";
  d->exit_code = 1;
}

// Primary instance only, after gtk_init.
void OnStartup(GApplication*, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  AppendTestLine(d, "timing.txt", "startup " + std::to_string(NowMicros()));
  // The app scheme and its saving routine are registered with WebKit when the web view is made
  // (InstallAppScheme), after the window is on screen.
  InstallMenuActions(d);

  // The engine, with the window's commands in the facilities' order, then started.
  Result<std::unique_ptr<EngineHost>> host = EngineHost::Create(d->env);
  if (!host.ok()) return Fail(d, host.status().message());
  d->host = std::move(*host);
  for (Status (*install)(Desktop*) :
       {RegisterDeepLinkCommands, RegisterOpenerCommands, RegisterProcessCommands,
        RegisterDialogCommands, RegisterWindowCommands}) {
    if (Status s = install(d); !s.ok()) {
      d->host.reset();
      return Fail(d, s.message());
    }
  }
  d->host->Start();
  d->engine_running = true;
  ServeOptions media;
  media.media_only = true;
  if (Result<std::unique_ptr<LocalServer>> server = LocalServer::Start(d->host.get(), media);
      server.ok()) {
    d->media_server = std::move(*server);
  } else {
    Log(LogLevel::kWarning, "Video and audio will play from memory", server.status().message());
  }
  AppendTestLine(d, "timing.txt", "engine " + std::to_string(NowMicros()));
  d->host->events()->Subscribe([d](std::string_view event, const Json& payload) {
    std::string text = EventBus::Message(event, payload).Dump();
    RunOnMain([d, text = std::move(text)] { DeliverEvent(d, text); });
  });
}

// Every launch's command line, the primary's own first. The first creates the window; later
// ones (second launches) bring it forward and turn their deep links into events.
int OnCommandLine(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  if (!d->engine_running) return d->exit_code != 0 ? d->exit_code : 1;
  if (!d->window_created) {
    CreateWindow(d);
    return 0;
  }
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  if (d->window != nullptr) gtk_window_present(d->window);
  for (const std::string& link : DeepLinksIn(args)) {
    EmitEvent(d, "deeplink.open", Json::Object({{"url", link}}));
  }
  return 0;
}

// GtkApplication, except that a missing display is reported as Orvane's start-up error:
// GtkApplication's own start-up would end the process with only a GTK warning. Only the
// primary instance starts up, so a second launch never opens the display.
struct OrvaneApplication {
  GtkApplication parent_instance;
};
struct OrvaneApplicationClass {
  GtkApplicationClass parent_class;
};
G_DEFINE_TYPE(OrvaneApplication, orvane_application, GTK_TYPE_APPLICATION)

void orvane_application_startup(GApplication* app) {
  if (!gtk_init_check()) {
    std::cerr << "error while running Orvane: cannot open a display (is DISPLAY or "
                 "WAYLAND_DISPLAY set?)\n";
    std::exit(1);
  }
  G_APPLICATION_CLASS(orvane_application_parent_class)->startup(app);
}

void orvane_application_init(OrvaneApplication*) {}

void orvane_application_class_init(OrvaneApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->startup = orvane_application_startup;
}

// Replaces the process with a fresh start of the same program and arguments.
void Relaunch(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  static char kName[] = "orvane";
  argv.push_back(kName);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  std::cerr << "error while running Orvane: could not relaunch\n";
}

}  // namespace
}  // namespace orvane::desktop

namespace orvane {

int RunDesktop(std::vector<std::string> args, const DataDirEnv& env) {
  using namespace desktop;
  Desktop d;
  d.token = NewToken();
  d.args = args;
  d.env = env;
  // Arguments for GApplication: the program name and the positional ones (deep links); the
  // flags are this process's own and are not forwarded to a running instance.
  std::vector<std::string> forwarded = {"orvane"};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--data-dir" || a == "--test-output") && i + 1 < args.size()) {
      if (a == "--test-output") d.test_dir = args[i + 1];
      ++i;
    } else if (a.starts_with("--test-output=")) {
      d.test_dir = a.substr(14);
    } else if (!a.starts_with("-")) {
      forwarded.push_back(a);
    }
  }
  if (d.test_dir.empty()) {
    if (const char* dir = std::getenv("ORVANE_TEST_OUTPUT")) d.test_dir = dir;
  }
  if (!d.test_dir.empty()) {
    g_mkdir_with_parents(d.test_dir.c_str(), 0700);
    AppendTestLine(&d, "timing.txt", "start " + std::to_string(NowMicros()));
  }
  d.initial_links = DeepLinksIn(args);

  // When software drawing is asked for (GSK_RENDERER=cairo), GTK never draws with OpenGL, yet
  // on X11 GDK probes OpenGL when it opens the display (130-250 ms here, about half of the
  // time to the window): skip the probe, unless GDK_DEBUG is set already. WebKit then turns
  // its hardware acceleration off as well (it needs GTK's OpenGL to show composited frames),
  // so the page is drawn in software too, as asked. For the same reason WebKit's DMA-BUF
  // renderer, which hands GPU buffers to GTK's OpenGL, has nothing to hand them to: skip its
  // probe of the graphics devices too (about 150 ms of the main thread before the view exists).
  if (const char* renderer = std::getenv("GSK_RENDERER");
      renderer != nullptr && std::string_view(renderer) == "cairo" && !std::getenv("GDK_DEBUG")) {
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  }

  // Single instance through the session bus; without one, a plain instance.
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE);
  GError* bus_error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_error);
  if (bus == nullptr) {
    g_clear_error(&bus_error);
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  }
  d.app = GTK_APPLICATION(g_object_new(orvane_application_get_type(), "application-id",
                                       std::string(kAppId).c_str(), "flags", flags, nullptr));
  g_signal_connect(d.app, "startup", G_CALLBACK(OnStartup), &d);
  g_signal_connect(d.app, "command-line", G_CALLBACK(OnCommandLine), &d);

  // Registering decides which instance this is and runs "startup" in the primary one only.
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(d.app), nullptr, &error)) {
    std::cerr << "error while running Orvane: could not register on the session bus: "
              << ErrorMessage(error, "unknown error") << "\n";
    g_object_unref(d.app);
    if (bus != nullptr) g_object_unref(bus);
    return 1;
  }

  std::vector<char*> argv;
  for (std::string& a : forwarded) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status =
      g_application_run(G_APPLICATION(d.app), static_cast<int>(forwarded.size()), argv.data());

  // Close down in order: the window (no more messages), the engine (final save), then the
  // idle callbacks still queued (they find no window and only free what they hold).
  if (d.window != nullptr) gtk_window_destroy(d.window);
  int save_failed = 0;
  d.media_server.reset();
  if (d.host) {
    d.engine_running = false;
    Status saved = d.host->Shutdown();
    if (!saved.ok()) {
      std::cerr << "error while running Orvane: the last changes could not be saved: "
                << saved.message() << "\n";
      save_failed = 1;
    }
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (d.press.device != nullptr) g_object_unref(d.press.device);
  if (bus != nullptr) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(d.app);
  if (bus != nullptr) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  if (d.relaunch) {
    Relaunch(d.args);
    return 1;
  }
  if (d.exit_code != 0) return d.exit_code;
  if (save_failed != 0) return save_failed;
  return status;
}

}  // namespace orvane
