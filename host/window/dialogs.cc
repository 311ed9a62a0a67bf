// Dialogs (GTK 4.8: GtkMessageDialog and GtkFileChooserNative), the dialog commands and the
// page's own alert() and confirm(). Runs on the GTK main thread. The test hook can answer a
// dialog instead of a person (see desktop.cc).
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

// Connects `fn` to a dialog's "response"; `fn` runs at most once and the dialog is destroyed.
void OnDialogResponse(GtkDialog* dialog, std::function<void(int)> fn) {
  // The callback lives on the heap and belongs to the signal connection: the destroy notify below
  // deletes it when the connection goes away.
  auto* callback = new std::function<void(int)>(std::move(fn));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        auto* f = static_cast<std::function<void(int)>*>(data);
        // Moving the function out and clearing it before the call makes any later "response"
        // emission a no-op, so `fn` runs at most once.
        if (*f) {
          std::function<void(int)> once = std::move(*f);
          *f = nullptr;
          once(response);
        }
        // The dialog is destroyed after every response, whether or not a callback was still
        // pending.
        gtk_window_destroy(GTK_WINDOW(d));
      }),
      callback,
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
      G_CONNECT_DEFAULT);
}

enum class MessageKind { kInfo, kWarning, kError, kQuestion };

// Test hook: the prepared answer to the next dialog (DIR/answer.txt: "ok", "cancel" or paths,
// one a line), taken once; the dialog's description is appended to DIR/dialogs.txt. nullopt
// (show the real dialog) when the hook is off or no answer is prepared.
std::optional<std::string> TakeTestAnswer(Desktop* d, const std::string& description) {
  // An empty test_dir switches the hook off and every dialog is real.
  if (d->test_dir.empty()) return std::nullopt;
  std::string path = TestPath(d, "answer.txt");
  gchar* contents = nullptr;
  gsize length = 0;
  // No answer file means no prepared answer: the real dialog is shown.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  std::string answer(contents, length);
  g_free(contents);
  // Removing the file makes the answer one-shot; the next dialog needs a newly written answer.
  std::remove(path.c_str());
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  // The description is logged only when a prepared answer is used.
  AppendTestLine(d, "dialogs.txt", description);
  return answer;
}

// kInfo falls out of the switch to GTK_MESSAGE_INFO.
GtkMessageType MessageTypeOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::kError:
      return GTK_MESSAGE_ERROR;
    case MessageKind::kQuestion:
      return GTK_MESSAGE_QUESTION;
    case MessageKind::kInfo:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// A modal message box over the window. With `cancel_label` it has two buttons and `done`
// gets whether the accepting one was chosen; closing it counts as cancelling.
void ShowMessage(Desktop* d, MessageKind kind, const std::string& title, const std::string& message,
                 const std::string& ok_label, const std::string& cancel_label,
                 std::function<void(bool)> done) {
  // With a prepared answer no window is built; only the exact text "ok" counts as accepting,
  // anything else as cancelling.
  if (std::optional<std::string> answer =
          TakeTestAnswer(d, "message title=" + title + " message=" + message + " ok=" + ok_label +
                                " cancel=" + cancel_label)) {
    RunOnMain([done = std::move(done), ok = *answer == "ok"] { done(ok); });
    return;
  }
  // Without a title the message itself is the bold primary text and no secondary text is set.
  const std::string& primary = title.empty() ? message : title;
  GtkWidget* dialog = gtk_message_dialog_new(
      d->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      MessageTypeOf(kind), GTK_BUTTONS_NONE, "%s", primary.c_str());
  if (!title.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  }
  // The cancel button exists only when a label is given, and is added before OK so it sits first.
  if (!cancel_label.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_OK);
  // OK is the default response, so activating the default accepts.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  OnDialogResponse(GTK_DIALOG(dialog),
                   [done = std::move(done)](int response) { done(response == GTK_RESPONSE_OK); });
  gtk_window_present(GTK_WINDOW(dialog));
}

// Each filter is handed to the chooser and the local reference dropped afterwards.
void AddFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Extensions arrive from ReadFilters without dots or globs, as suffix matching expects.
    for (const std::string& ext : f.extensions) gtk_file_filter_add_suffix(filter, ext.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
}

// Files with no local path (g_file_get_path returns null) give nullopt and are skipped by the
// caller.
std::optional<std::string> PathOf(GFile* file) {
  if (file == nullptr) return std::nullopt;
  char* path = g_file_get_path(file);
  if (path == nullptr) return std::nullopt;
  return TakeString(path);
}

