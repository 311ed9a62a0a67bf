// The app scheme orvane-app://app/: the interface's embedded files with their content type
// and security policy, the saving routine (POST /__save) and the asset routes (GET asset/<id>,
// POST asset; their rules are host/lib/asset_http.h, shared with `orvane serve`). Runs on the
// GTK main thread; asset requests wait for the engine and finish from RunOnMain.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/assets/embedded_assets.h"
#include "host/lib/asset_http.h"
#include "host/server/serve.h"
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

// A GInputStream over an asset reply's body: the reply's bytes, then each further part read
// from the engine (AssetChunkSpan) when WebKit has taken the one before, so a large file or
// range never sits whole in memory. WebKit reads scheme responses asynchronously on the main
// thread; the part's answer comes back there through RunOnMain. A part that cannot be read
// (the space closed, the file deleted) fails the read, which ends the response early.
struct AssetBody {
  Desktop* d;
  std::string asset_id;
  std::shared_ptr<const std::string> part;
  size_t pos = 0;    // in `part`
  int64_t next = 0;  // where the part after `part` starts in the file
  size_t left = 0;   // body bytes not read from the engine yet
};

struct OrvaneAssetStream {
  GInputStream parent_instance;
  AssetBody* body;
};
struct OrvaneAssetStreamClass {
  GInputStreamClass parent_class;
};

GType orvane_asset_stream_get_type();
G_DEFINE_TYPE(OrvaneAssetStream, orvane_asset_stream, G_TYPE_INPUT_STREAM)

// Copies what is buffered into `buffer`; answers 0 at the end of the body, -1 when the next
// part must be read first.
gssize TakeBuffered(AssetBody* body, void* buffer, gsize count) {
  size_t have = body->part ? body->part->size() - body->pos : 0;
  if (have == 0) return body->left == 0 ? 0 : -1;
  size_t n = std::min<size_t>(have, count);
  std::memcpy(buffer, body->part->data() + body->pos, n);
  body->pos += n;
  return static_cast<gssize>(n);
}

// Takes a part the engine answered; false (with `*why`) when it is not the one expected.
bool TakePart(AssetBody* body, Result<std::optional<AssetPart>> read, std::string* why) {
  if (!read.ok()) {
    *why = read.status().message();
    return false;
  }
  if (!read->has_value()) {
    *why = "The file is gone";
    return false;
  }
  AssetPart& part = **read;
  if (part.offset != body->next || part.bytes.empty() || part.bytes.size() > body->left) {
    *why = "The file is shorter than it was";
    return false;
  }
  body->next += static_cast<int64_t>(part.bytes.size());
  body->left -= part.bytes.size();
  body->part = std::make_shared<const std::string>(std::move(part.bytes));
  body->pos = 0;
  return true;
}

// Only asynchronous reads are served: a blocking read would wait for the engine on the main
// thread. (WebKit reads scheme responses asynchronously.)
gssize AssetStreamRead(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                       GError** error) {
  gssize n = TakeBuffered(reinterpret_cast<OrvaneAssetStream*>(stream)->body, buffer, count);
  if (n >= 0) return n;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK,
                      "The file's next part is read asynchronously");
  return -1;
}

void AssetStreamReadAsync(GInputStream* stream, void* buffer, gsize count, int /*io_priority*/,
                          GCancellable* cancellable, GAsyncReadyCallback callback,
                          gpointer user_data) {
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  AssetBody* body = reinterpret_cast<OrvaneAssetStream*>(stream)->body;
  gssize n = TakeBuffered(body, buffer, count);
  if (n >= 0) {
    g_task_return_int(task, n);
    g_object_unref(task);
    return;
  }
  if (!body->d->engine_running) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CLOSED, "Orvane is shutting down");
    g_object_unref(task);
    return;
  }
  // The task holds the stream (and so `body` and `buffer`'s owner's read) until it returns.
  body->d->host->ReadAssetPart(
      body->asset_id, AssetChunkSpan(body->next, static_cast<int64_t>(body->left)),
      [task, buffer, count](Result<std::optional<AssetPart>> read) {
        RunOnMain([task, buffer, count, read = std::move(read)]() mutable {
          auto* owner = reinterpret_cast<OrvaneAssetStream*>(g_task_get_source_object(task));
          std::string why;
          if (!TakePart(owner->body, std::move(read), &why)) {
            g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", why.c_str());
          } else {
            g_task_return_int(task, TakeBuffered(owner->body, buffer, count));
          }
          g_object_unref(task);
        });
      });
}

