// The test hook (off unless asked; described in desktop.cc): page text, snapshots, timings,
// scripts run in the page and the request to quit, all through files in one directory. Runs on
// the GTK main thread.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/window/desktop_internal.h"

namespace orvane::desktop {
namespace {

// Write failures only log a GLib warning, so a test file that cannot be written never stops the
// hook or the window.
void WriteTestFile(Desktop* d, std::string_view name, std::string_view bytes) {
  if (Status s = WriteFileAtomically(TestPath(d, name), bytes); !s.ok()) {
    g_warning("%s", s.message().c_str());
  }
}

// Declared ahead because the snapshot callback in TakeScreenshot saves the window image as soon as
// WebKit's snapshot arrives.
bool SaveWindowImage(Desktop* d);

// Marks the screenshot as started before the async call, so later poll ticks never request a
// second snapshot while this one is pending.
void TakeScreenshot(Desktop* d) {
  d->screenshot_started = true;
  webkit_web_view_get_snapshot(
      d->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Desktop*>(data);
        GError* error = nullptr;
        GdkTexture* texture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // With no texture, screenshot_done stays false, so no window image is attempted for this
        // snapshot.
        if (texture == nullptr) {
          g_warning("snapshot failed: %s", ErrorMessage(error, "unknown").c_str());
          return;
        }
        std::string tmp = TestPath(d, "screenshot.png.tmp");
        // The PNG is written under a .tmp name and then renamed, so a reader polling for
        // screenshot.png never sees a half-written file.
        if (gdk_texture_save_to_png(texture, tmp.c_str())) {
          std::rename(tmp.c_str(), TestPath(d, "screenshot.png").c_str());
        }
        g_object_unref(texture);
        // Set once a texture arrived, whether or not the PNG was saved; the poll keeps retrying
        // the window image while this is true and window_image_saved is false.
        d->screenshot_done = true;
        if (d->window != nullptr) d->window_image_saved = SaveWindowImage(d);
      },
      d);
}

// The window as GTK draws it (menu bar and the web view's displayed content), unlike WebKit's
// snapshot which the web process renders anew. False when GTK has nothing to draw yet (the
// window between frames while the page settles, which can be just when WebKit's snapshot
// arrives); the poll tries again.
bool SaveWindowImage(Desktop* d) {
  GtkWidget* window = GTK_WIDGET(d->window);
  int width = gtk_widget_get_width(window);
  int height = gtk_widget_get_height(window);
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(d->window));
  // A zero-sized window or a missing renderer means nothing can be drawn yet; returning false
  // leaves the retry to the next poll tick.
  if (width <= 0 || height <= 0 || renderer == nullptr) return false;
  GdkPaintable* paintable = gtk_widget_paintable_new(window);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  bool saved = false;
  if (node != nullptr) {
    graphene_rect_t area =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    std::string tmp = TestPath(d, "window.png.tmp");
    if (texture != nullptr && gdk_texture_save_to_png(texture, tmp.c_str())) {
      // Counts as saved only when the rename succeeded, not merely when the temporary PNG was
      // written.
      saved = std::rename(tmp.c_str(), TestPath(d, "window.png").c_str()) == 0;
    }
    if (texture != nullptr) g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return saved;
}

// Runs one eval.js request and answers it in eval.txt, either with the value as a string or with
// "error: " and the message.
void RunTestEval(Desktop* d) {
  std::string eval_path = TestPath(d, "eval.js");
  gchar* contents = nullptr;
  gsize length = 0;
  // An unreadable file is left in place, so the next tick tries it again.
  if (!g_file_get_contents(eval_path.c_str(), &contents, &length, nullptr)) return;
  std::string body(contents, length);
  g_free(contents);
  // The request file is removed before the script runs, so each request runs once even though the
  // poll keeps checking for the file.
  std::remove(eval_path.c_str());
  // Blocks both the page-text read and further evals until this reply is written.
  d->poll_busy = true;
  webkit_web_view_call_async_javascript_function(
      d->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Desktop*>(data);
        d->poll_busy = false;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        std::string text = value != nullptr ? TakeString(jsc_value_to_string(value))
                                            : "error: " + ErrorMessage(error, "unknown");
        if (value != nullptr) g_object_unref(value);
        WriteTestFile(d, "eval.txt", text);
      },
      d);
}

