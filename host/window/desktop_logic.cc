/*
 * Pure helpers for the desktop window, built only on the standard library and engine helpers. They
 * sort program arguments and URLs, check links and paths before they are opened, and parse
 * orvane-app URLs into a decoded path and a raw query. They also clean up save names and dialog
 * filters, build the JavaScript snippets run in the page, and build the menu model. OpenablePaths
 * keeps the paths the user picked; Check lets a path through only when it resolves to one of them
 * and is not a program. ParseAppUrl feeds IsAppUrl and ClassifyNavigation, and JsStringLiteral is
 * what every script builder uses to quote text.
 */
#include "host/window/desktop_logic.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/core/percent.h"

namespace orvane::desktop {
namespace {

// ASCII only: bytes outside A–Z, UTF-8 bytes included, pass through unchanged, so the comparisons
// below do not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

// Equal lengths plus a full prefix match gives case-insensitive equality.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Paths and query values of the app scheme name files and reach C strings: a NUL, written or
// escaped, makes them malformed. '+' is a space in query values only.
constexpr PercentDecodeOptions kPathDecoding{.reject_nul = true};
constexpr PercentDecodeOptions kQueryDecoding{.plus_is_space = true, .reject_nul = true};

// Bytes 0x00–0x20 (space included) and DEL count; bytes of 0x80 and up pass, so UTF-8 text in a
// link is accepted.
bool HasControlOrSpace(std::string_view s) {
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Cuts `s` to at most `max` bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

// Any case counts, so "ORVANE:open" is a deep link.
bool IsDeepLink(std::string_view arg) { return StartsWithNoCase(arg, "orvane:"); }

// Keeps order and duplicates; other arguments such as --data-dir are dropped.
std::vector<std::string> DeepLinksIn(std::span<const std::string> args) {
  std::vector<std::string> links;
  for (const std::string& a : args) {
    if (IsDeepLink(a)) links.push_back(a);
  }
  return links;
}

Status CheckExternalUrl(std::string_view url) {
  if (url.empty()) return InvalidArgument("The link is empty");
  if (HasControlOrSpace(url))
    return InvalidArgument("The link contains spaces or control characters");
  if (StartsWithNoCase(url, "mailto:")) {
    if (url.size() == 7) return InvalidArgument("The mail link has no address");
    return Status::Ok();
  }
  std::string_view rest;
  if (StartsWithNoCase(url, "http://")) {
    rest = url.substr(7);
  } else if (StartsWithNoCase(url, "https://")) {
    rest = url.substr(8);
  } else {
    return InvalidArgument("Only http, https and mailto links can be opened");
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
    return InvalidArgument("The link has no host");
  }
  return Status::Ok();
}

// The NUL test matters because a string_view can carry an embedded NUL, and the system would then
// see a shorter path than the one checked. A failed exists() call, with its error held in `ec`,
// reads as no file.
Status CheckOpenPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return InvalidArgument("The path must be absolute");
  if (path.find('\0') != std::string_view::npos) return InvalidArgument("The path is not valid");
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
    return Status(ErrorKind::kNotFound, "No file at " + std::string(path));
  }
  return Status::Ok();
}

// Linear search keeps the list free of duplicates, in the order of first pick.
void OpenablePaths::Allow(std::string path) {
  if (std::find(allowed_.begin(), allowed_.end(), path) == allowed_.end()) {
    allowed_.push_back(std::move(path));
  }
}

// canonical resolves symlinks, "." and ".." and needs the target to exist. Each allowed path is
// resolved again on every check and compared in resolved form, so "/d/./a.txt" matches a pick of
// "/d/a.txt". The chosen test runs before the type test, so an unpicked path always gets
// kOpenNotChosenMessage.
Status OpenablePaths::Check(std::string_view path) const {
  ORVANE_RETURN_IF_ERROR(CheckOpenPath(path));
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::canonical(fs::path(path), ec);
  if (ec) return Status(ErrorKind::kNotFound, "No file at " + std::string(path));
  bool chosen = std::any_of(allowed_.begin(), allowed_.end(), [&](const std::string& allowed) {
    std::error_code allowed_ec;
    fs::path resolved = fs::weakly_canonical(fs::path(allowed), allowed_ec);
    return !allowed_ec && resolved == target;
  });
  if (!chosen) return Status(ErrorKind::kUnavailable, kOpenNotChosenMessage);
  fs::file_status st = fs::status(target, ec);
  if (ec) return Status(ErrorKind::kNotFound, "No file at " + std::string(path));
  // Directories pass. A file must be regular, have no execute bit for anyone, and not end in
  // ".desktop" in any case. Devices and sockets get kOpenProgramMessage too.
  if (fs::is_directory(st)) return Status::Ok();
  std::string extension = target.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr fs::perms kExecute =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if (!fs::is_regular_file(st) || (st.permissions() & kExecute) != fs::perms::none ||
      extension == ".desktop") {
    return Status(ErrorKind::kUnavailable, kOpenProgramMessage);
  }
  return Status::Ok();
}

std::optional<AppRequest> ParseAppUrl(std::string_view url) {
  constexpr std::string_view kPrefix = "orvane-app://";
  if (!StartsWithNoCase(url, kPrefix)) return std::nullopt;
  std::string_view rest = url.substr(kPrefix.size());
  size_t host_end = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, host_end);
  if (!EqualsNoCase(host, kAppHost)) return std::nullopt;
  rest = host_end == std::string_view::npos ? std::string_view() : rest.substr(host_end);
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view raw_path = rest;
  std::string_view query;
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    raw_path = rest.substr(0, q);
    query = rest.substr(q + 1);
  }
  std::optional<std::string> path = PercentDecode(raw_path, kPathDecoding);
  if (!path) return std::nullopt;
  if (path->empty()) *path = "/";
  // No segment may climb out of the root, also when spelled with escapes.
  size_t start = 0;
  // `start <= size` also checks the last segment. The check runs after decoding, so "%2e%2e" is
  // caught: "/a/../b" is refused, "/a/..b" is accepted.
  while (start <= path->size()) {
    size_t end = path->find('/', start);
    if (end == std::string::npos) end = path->size();
    if (std::string_view(*path).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return AppRequest{std::move(*path), std::string(query)};
}

bool IsAppUrl(std::string_view url) { return ParseAppUrl(url).has_value(); }

// Order matters. App URLs load in the view, as do about:blank, about:srcdoc and blob:/data: URLs.
// Anything else that passes CheckExternalUrl goes to the system, and the rest is refused.
Navigation ClassifyNavigation(std::string_view url) {
  if (IsAppUrl(url)) return Navigation::kAllow;
  if (url == "about:blank" || url == "about:srcdoc" || StartsWithNoCase(url, "blob:") ||
      StartsWithNoCase(url, "data:")) {
    return Navigation::kAllow;
  }
  if (CheckExternalUrl(url).ok()) return Navigation::kOpenExternally;
  return Navigation::kRefuse;
}

// A last segment without a dot maps to the page's entry file: "/notes/42" gives "/index.html",
// "/assets/app.js" is kept. Any dot counts, so "/v1.2" is treated as a file.
std::string AssetPathFor(std::string_view request_path) {
  size_t slash = request_path.rfind('/');
  std::string_view last =
      slash == std::string_view::npos ? request_path : request_path.substr(slash + 1);
  if (last.find('.') == std::string_view::npos) return "/index.html";
  return std::string(request_path);
}

// The first pair whose decoded name matches wins: for "q=a+b&q=c", key q gives "a b". A bare "q"
// gives "". A name that fails to decode is skipped, but a value that fails to decode returns
// nullopt without trying later pairs.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = pair.find('=');
    std::optional<std::string> name = PercentDecode(pair.substr(0, eq), kQueryDecoding);
    if (!name || *name != key) continue;
    if (eq == std::string_view::npos) return std::string();
    return PercentDecode(pair.substr(eq + 1), kQueryDecoding);
  }
  return std::nullopt;
}

