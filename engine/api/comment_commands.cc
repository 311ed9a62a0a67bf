/*
 * Registers the comment-thread commands on a command table. Every handler is wrapped by
 * WithSession with the space controller, so it runs with a WorkspaceSession and answers through
 * one Reply. Changes to a canvas go through EditCanvas: the canvas id from the arguments plus a
 * callback that edits the canvas JSON and returns the answer, which is passed straight to `reply`.
 * The legacy-comment migration instead locates the canvas itself and changes the store's document
 * through TryUpdate. `comments.all` only reads the document and a snapshot of the notes index.
 * Text and author argument specs are shared by adding and replying.
 */
#include "engine/api/comment_commands.h"

#include <optional>
#include <string>

#include "engine/api/canvas_edit.h"
#include "engine/api/workspace_commands.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/card_text.h"
#include "engine/canvas/comments.h"

namespace orvane {
namespace {

// Shared by every command that names an existing thread.
const ArgSpec kThreadIdArg = IdArgSpec("threadId", true, "the thread");

// The check bounds only the length, to kMaxCardTextLength UTF-16 units. Blank text passes the
// check; the edit then yields no thread or comment, and the command answers null.
ArgSpec TextArg() {
  return ArgSpec{"text", ArgType::kString, true, false, "the comment (blank: nothing happens)"}
      .MaxLength(kMaxCardTextLength)
      .Label("The comment");
}

// An optional, nullable object whose members are each optional, nullable strings with their own
// length bound, so a missing or null author, or any missing member, passes the check.
ArgSpec AuthorArg() {
  return {"author",
          ArgType::kObject,
          false,
          true,
          "the signed-in user {id?, name?, avatarUrl?} (none: \"Me\")",
          {ArgSpec{"id", ArgType::kString, false, true}
               .MaxLength(kMaxIdLength)
               .Label("The author's id"),
           ArgSpec{"name", ArgType::kString, false, true}
               .MaxLength(kMaxNameLength)
               .Label("The author's name"),
           ArgSpec{"avatarUrl", ArgType::kString, false, true}
               .MaxLength(kMaxUrlLength)
               .Label("The author's picture")}};
}

// With no author given, the comment comes out written by {"name":"Me"}.
Json AuthorOf(const Json& args) {
  const Json& a = args["author"];
  return CommentAuthor(a["id"].AsString(), a["name"].AsString(), a["avatarUrl"].AsString());
}

}  // namespace

// Each Register goes through ORVANE_RETURN_IF_ERROR. The first failure, such as a name already
// taken, returns that status, and the commands after it stay unregistered.
Status RegisterCommentCommands(CommandTable* table, SpaceController* space) {
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addThread",
       "Pins a new comment thread at a point, anchored to a card of the canvas when one is "
       "given: the thread, or null (and no change) when the text is blank.",
       {kCanvasIdArg, PointArgSpec("at", "the pin's point {x, y}", "The pin's point"), TextArg(),
        AuthorArg(), IdArgSpec("anchorId", false, "the card the pin moves with")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // PointArg can still find no point after the check passes. `return reply(...)` answers
        // once and leaves the handler.
        const std::optional<Point> at = PointArg(args, "at");
        if (!at) return reply(Status(ErrorKind::kInvalidArgument, "The pin's point is missing."));
        // Set only when `anchorId` is a string, so an absent or null id pins the thread without an
        // anchor.
        std::optional<std::string_view> anchor;
        if (args["anchorId"].is_string()) anchor = args["anchorId"].AsString();
        // `anchor` and `at` are captured by reference; the callback uses them while EditCanvas
        // runs, before `reply`.
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // The comment's time comes from the space's clock, `space->NowMs()`.
          std::optional<Json> thread = AddThread(canvas, *at, args["text"].AsString(),
                                                 AuthorOf(args), anchor, space->NowMs(), nullptr);
          // Blank text gives no thread, answered as JSON null.
          return thread ? *thread : Json();
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.replyToThread",
       "Adds a reply to a thread and reopens it: the comment, or null (and no change) when the "
       "text is blank. An unknown thread answers kNotFound.",
       {kCanvasIdArg, kThreadIdArg, TextArg(), AuthorArg()}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Looked up first so that an unknown thread answers kNotFound, instead of ReplyToThread
          // receiving the null pointer MutableThread gives for it.
          if (FindThread(*canvas, args["threadId"].AsString()) == nullptr) {
            return Status(ErrorKind::kNotFound, "That comment thread no longer exists.");
          }
          std::optional<Json> comment =
              ReplyToThread(MutableThread(canvas, args["threadId"].AsString()),
                            args["text"].AsString(), AuthorOf(args), space->NowMs(), nullptr);
          // Blank text gives no comment, answered as null.
          return comment ? *comment : Json();
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setThreadResolved",
       "Resolves or reopens a thread: {changed}.",
       {kCanvasIdArg,
        kThreadIdArg,
        {"resolved", ArgType::kBool, true, false, "resolved (true) or open (false)"}}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          Json* thread = MutableThread(canvas, args["threadId"].AsString());
          // An unknown thread is not an error here: the answer is {changed: false}.
          if (thread == nullptr) return Json::Object({{"changed", false}});
          // Read before SetResolved, so `changed` reports a real change. Resolving an already
          // resolved thread gives true != true, so {changed: false}.
          const bool was = (*thread)["resolved"].AsBool();
          SetResolved(thread, args["resolved"].AsBool());
          return Json::Object({{"changed", was != args["resolved"].AsBool()}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.moveThread",
       "Drops a thread's pin at a point, anchoring it to the card under it (else the smallest "
       "section there, else none): {moved}.",
       {kCanvasIdArg, kThreadIdArg, PointArgSpec("at", "the drop point {x, y}", "The drop point")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // Same missing-point answer as `canvas.addThread`, worded for the drop point.
        const std::optional<Point> at = PointArg(args, "at");
        if (!at) return reply(Status(ErrorKind::kInvalidArgument, "The drop point is missing."));
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          return Json::Object({{"moved", MoveThread(canvas, args["threadId"].AsString(), *at)}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.deleteComment",
       "Deletes a comment; deleting a thread's opening comment deletes the thread: {removed}.",
       {kCanvasIdArg, kThreadIdArg, IdArgSpec("commentId", true, "the comment")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Both ids come from the arguments; the answer is DeleteComment's result under
          // `removed`.
          return Json::Object({{"removed", DeleteComment(canvas, args["threadId"].AsString(),
                                                         args["commentId"].AsString())}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.deleteThread",
       "Deletes a thread with all its comments: {removed}.",
       {kCanvasIdArg, kThreadIdArg}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          return Json::Object({{"removed", DeleteThread(canvas, args["threadId"].AsString())}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.migrateLegacyComments",
       "Turns comments older documents kept on a canvas's cards into threads, directly on the "
       "document (no undo step): {changed}. Run when the canvas's comments are first shown.",
       {kCanvasIdArg}},
      WithSession(space, [](WorkspaceSession& s, const Json& args, Reply reply) {
        // Finds the canvas's path in the current document before updating, and answers kNotFound
        // when it is absent.
        std::optional<FoundNode> found = FindCanvas(s.store().document()["root"], CanvasIdOf(args));
        if (!found) return reply(Status(ErrorKind::kNotFound, kCanvasGone));
        bool changed = false;
        // Changes the store's document directly through TryUpdate instead of EditCanvas; the
        // command's help states this makes no undo step.
        const Status st = s.store().TryUpdate([&](Json& document) -> Status {
          Json* root = document.MutableFind("root");
          // The path is resolved again inside the update against the document being changed. If it
          // no longer leads to a node, the update fails with kNotFound.
          Json* canvas = root != nullptr ? MutableNodeAtPath(root, found->path) : nullptr;
          if (canvas == nullptr) return Status(ErrorKind::kNotFound, kCanvasGone);
          // `changed` is written inside the update and read after it returns.
          changed = MigrateLegacyComments(canvas, nullptr);
          return Status::Ok();
        });
        // A failed update's status is the answer, and no {changed} is sent.
        if (!st.ok()) return reply(st);
        reply(Json::Object({{"changed", changed}}));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"comments.all",
       "Every comment thread of the space, newest activity first: [{thread, canvasId, path, "
       "position {x, y}, anchorId (null when the anchor card is gone or there is none), "
       "anchorName, lastAt}].",
       {}},
      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
        // Copies the root and takes a notes snapshot once, so every entry is built from the same
        // state.
        const Json root = s.store().document()["root"];
        const NotesSnapshot notes = s.notes().index().Snapshot();
        Json out = Json::Array();
        // Entries keep AllThreads' order, which the help gives as newest activity first.
        for (const ThreadEntry& e : AllThreads(root)) {
          Json path = Json::Array();
          for (const std::string& name : e.path) path.PushBack(name);
          Json anchor_id;
          Json anchor_name;
          // Without an anchor card, `anchorId` and `anchorName` stay JSON null.
          if (!e.anchor_card.is_null()) {
            anchor_id = e.anchor_card["id"];
            const Json* note = notes.Find(e.anchor_card["id"].AsString());
            // The name comes from the card and its note's plain text when the notes index holds
            // that card, else from the card with empty text.
            anchor_name =
                DisplayName(e.anchor_card, note != nullptr ? (*note)["plainText"].AsString() : "");
          }
          out.PushBack(
              Json::Object({{"thread", e.thread},
                            {"canvasId", e.canvas_id},
                            {"path", std::move(path)},
                            {"position", Json::Object({{"x", e.position.x}, {"y", e.position.y}})},
                            {"anchorId", anchor_id},
                            {"anchorName", anchor_name},
                            {"lastAt", e.last_at}}));
        }
        reply(out);
      })));
  return Status::Ok();
}

}  // namespace orvane
