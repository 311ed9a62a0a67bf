// The desktop window's decisions that need no display: which URLs may be opened or followed,
// how a request to the app scheme maps to an embedded file, how a suggested file name is made
// safe, how text becomes a JavaScript string literal, what the application menu contains and the
// script injected into every page of the app.
//
// Nothing here includes GTK or WebKit; host/window/desktop.cc applies these decisions.
// Thread-safety: pure functions and constants; any thread.
#ifndef ORVANE_HOST_WINDOW_DESKTOP_LOGIC_H_
#define ORVANE_HOST_WINDOW_DESKTOP_LOGIC_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/status.h"

namespace orvane::desktop {

// The page is served from the custom scheme "orvane-app" on the single host "app": its origin
// is "orvane-app://app" and its entry point "orvane-app://app/index.html". One fixed host keeps
// the origin (local storage, the bridge check) the same across launches.
inline constexpr std::string_view kAppScheme = "orvane-app";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "orvane-app://app";
inline constexpr std::string_view kAppIndexUrl = "orvane-app://app/index.html";
// The file-saving routine: POST the bytes to orvane-app://app/__save?name=<file name>.
inline constexpr std::string_view kSavePath = "/__save";

// --- URLs ---

// An argument that is a deep link: it begins with "orvane:" (scheme compared case-blind).
bool IsDeepLink(std::string_view arg);
// The deep links among `args`, in order.
std::vector<std::string> DeepLinksIn(std::span<const std::string> args);

// A URL the system's default application may open for the page: http, https or mailto with
// something after the scheme and no control characters or spaces. The error names the rule.
Status CheckExternalUrl(std::string_view url);

// `path` is absolute and names an existing regular file or directory.
Status CheckOpenPath(std::string_view path);

inline constexpr char kOpenNotChosenMessage[] =
    "Orvane opens only files you chose or saved with it.";
inline constexpr char kOpenProgramMessage[] = "Orvane does not open programs or launchers.";

// The files the page may hand to the system's default application (opener.openPath): only
// what the user picked in a file dialog of this window, to open or to save (exports and
// downloads are written where the user chose), and never a program: a path the page makes up
// could otherwise start any executable or .desktop launcher on the machine.
//
// Thread-safety: not thread-safe (the GTK thread owns it).
class OpenablePaths {
 public:
  // Records a path the user chose; it need not exist yet (a save dialog's answer).
  void Allow(std::string path);
  // OK when `path` passes CheckOpenPath, resolves (symbolic links followed) to a path the user
  // chose, and is a directory or a regular file that is neither executable nor a .desktop
  // launcher. Otherwise the error: kInvalidArgument/kNotFound from CheckOpenPath,
  // kUnavailable kOpenNotChosenMessage, or kUnavailable kOpenProgramMessage.
  Status Check(std::string_view path) const;

 private:
  std::vector<std::string> allowed_;
};

// Whether `url` belongs to the app's own origin (orvane-app://app/...).
bool IsAppUrl(std::string_view url);

enum class Navigation {
  kAllow,           // stays in the view: the app itself, about:blank, blob: and data:
  kOpenExternally,  // http, https, mailto: cancelled in the view, given to the system
  kRefuse,          // anything else (file:, other schemes, other hosts of the app scheme)
};
Navigation ClassifyNavigation(std::string_view url);

// --- The app scheme ---

struct AppRequest {
  std::string path;   // decoded, starts with "/": "/index.html", "/__save"
  std::string query;  // without "?"; may be empty
};
// Splits an orvane-app URL. nullopt when the scheme or host is not the app's, or the path
// holds ".." segments or cannot be decoded.
std::optional<AppRequest> ParseAppUrl(std::string_view url);

// The embedded file to serve for a request path: "/" and paths whose last segment has no
// extension (the interface's own routes) are "/index.html"; others are served as asked.
std::string AssetPathFor(std::string_view request_path);

// The decoded value of `key` in a query string ("a=1&name=x%20y"), or nullopt when absent.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key);

// --- Saving ---

// A file name the save dialog may suggest: the last path segment only (both "/" and "\\"
// separate), control characters removed, leading dots and surrounding spaces trimmed, at most
// 200 bytes (cut at a UTF-8 boundary, keeping the extension). "download" when nothing remains.
std::string SanitizeSaveName(std::string_view suggested);

// The extension of a file name without the dot ("pdf"), or "" when it has none.
std::string ExtensionOf(std::string_view file_name);
// The save dialog's single filter name: the extension in capitals ("PDF"); "" when none.
std::string FilterNameFor(std::string_view file_name);

// A file-chooser filter of the dialog commands: extensions without dots or globs.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
// Reads [{name, extensions: ["pdf", ".png", "*.jpg"]}] (the argument check has already run).
std::vector<FileFilter> ReadFilters(const Json& filters);

// --- Scripts ---

// `text` as a JavaScript string literal: JSON.stringify's escaping, plus U+2028 and U+2029
// escaped (older engines end a line at them inside a literal).
std::string JsStringLiteral(std::string_view text);

// The script that delivers one event text to the page as an "orvane-event" MessageEvent.
std::string EventDispatchScript(std::string_view event_text);

// The script behind Undo and Redo: a synthetic keydown and keyup of "z" with ctrlKey (and
// shiftKey for redo), bubbling, on the focused element, so the focused editor acts as if the
// keys were typed.
std::string UndoRedoScript(bool redo);

// The window's title-bar band: a primary press with clientY at most this many CSS pixels that
// does not land on an interactive element moves (or, pressed twice, maximises) the window.
inline constexpr int kDragBandHeight = 40;
// The selector of elements that keep their presses inside the band.
inline constexpr std::string_view kInteractiveSelector =
    "button, a, input, select, textarea, label, summary, [contenteditable], "
    "[contenteditable=\"\"], [role=button], [role=menu], [role=menuitem], [role=dialog], "
    "[role=listbox], [role=option], .react-flow__node, .react-flow__edge, "
    ".react-flow__handle, [data-canvas-pill]";

// The script injected at document start into the app's top frame: defines
// window.orvaneNative.invoke(text) -> Promise<text> over the "orvane" message handler (each
// message is "<token>\n<request text>": the host refuses messages without the launch's token)
// and the title-band press handling, and window.orvaneNative.mediaBase: `media_base`, the
// address to which an asset id is added for the media player (null when empty). `token` is the
// launch's secret (letters and digits).
std::string DocumentStartScript(std::string_view token, std::string_view media_base = "");

// --- The application menu ---

// One menu entry. `id` is the label key in menu.set's `labels` and names what it does.
struct MenuEntry {
  std::string id;
  std::string label;
  std::string accel;  // GTK accelerator ("<Control>q"), or ""
};
struct MenuSection {
  std::vector<MenuEntry> entries;
};
struct MenuModel {
  std::string id;  // "app", "edit", "view", "window", "help"
  std::string label;
  std::vector<MenuSection> sections;
};

// The menus with labels from `labels` ({id: text}; missing, empty or non-string entries fall
// back to English). "send-feedback" is present only when `feedback` is true.
std::vector<MenuModel> BuildMenuModel(const Json& labels, bool feedback);

// Items the page acts on: activating one sends {"event":"menu.activate","data":{"id"}}.
bool IsPageMenuItem(std::string_view id);

}  // namespace orvane::desktop

#endif  // ORVANE_HOST_WINDOW_DESKTOP_LOGIC_H_
