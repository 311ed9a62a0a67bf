// The app scheme orvane-app://app/: the interface's embedded files with their content type
// and security policy, and the saving routine (POST /__save). Runs on the GTK main thread.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/assets/embedded_assets.h"
#include "host/window/desktop_internal.h"

namespace orvane::desktop {
namespace {

void FinishWithBytes(WebKitURISchemeRequest* request, guint status, std::string_view content_type,
                     std::string body, const std::string& csp = "") {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void FinishWithJson(WebKitURISchemeRequest* request, guint status, const Json& body) {
  FinishWithBytes(request, status, "application/json; charset=utf-8", body.Dump());
}

void FinishWithError(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

Result<std::string> ReadAll(GInputStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  char buffer[64 * 1024];
  while (true) {
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, buffer, sizeof(buffer), nullptr, &error);
    if (n < 0) return IoError("Could not read the request body: " + ErrorMessage(error, ""));
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// POST orvane-app://app/__save?name=<file name> with the file's bytes as the body: asks where
// to save (one filter: the name's extension), writes the bytes there atomically and answers
// {"path"} or {"cancelled": true}. Only the app's own page may ask.
void HandleSave(Desktop* d, WebKitURISchemeRequest* request, const AppRequest& parsed) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    FinishWithJson(request, 405, Json::Object({{"error", "Saving needs a POST request"}}));
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin =
      headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* page = d->view != nullptr ? webkit_web_view_get_uri(d->view) : nullptr;
  if ((origin != nullptr && std::string_view(origin) != kAppOrigin) || page == nullptr ||
      !IsAppUrl(page) || webkit_uri_scheme_request_get_web_view(request) != d->view) {
    FinishWithJson(request, 403, Json::Object({{"error", "Saving is refused for this page"}}));
    return;
  }
  GInputStream* body_stream = webkit_uri_scheme_request_get_http_body(request);
  Result<std::string> body = ReadAll(body_stream);
  if (body_stream != nullptr) g_object_unref(body_stream);
  if (!body.ok()) {
    FinishWithJson(request, 500, Json::Object({{"error", body.status().message()}}));
    return;
  }
  std::string name = SanitizeSaveName(QueryValue(parsed.query, "name").value_or(""));
  std::vector<FileFilter> filters;
  if (std::string ext = ExtensionOf(name); !ext.empty()) {
    filters.push_back({FilterNameFor(name), {ext}});
  }
  g_object_ref(request);
  ShowSaveDialog(d, "", name, filters,
                 [request, bytes = std::move(*body)](std::optional<std::string> path) {
                   if (!path) {
                     FinishWithJson(request, 200, Json::Object({{"cancelled", true}}));
                   } else if (Status written = WriteFileAtomically(*path, bytes); !written.ok()) {
                     FinishWithJson(request, 500, Json::Object({{"error", written.message()}}));
                   } else {
                     FinishWithJson(request, 200, Json::Object({{"path", *path}}));
                   }
                   g_object_unref(request);
                 });
}

void OnAppScheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* d = static_cast<Desktop*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<AppRequest> parsed = ParseAppUrl(uri != nullptr ? uri : "");
  if (!parsed) {
    FinishWithError(request, "Only orvane-app://app/ is served");
    return;
  }
  if (parsed->path == kSavePath) {
    HandleSave(d, request, *parsed);
    return;
  }
  std::string path = AssetPathFor(parsed->path);
  const EmbeddedFile* file = FindEmbeddedFile(path);
  if (file == nullptr) {
    FinishWithBytes(request, 404, "text/plain; charset=utf-8", "Not found\n");
    return;
  }
  Result<std::string> bytes = Decompress(*file);
  if (!bytes.ok()) {
    FinishWithBytes(request, 500, "text/plain; charset=utf-8", bytes.status().message());
    return;
  }
  std::string_view type = ContentTypeFor(file->path);
  if (!type.starts_with("text/html")) {
    FinishWithBytes(request, 200, type, std::move(*bytes));
    return;
  }
  std::string nonce = NewCspNonce();
  const std::string_view bridge_sources[] = {kAppOrigin};
  std::string csp = ContentSecurityPolicy(bridge_sources, file->inline_script_hashes, nonce);
  FinishWithBytes(request, 200, type, AddScriptNonces(*bytes, nonce), csp);
}

}  // namespace

// The app scheme (the page's files and the saving routine). Registered once, before the
// first web view exists; WebKit's own start-up happens here too.
void InstallAppScheme(Desktop* d) {
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), OnAppScheme, d, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvane::desktop