// Text after the last dot, or "" for a leading dot (".bashrc"), a trailing dot, more than 16
// bytes, or any byte outside ASCII letters, digits, '_' and '-'. "archive.tar.gz" gives "gz".
std::string ExtensionOf(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return "";
  std::string_view ext = file_name.substr(dot + 1);
  if (ext.size() > 16) return "";
  for (char c : ext) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return "";
  }
  return std::string(ext);
}

// The extension in upper case, "photo.jpeg" giving "JPEG"; "" when there is no valid extension.
std::string FilterNameFor(std::string_view file_name) {
  std::string ext = ExtensionOf(file_name);
  for (char& c : ext) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ext;
}

// Keeps only what follows the last '/' or '\', drops control bytes, then trims leading spaces and
// dots and trailing spaces. A name with nothing left becomes "download".
std::string SanitizeSaveName(std::string_view suggested) {
  size_t sep = suggested.find_last_of("/\\");
  if (sep != std::string_view::npos) suggested = suggested.substr(sep + 1);
  std::string name;
  for (unsigned char c : suggested) {
    if (c < 0x20 || c == 0x7f) continue;
    name.push_back(static_cast<char>(c));
  }
  size_t begin = name.find_first_not_of(" .");
  if (begin == std::string::npos) return "download";
  size_t end = name.find_last_not_of(' ');
  name = name.substr(begin, end - begin + 1);
  constexpr size_t kMax = 200;
  // Over 200 bytes, the extension is kept and the stem is cut on a UTF-8 boundary: a 250-byte stem
  // plus ".pdf" becomes 196 bytes plus ".pdf". Because ExtensionOf caps the extension at 16 bytes,
  // the stem keeps at least 183.
  if (name.size() > kMax) {
    std::string ext = ExtensionOf(name);
    if (!ext.empty()) {
      std::string_view stem(name.data(), name.size() - ext.size() - 1);
      name = std::string(CutUtf8(stem, kMax - ext.size() - 1)) + "." + ext;
    } else {
      name = std::string(CutUtf8(name, kMax));
    }
  }
  return name;
}