gssize AssetStreamReadFinish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean AssetStreamClose(GInputStream*, GCancellable*, GError**) { return TRUE; }

void AssetStreamFinalize(GObject* object) {
  delete reinterpret_cast<OrvaneAssetStream*>(object)->body;
  G_OBJECT_CLASS(orvane_asset_stream_parent_class)->finalize(object);
}

void orvane_asset_stream_class_init(OrvaneAssetStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = AssetStreamFinalize;
  GInputStreamClass* stream = G_INPUT_STREAM_CLASS(klass);
  stream->read_fn = AssetStreamRead;
  stream->read_async = AssetStreamReadAsync;
  stream->read_finish = AssetStreamReadFinish;
  stream->close_fn = AssetStreamClose;
}

void orvane_asset_stream_init(OrvaneAssetStream* self) { self->body = nullptr; }

// The body of `reply` as a stream (a new reference).
GInputStream* AssetBodyStream(Desktop* d, const AssetReply& reply) {
  auto* stream =
      static_cast<OrvaneAssetStream*>(g_object_new(orvane_asset_stream_get_type(), nullptr));
  stream->body = new AssetBody{d, reply.asset_id, reply.bytes, 0, reply.rest_offset, reply.rest()};
  return G_INPUT_STREAM(stream);
}