// Runs every 50 ms, in a fixed order: stop if the view is gone, close on a quit file, retry the
// window image, skip while a call is pending, then prefer a pending eval over reading the page
// text.
gboolean PollTestHook(gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  if (d->view == nullptr) {
    // Clearing poll_source lets StartTestHook install a new timer later.
    d->poll_source = 0;
    return G_SOURCE_REMOVE;
  }
  if (g_file_test(TestPath(d, "quit").c_str(), G_FILE_TEST_EXISTS)) {
    d->poll_source = 0;
    gtk_window_close(d->window);
    return G_SOURCE_REMOVE;
  }
  // This retry comes before the busy check, so a slow eval or text read does not delay it.
  if (d->screenshot_done && !d->window_image_saved) d->window_image_saved = SaveWindowImage(d);
  if (d->poll_busy) return G_SOURCE_CONTINUE;
  if (g_file_test(TestPath(d, "eval.js").c_str(), G_FILE_TEST_EXISTS)) {
    RunTestEval(d);
    return G_SOURCE_CONTINUE;
  }
  d->poll_busy = true;
  // Yields null until the page sets data-ready on its body; null is not a string, so nothing is
  // written and the screenshot waits.
  static constexpr char kReadText[] =
      "document.body && document.body.dataset.ready ? document.body.innerText : null";
  webkit_web_view_evaluate_javascript(
      d->view, kReadText, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Desktop*>(data);
        d->poll_busy = false;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value == nullptr) return;
        if (jsc_value_is_string(value)) {
          std::string text = TakeString(jsc_value_to_string(value));
          // page.txt is rewritten only on change. For example, identical text on every tick writes
          // the file once.
          if (text != d->page_text) {
            d->page_text = text;
            WriteTestFile(d, "page.txt", text);
          }
          if (!d->screenshot_started && d->view != nullptr) TakeScreenshot(d);
        }
        g_object_unref(value);
      },
      d);
  return G_SOURCE_CONTINUE;
}

void OnTestMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  std::string text = jsc_value_is_string(value) ? TakeString(jsc_value_to_string(value)) : "";
  // Only the first "paint" message is logged; a non-string message becomes an empty string and is
  // ignored.
  if (text == "paint" && !d->paint_marked) {
    d->paint_marked = true;
    AppendTestLine(d, "timing.txt", "paint " + std::to_string(NowMicros()));
  }
}

// Two nested animation frames after DOMContentLoaded delay the message until a frame has been
// produced, not merely until the DOM has been parsed.
constexpr char kTestPaintScript[] =
    "document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(() =>\n"
    "  requestAnimationFrame(() => window.webkit.messageHandlers.orvaneTest.postMessage("
    "'paint'))), {once: true});";

}  // namespace

void InstallTestHookScripts(Desktop* d, WebKitUserContentManager* content,
                            const char* const* allow) {
  // The handler name must match window.webkit.messageHandlers.orvaneTest in the injected script.
  webkit_user_content_manager_register_script_message_handler(content, "orvaneTest", nullptr);
  g_signal_connect(content, "script-message-received::orvaneTest", G_CALLBACK(OnTestMessage), d);
  // The script is injected at document start in the top frame only, so the listener is in place
  // before DOMContentLoaded fires, and only on pages matched by allow.
  WebKitUserScript* paint = webkit_user_script_new(
      kTestPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, const_cast<const char**>(allow), nullptr);
  webkit_user_content_manager_add_script(content, paint);
  webkit_user_script_unref(paint);
}

void StartTestHook(Desktop* d) {
  // Does nothing when a timer is already installed, so repeated calls never stack pollers.
  if (d->poll_source == 0) d->poll_source = g_timeout_add(50, PollTestHook, d);
}

}  // namespace orvane::desktop