// Shows a native file chooser; `done` gets the chosen paths, or nullopt when cancelled.
void ShowFileChooser(Desktop* d, GtkFileChooserAction action, const std::string& title,
                     bool multiple, const std::string& current_name,
                     const std::vector<FileFilter>& filters,
                     std::function<void(std::optional<std::vector<std::string>>)> done) {
  // What the user picks here (to open or to save) is what the opener may open later.
  done = [d, done = std::move(done)](std::optional<std::vector<std::string>> paths) {
    // Every path returned, by a real chooser or a prepared answer, is allowed for the opener
    // before `done` runs, including a save target that does not exist yet.
    if (paths) {
      for (const std::string& path : *paths) d->openable.Allow(path);
    }
    done(std::move(paths));
  };
  // The description records the request for dialogs.txt, for example "filters=Images:png,jpg,;".
  std::string description = std::string("chooser action=") +
                            (action == GTK_FILE_CHOOSER_ACTION_SAVE            ? "save"
                             : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "folder"
                                                                               : "open") +
                            " multiple=" + (multiple ? "1" : "0") + " title=" + title +
                            " name=" + current_name + " filters=";
  for (const FileFilter& f : filters) {
    description += f.name + ":";
    for (const std::string& ext : f.extensions) description += ext + ",";
    description += ";";
  }
  if (std::optional<std::string> answer = TakeTestAnswer(d, description)) {
    std::optional<std::vector<std::string>> paths;
    if (*answer != "cancel") {
      paths.emplace();
      // Splits the answer at newlines, skipping empty lines: "/a\n\n/b" gives "/a" and "/b"; `<=`
      // lets the last segment without a newline be read.
      for (size_t start = 0; start <= answer->size();) {
        size_t end = std::min(answer->find('\n', start), answer->size());
        if (end > start) paths->push_back(answer->substr(start, end - start));
        start = end + 1;
      }
    }
    RunOnMain([done = std::move(done), paths = std::move(paths)] { done(paths); });
    return;
  }
  // An empty title passes null so the chooser uses its own default title.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), d->window, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  if (multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  if (!current_name.empty()) gtk_file_chooser_set_current_name(chooser, current_name.c_str());
  AddFilters(chooser, filters);
  // Same ownership pattern as OnDialogResponse: the connection owns the callback and deletes it
  // through the destroy notify.
  auto* callback =
      new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        auto* f = static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(data);
        std::optional<std::vector<std::string>> chosen;
        // Only ACCEPT produces paths; cancelling or closing leaves nullopt.
        if (response == GTK_RESPONSE_ACCEPT) {
          chosen.emplace();
          GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
          for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
            // g_list_model_get_item returns a new reference, released after the path is read.
            auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
            if (std::optional<std::string> path = PathOf(file)) chosen->push_back(*path);
            g_object_unref(file);
          }
          g_object_unref(files);
          // An accepted choice with no local paths is reported as cancelled.
          if (chosen->empty()) chosen.reset();
        }
        if (*f) {
          auto once = std::move(*f);
          *f = nullptr;
          once(std::move(chosen));
        }
        // Drops the reference created by gtk_file_chooser_native_new once the response has been
        // handled.
        g_object_unref(dialog);
      }),
      callback,
      [](gpointer data, GClosure*) {
        delete static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(data);
      },
      G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// alert() and confirm(); other kinds keep WebKit's own.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  // Returning FALSE for other kinds leaves them to WebKit's own handling.
  auto* d = static_cast<Desktop*>(data);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  // The extra reference keeps the script dialog alive after TRUE is returned, until the
  // asynchronous answer closes and unreferences it.
  webkit_script_dialog_ref(dialog);
  bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // An alert gets only an OK button; a confirm gets OK and Cancel, and closing counts as cancel.
  ShowMessage(d, confirm ? MessageKind::kQuestion : MessageKind::kInfo, "",
              webkit_script_dialog_get_message(dialog), "OK", confirm ? "Cancel" : "",
              [dialog, confirm](bool ok) {
                // Only a confirm carries a result; closing the script dialog then lets the page's
                // call return.
                if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, ok);
                webkit_script_dialog_close(dialog);
                webkit_script_dialog_unref(dialog);
              });
  return TRUE;
}

// The shared "filters" argument of dialog.open and dialog.save: an array whose items hold a name
// string and an extensions array.
ArgSpec FiltersSpec() {
  return {"filters",
          ArgType::kArray,
          false,
          true,
          "[{name, extensions: [\"pdf\"]}]",
          {{"name", ArgType::kString}, {"extensions", ArgType::kArray}}};
}

}  // namespace

// Wraps the chooser for a single save target: nullopt on cancel, otherwise the first returned
// path.
void ShowSaveDialog(Desktop* d, const std::string& title, const std::string& suggested_name,
                    const std::vector<FileFilter>& filters,
                    std::function<void(std::optional<std::string>)> done) {
  ShowFileChooser(d, GTK_FILE_CHOOSER_ACTION_SAVE, title, false, suggested_name, filters,
                  [done = std::move(done)](std::optional<std::vector<std::string>> paths) {
                    if (!paths) return done(std::nullopt);
                    done(paths->front());
                  });
}