// Finishes `request` with a reply of the asset routes; the body is shared with the reply, not
// copied, and a body longer than the reply's bytes is read a part at a time. `head`: headers
// only.
void FinishWithReply(WebKitURISchemeRequest* request, const AssetReply& reply, bool head,
                     Desktop* d = nullptr) {
  GInputStream* stream = nullptr;
  gint64 length = 0;
  if (!head && reply.rest() > 0 && d != nullptr) {
    stream = AssetBodyStream(d, reply);
    length = static_cast<gint64>(reply.length);
  } else {
    std::string_view body = head ? std::string_view() : reply.body();
    auto* owner = new std::shared_ptr<const std::string>(reply.bytes);
    GBytes* bytes = g_bytes_new_with_free_func(
        body.data(), body.size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, owner);
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    length = static_cast<gint64>(body.size());
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (head && reply.status != 304) {
    soup_message_headers_replace(headers, "Content-Length", std::to_string(reply.length).c_str());
  }
  if (std::string type = reply.Header("Content-Type"); !type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// A request header's value, or "".
std::string RequestHeader(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return value != nullptr ? value : "";
}

std::string_view MethodOf(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method != nullptr ? method : "GET";
}

// Only the app's own page in this window's view may read or add the space's files.
bool FromAppPage(Desktop* d, WebKitURISchemeRequest* request) {
  std::string origin = RequestHeader(request, "Origin");
  const char* page = d->view != nullptr ? webkit_web_view_get_uri(d->view) : nullptr;
  return (origin.empty() || origin == kAppOrigin) && page != nullptr && IsAppUrl(page) &&
         webkit_uri_scheme_request_get_web_view(request) == d->view;
}

// GET/HEAD asset/<id>.
void HandleAssetRead(Desktop* d, WebKitURISchemeRequest* request, std::string id) {
  std::string_view method = MethodOf(request);
  if (method != "GET" && method != "HEAD") {
    return FinishWithReply(request, PlainAssetReply(405, "Method not allowed"), false);
  }
  bool head = method == "HEAD";
  if (!FromAppPage(d, request)) {
    return FinishWithReply(request, PlainAssetReply(403, "Refused for this page"), head);
  }
  if (!d->engine_running) {
    return FinishWithReply(request, PlainAssetReply(503, "Orvane is shutting down"), head);
  }
  AssetRequestHeaders headers{RequestHeader(request, "Range"), RequestHeader(request, "If-Range"),
                              RequestHeader(request, "If-None-Match"), head};
  g_object_ref(request);
  AssetSpanPicker pick = AssetSpanFor(id, headers);
  d->host->ReadAssetPart(
      id, std::move(pick),
      [d, request, id, head, headers = std::move(headers)](Result<std::optional<AssetPart>> part) {
        AssetReply reply = ReplyForAsset(id, std::move(part), headers);
        RunOnMain([d, request, head, reply = std::move(reply)] {
          FinishWithReply(request, reply, head, d);
          g_object_unref(request);
        });
      });
}

// An upload whose body is being read, chunk by chunk so a large file does not stall the window.
struct UploadRead {
  Desktop* d;
  WebKitURISchemeRequest* request;  // owned reference
  GInputStream* stream;             // owned reference
  std::string name, mime;
  std::string bytes;
};

void FinishUpload(UploadRead* u, const AssetReply& reply) {
  --u->d->uploads;
  FinishWithReply(u->request, reply, false);
  g_object_unref(u->stream);
  g_object_unref(u->request);
  delete u;
}

void ReadUploadChunk(UploadRead* u);

void OnUploadChunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* u = static_cast<UploadRead*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (chunk == nullptr) {
    return FinishUpload(
        u, UploadRefusal(500, "Could not read the file: " + ErrorMessage(error, "unknown error")));
  }
  gsize size = 0;
  const char* data_bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (size > 0 && u->bytes.size() + size > kMaxUploadBytes) {
    g_bytes_unref(chunk);
    return FinishUpload(u, UploadRefusal(413, "The file is too large"));
  }
  u->bytes.append(data_bytes, size);
  g_bytes_unref(chunk);
  if (size > 0) return ReadUploadChunk(u);
  if (!u->d->engine_running) return FinishUpload(u, UploadRefusal(503, "Orvane is shutting down"));
  WebKitURISchemeRequest* request = u->request;
  g_object_ref(request);
  Desktop* d = u->d;
  d->host->ImportAsset(std::move(u->bytes), std::move(u->name), std::move(u->mime),
                       [d, request](Result<std::string> imported) {
                         AssetReply reply = ReplyForImport(imported);
                         RunOnMain([d, request, reply = std::move(reply)] {
                           --d->uploads;
                           FinishWithReply(request, reply, false);
                           g_object_unref(request);
                         });
                       });
  g_object_unref(u->stream);
  g_object_unref(u->request);
  delete u;
}

void ReadUploadChunk(UploadRead* u) {
  g_input_stream_read_bytes_async(u->stream, 256 * 1024, G_PRIORITY_DEFAULT, nullptr, OnUploadChunk,
                                  u);
}

// POST asset: the body is the file, X-File-Name its percent-encoded name, Content-Type its type.
// WebKitGTK hands a scheme handler only bodies held in memory: a Blob body arrives empty from
// XMLHttpRequest (and fetch() with one crashes inside webkit_uri_scheme_request_get_http_body),
// so the interface sends the file's bytes here and checks the stored size against the file's.
void HandleUpload(Desktop* d, WebKitURISchemeRequest* request) {
  if (MethodOf(request) != "POST") {
    return FinishWithReply(request, UploadRefusal(405, "Uploading needs a POST request"), false);
  }
  if (!FromAppPage(d, request)) {
    return FinishWithReply(request, UploadRefusal(403, "Uploading is refused for this page"),
                           false);
  }
  if (!d->engine_running) {
    return FinishWithReply(request, UploadRefusal(503, "Orvane is shutting down"), false);
  }
  Result<std::string> name =
      UploadFileName(RequestHeader(request, std::string(kFileNameHeader).c_str()));
  if (!name.ok()) {
    return FinishWithReply(request, UploadRefusal(400, name.status().message()), false);
  }
  std::string mime = UploadMimeType(RequestHeader(request, "Content-Type"));
  if (d->uploads >= kMaxUploadsAtOnce) return FinishWithReply(request, BusyUploadReply(), false);
  ++d->uploads;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) stream = g_memory_input_stream_new();  // an empty file
  auto* u = new UploadRead{d, request, stream, std::move(*name), std::move(mime), {}};
  g_object_ref(request);
  ReadUploadChunk(u);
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
  std::string asset_id;
  switch (ClassifyAssetPath(parsed->path, &asset_id)) {
    case AssetPath::kOther:
      break;
    case AssetPath::kUpload:
      return HandleUpload(d, request);
    case AssetPath::kMalformed:
      return FinishWithReply(request, PlainAssetReply(400, "Bad asset id"), false);
    case AssetPath::kAsset:
      return HandleAssetRead(d, request, std::move(asset_id));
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
  std::string media_origin = d->media_server ? d->media_server->origin() : "";
  std::vector<std::string_view> media_sources;
  if (!media_origin.empty()) media_sources.push_back(media_origin);
  std::string csp =
      ContentSecurityPolicy(bridge_sources, file->inline_script_hashes, nonce, media_sources);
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