// "*.txt", ".txt" and "txt" all become "txt". Anything still holding a separator or glob character
// is dropped: "*.*" strips to "*" and is dropped. A filter is kept even when none of its
// extensions survive.
std::vector<FileFilter> ReadFilters(const Json& filters) {
  std::vector<FileFilter> out;
  for (const Json& f : filters.items()) {
    FileFilter filter{std::string(f["name"].AsString()), {}};
    for (const Json& e : f["extensions"].items()) {
      std::string_view ext = e.AsString();
      if (ext.starts_with("*")) ext.remove_prefix(1);
      if (ext.starts_with(".")) ext.remove_prefix(1);
      if (!ext.empty() && ext.find_first_of("/\\*?[") == std::string_view::npos) {
        filter.extensions.emplace_back(ext);
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

std::string JsStringLiteral(std::string_view text) {
  std::string json;
  AppendJsonString(text, &json);
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
        (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(json[i]);
    }
  }
  return out;
}

// The page receives the event text as the string `data` of an "orvane-event" MessageEvent on
// window.
std::string EventDispatchScript(std::string_view event_text) {
  return "window.dispatchEvent(new MessageEvent(\"orvane-event\",{data:" +
         JsStringLiteral(event_text) + "}));";
}

// Sends Ctrl+Z (Ctrl+Shift+Z for redo) keydown and keyup to the focused element, so the page's own
// shortcut handlers do the undo. `composed` lets the events cross shadow roots.
std::string UndoRedoScript(bool redo) {
  std::string script =
      "(() => {\n"
      "  const target = document.activeElement || document.body;\n"
      "  if (!target) return;\n"
      "  const init = {key: \"z\", code: \"KeyZ\", keyCode: 90, which: 90, ctrlKey: true,\n"
      "    metaKey: false, altKey: false, shiftKey: ";
  script += redo ? "true" : "false";
  script +=
      ", bubbles: true, cancelable: true, composed: true};\n"
      "  target.dispatchEvent(new KeyboardEvent(\"keydown\", init));\n"
      "  target.dispatchEvent(new KeyboardEvent(\"keyup\", init));\n"
      "})();";
  return script;
}

// Defines window.orvaneNative once, frozen and non-configurable, so page scripts cannot replace
// it. Every message is posted as the token, a newline, then the text. mediaBase is null when no
// media server URL is given.
std::string DocumentStartScript(std::string_view token, std::string_view media_base) {
  std::string s =
      "(() => {\n"
      "  \"use strict\";\n"
      "  const handlers = window.webkit && window.webkit.messageHandlers;\n"
      "  const handler = handlers && handlers.orvane;\n"
      "  if (!handler || window.orvaneNative) return;\n"
      "  const post = handler.postMessage.bind(handler);\n"
      "  const token = ";
  s += JsStringLiteral(token);
  s += ";\n"
       "  const invoke = (text) => post(token + \"\\n\" + String(text));\n"
       "  const mediaBase = ";
  s += media_base.empty() ? std::string("null") : JsStringLiteral(media_base);
  s += ";\n"
       "  Object.defineProperty(window, \"orvaneNative\",\n"
       "    {value: Object.freeze({invoke, mediaBase}),\n"
       "    writable: false, configurable: false, enumerable: false});\n"
       "  const interactive = ";
  s += JsStringLiteral(kInteractiveSelector);
  s += ";\n"
       "  const windowCommand = (cmd) => {\n"
       "    invoke(JSON.stringify({id: null, cmd, args: {}})).catch(() => {});\n"
       "  };\n"
       "  let last = {time: -1e9, x: 0, y: 0};\n"
       "  window.addEventListener(\"pointerdown\", (event) => {\n"
       "    if (event.button !== 0 || !event.isPrimary || event.clientY > ";
  // Primary-button presses within kDragBandHeight pixels of the top and outside
  // kInteractiveSelector elements are taken in the capture phase. A second press within 500 ms and
  // 6 px, or one with detail 2, toggles maximize; any other starts a window drag.
  s += std::to_string(kDragBandHeight);
  s += ") return;\n"
       "    let target = event.target;\n"
       "    if (target && !(target instanceof Element)) target = target.parentElement;\n"
       "    if (target && target.closest(interactive)) return;\n"
       "    event.preventDefault();\n"
       "    event.stopPropagation();\n"
       "    const again = event.timeStamp - last.time < 500 &&\n"
       "      Math.abs(event.clientX - last.x) < 6 && Math.abs(event.clientY - last.y) < 6;\n"
       "    if (event.detail === 2 || again) {\n"
       "      last = {time: -1e9, x: 0, y: 0};\n"
       "      windowCommand(\"window.toggleMaximize\");\n"
       "    } else {\n"
       "      last = {time: event.timeStamp, x: event.clientX, y: event.clientY};\n"
       "      windowCommand(\"window.startDragging\");\n"
       "    }\n"
       "  }, true);\n"
       "})();\n";
  return s;
}

namespace {

// Only a non-empty string label overrides; a missing, non-string or empty label falls back.
std::string LabelFor(const Json& labels, std::string_view id, std::string_view fallback) {
  const Json* label = labels.Find(id);
  if (label && label->is_string() && !label->AsString().empty()) {
    return std::string(label->AsString());
  }
  return std::string(fallback);
}

}  // namespace

// Five menus in a fixed order: app, edit, view, window, help. Each inner list is a separately
// grouped section. Accelerators use GTK's accelerator syntax, and "send-feedback" is added to Help
// only when `feedback` is set.
std::vector<MenuModel> BuildMenuModel(const Json& labels, bool feedback) {
  auto entry = [&labels](std::string_view id, std::string_view fallback,
                         std::string_view accel = "") {
    return MenuEntry{std::string(id), LabelFor(labels, id, fallback), std::string(accel)};
  };
  auto menu = [&labels](std::string_view id, std::string_view fallback,
                        std::vector<MenuSection> sections) {
    return MenuModel{std::string(id), LabelFor(labels, id, fallback), std::move(sections)};
  };
  std::vector<MenuModel> menus;
  menus.push_back(menu("app", "Orvane",
                       {{{entry("about", "About Orvane")}},
                        {{entry("check-for-updates", "Check for Updates…")}},
                        {{entry("quit", "Quit Orvane", "<Control>q")}}}));
  menus.push_back(
      menu("edit", "Edit",
           {{{entry("undo", "Undo", "<Control>z"), entry("redo", "Redo", "<Shift><Control>z")}},
            {{entry("cut", "Cut"), entry("copy", "Copy"), entry("paste", "Paste"),
              entry("select-all", "Select All")}}}));
  menus.push_back(menu("view", "View",
                       {{{entry("search", "Search Notes and Folders", "<Control>k"),
                          entry("tasks", "Tasks"), entry("comments", "Comments")}},
                        {{entry("fullscreen", "Toggle Fullscreen")}}}));
  menus.push_back(menu("window", "Window",
                       {{{entry("minimize", "Minimize"), entry("close-window", "Close Window")}},
                        {{entry("bring-all-to-front", "Bring All to Front")}}}));
  MenuSection help{{entry("keyboard-shortcuts", "Keyboard Shortcuts", "<Control>slash")}};
  if (feedback) help.entries.push_back(entry("send-feedback", "Send Feedback…"));
  menus.push_back(menu("help", "Help", {std::move(help)}));
  return menus;
}

// True for exactly these six ids, each of which BuildMenuModel can produce; every other id in the
// model gives false.
bool IsPageMenuItem(std::string_view id) {
  return id == "check-for-updates" || id == "search" || id == "tasks" || id == "comments" ||
         id == "keyboard-shortcuts" || id == "send-feedback";
}

}  // namespace orvane::desktop
