// Shared by the desktop window's files (desktop.cc, app_scheme.cc, dialogs.cc, test_hook.cc):
// the program's state and the helpers they all use. GTK and WebKit types are only declared
// here; their headers stay in the .cc files.
//
// Thread-safety: everything here is for the GTK main thread, except RunOnMain (any thread).
#ifndef ORVANE_HOST_WINDOW_DESKTOP_INTERNAL_H_
#define ORVANE_HOST_WINDOW_DESKTOP_INTERNAL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/api/command_table.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "host/lib/app_config.h"
#include "host/lib/engine_host.h"
#include "host/window/desktop_logic.h"

namespace orvane {
class LocalServer;
}

typedef struct _GError GError;
typedef struct _GdkDevice GdkDevice;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace orvane::desktop {

// The latest button press on the web view (window dragging starts from it).
struct Press {
  GdkDevice* device = nullptr;  // owned reference
  unsigned button = 0;
  double x = 0, y = 0;  // in web view coordinates
  uint32_t time = 0;
};

// The program's state. Lives on RunDesktop's stack until the main loop and the engine have
// stopped; idle callbacks check `window`/`view` before touching GTK objects.
struct Desktop {
  std::vector<std::string> args;  // as given, for relaunching
  DataDirEnv env;
  std::string test_dir;
  std::vector<std::string> initial_links;
  std::string token;  // the launch's bridge secret (see DocumentStartScript)

  GtkApplication* app = nullptr;
  std::unique_ptr<EngineHost> host;
  bool engine_running = false;
  // Serves video and audio to the web view's media player, which cannot read the app scheme
  // (host/server/serve.h, media_only); null when it could not start, and the page then plays
  // media from object URLs. Stopped before the engine.
  std::unique_ptr<LocalServer> media_server;
  // Uploads being read or stored (at most kMaxUploadsAtOnce; each holds its file in memory).
  size_t uploads = 0;
  int exit_code = 0;
  bool window_created = false;
  bool relaunch = false;

  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  Press press;
  Json menu_labels = Json::Object();
  bool menu_feedback = false;
  // What the user picked in this window's file dialogs: all that opener.openPath opens.
  OpenablePaths openable;

  // Test hook.
  unsigned poll_source = 0;
  bool poll_busy = false;
  std::string page_text;
  bool screenshot_started = false;
  // WebKit's snapshot is written; the window image follows once GTK can draw the window.
  bool screenshot_done = false;
  bool window_image_saved = false;
  bool paint_marked = false;
};

// --- Helpers (desktop.cc) ---

// Runs `fn` on the GTK main thread from any thread, in the order of the calls. Always queued
// (never run inline on the caller, even when the main context happens to be free).
void RunOnMain(std::function<void()> fn);
// Takes a g_malloc'ed string (nullptr reads as "").
std::string TakeString(char* s);
// The error's message (or `fallback` when there is none); frees the error.
std::string ErrorMessage(GError* error, std::string_view fallback);
// Writes `bytes` to `path` through a temporary file and a rename (and fsync), so a reader never
// sees a partial file and a failure leaves the old file as it was.
Status WriteFileAtomically(const std::string& path, std::string_view bytes);
// Wall-clock time in microseconds.
int64_t NowMicros();
// The test hook's file `name`, and appending one line to it (nothing when the hook is off).
std::string TestPath(const Desktop* d, std::string_view name);
void AppendTestLine(const Desktop* d, std::string_view name, std::string_view line);

// Registers a window command whose body runs on the GTK main thread and replies from there.
using MainHandler = std::function<void(Desktop*, const Json& args, Reply reply)>;
Status RegisterOnMain(Desktop* d, CommandSpec spec, MainHandler body);
// OK while the window exists.
Status RequireWindow(const Desktop* d);
// A string argument, or `fallback` when absent or null.
std::string StringArg(const Json& args, std::string_view name, std::string_view fallback = "");

// --- The app scheme (app_scheme.cc) ---

// Registers orvane-app (secure, CORS-enabled) with WebKit: the page's files and the saving
// routine. REQUIRES: before the first web view exists.
void InstallAppScheme(Desktop* d);

// --- Dialogs (dialogs.cc) ---

// Asks where to save; `done` gets the path, or nullopt when cancelled.
void ShowSaveDialog(Desktop* d, const std::string& title, const std::string& suggested_name,
                    const std::vector<FileFilter>& filters,
                    std::function<void(std::optional<std::string>)> done);
// The page's own alert() and confirm() as native message boxes. REQUIRES: d->view.
void ConnectScriptDialogs(Desktop* d);
// dialog.message, dialog.confirm, dialog.open, dialog.save.
Status RegisterDialogCommands(Desktop* d);

// --- Test hook (test_hook.cc; described in desktop.cc) ---

// Adds the hook's paint mark to a new view's content manager (`allow`: the app's URL patterns).
void InstallTestHookScripts(Desktop* d, WebKitUserContentManager* content,
                            const char* const* allow);
// Starts watching the page once it has loaded. REQUIRES: the hook is on, d->view.
void StartTestHook(Desktop* d);

}  // namespace orvane::desktop

#endif  // ORVANE_HOST_WINDOW_DESKTOP_INTERNAL_H_