void ConnectScriptDialogs(Desktop* d) {
  // The Desktop is the handler's data, so OnScriptDialog can build its message box over the
  // window.
  g_signal_connect(d->view, "script-dialog", G_CALLBACK(OnScriptDialog), d);
}

// Registers the four dialog commands in order; the first registration that fails returns its error
// and the later commands stay unregistered.
Status RegisterDialogCommands(Desktop* d) {
  ORVANE_RETURN_IF_ERROR(RegisterOnMain(
      d,
      {"dialog.message",
       "Shows a message box; answers when it is closed.",
       {{"title", ArgType::kString, false, true},
        {"message", ArgType::kString},
        {"kind", ArgType::kString, false, true, "info, warning or error"}}},
      [](Desktop* d, const Json& args, Reply reply) {
        // Each handler refuses before building anything when RequireWindow fails, answering the
        // request with that status.
        if (Status w = RequireWindow(d); !w.ok()) return reply(w);
        // An absent kind means "info", but any other unknown value such as "question" is an
        // argument error rather than a silent fallback.
        std::string kind = StringArg(args, "kind", "info");
        MessageKind k = kind == "warning" ? MessageKind::kWarning
                        : kind == "error" ? MessageKind::kError
                                          : MessageKind::kInfo;
        if (kind != "info" && kind != "warning" && kind != "error") {
          return reply(InvalidArgument("dialog.message: kind must be info, warning or error"));
        }
        // The reply is null and comes only once the box is closed, whichever way.
        ShowMessage(d, k, StringArg(args, "title"), StringArg(args, "message"), "OK", "",
                    [reply](bool) { reply(Json(nullptr)); });
      }));
  ORVANE_RETURN_IF_ERROR(RegisterOnMain(
      d,
      {"dialog.confirm",
       "Asks a question with two buttons; true when the accepting one is chosen.",
       {{"title", ArgType::kString, false, true},
        {"message", ArgType::kString},
        {"okLabel", ArgType::kString, false, true},
        {"cancelLabel", ArgType::kString, false, true}}},
      [](Desktop* d, const Json& args, Reply reply) {
        if (Status w = RequireWindow(d); !w.ok()) return reply(w);
        // Labels default to "OK" and "Cancel"; the reply is true only for the accepting button.
        ShowMessage(d, MessageKind::kQuestion, StringArg(args, "title"), StringArg(args, "message"),
                    StringArg(args, "okLabel", "OK"), StringArg(args, "cancelLabel", "Cancel"),
                    [reply](bool ok) { reply(Json(ok)); });
      }));
  ORVANE_RETURN_IF_ERROR(RegisterOnMain(
      d,
      {"dialog.open",
       "Asks for files (or folders) to open: an array of paths, or null when cancelled.",
       {{"title", ArgType::kString, false, true},
        {"multiple", ArgType::kBool, false, true},
        {"directory", ArgType::kBool, false, true},
        FiltersSpec()}},
      [](Desktop* d, const Json& args, Reply reply) {
        if (Status w = RequireWindow(d); !w.ok()) return reply(w);
        // "directory" selects folders instead of files; an open chooser gets no suggested name.
        ShowFileChooser(d,
                        args["directory"].AsBool() ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                   : GTK_FILE_CHOOSER_ACTION_OPEN,
                        StringArg(args, "title"), args["multiple"].AsBool(), "",
                        ReadFilters(args["filters"]),
                        [reply](std::optional<std::vector<std::string>> paths) {
                          // Cancelling answers null; otherwise the paths come back as a JSON
                          // array.
                          if (!paths) return reply(Json(nullptr));
                          Json out = Json::Array();
                          for (const std::string& p : *paths) out.PushBack(p);
                          reply(out);
                        });
      }));
  return RegisterOnMain(d,
                        {"dialog.save",
                         "Asks where to save a file: the chosen path, or null when cancelled.",
                         {{"title", ArgType::kString, false, true},
                          {"suggestedName", ArgType::kString},
                          FiltersSpec()}},
                        [](Desktop* d, const Json& args, Reply reply) {
                          if (Status w = RequireWindow(d); !w.ok()) return reply(w);
                          // The suggested name is sanitised before it reaches the chooser, so
                          // "../../etc/passwd" is offered as "passwd".
                          ShowSaveDialog(d, StringArg(args, "title"),
                                         SanitizeSaveName(StringArg(args, "suggestedName")),
                                         ReadFilters(args["filters"]),
                                         [reply](std::optional<std::string> path) {
                                           reply(path ? Json(*path) : Json(nullptr));
                                         });
                        });
}

}  // namespace orvane::desktop
