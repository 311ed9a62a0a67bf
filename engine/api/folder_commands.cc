/*
 * Registers the folder commands on a command table, each wrapped by WithSession. The three moves
 * and putInFolder change the document only through EditCanvas, which refreshes the edited canvas's
 * fit sections and records the change; the code here refreshes only the nested canvases that the
 * edit does not cover. putInFolder edits the canvas the cards are on, while moveIntoFolder and
 * moveOut both use MoveBetween, which edits the whole tree from the root so that source and target
 * may sit at any depth. The two queries read the session's current document directly and change
 * nothing.
 */
#include "engine/api/folder_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/canvas_edit.h"
#include "engine/api/workspace_commands.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/folders.h"
#include "engine/canvas/sections.h"
#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// Given when the move target is missing, and by folderPreview when the id is unknown or names the
// root.
constexpr char kFolderGone[] = "That folder no longer exists.";
constexpr char kNotInFolder[] = "Only cards inside a folder can be moved out of it.";

// Refreshes the fit sections of the canvas `id` below `root` (the root's own are refreshed by
// EditCanvas).
void RefreshCanvas(Json* root, std::string_view id) {
  // The search starts at `root`, so an empty path means `id` is `root` itself; that node is
  // skipped because its own refresh belongs to the edit.
  std::optional<FoundNode> found = FindCanvas(*root, id);
  if (!found || found->path.empty()) return;
  if (Json* canvas = MutableNodeAtPath(root, found->path)) RefreshFitSections(canvas);
}

// Moves `ids` of the canvas `source` (with their sections' members) into the canvas `target`
// as one undo step on the whole tree. Answers {"moved": [...]}.
Result<Json> MoveBetween(SpaceController* space, const std::string& source,
                         const std::vector<std::string>& ids, const std::string& target) {
  // The edit is opened on the root canvas, so a move from a nested folder to an ancestor, or the
  // reverse, is one edit of a single tree.
  return EditCanvas<Json>(space, std::string(kRootCanvasId), [&](Json* root) -> Result<Json> {
    std::optional<FoundNode> from = FindCanvas(*root, source);
    // The source is checked first, so when both canvases are gone the answer is kCanvasGone.
    if (!from) return Status(ErrorKind::kNotFound, kCanvasGone);
    if (!FindCanvas(*root, target)) return Status(ErrorKind::kNotFound, kFolderGone);
    // The ids are widened with the members of any selected section before the move, so a section's
    // members travel with it.
    const std::vector<std::string> with_members = WithSectionMembers(from->node["items"], ids);
    const std::vector<std::string> moved = MoveIntoFolder(root, source, with_members, target);
    // An empty list means nothing changed, so neither canvas needs its fit sections refreshed.
    if (!moved.empty()) {
      RefreshCanvas(root, source);
      RefreshCanvas(root, target);
    }
    return Json::Object({{"moved", IdList(moved)}});
  });
}

// Builds an optional string argument capped at kMaxNameLength and labelled `label`.
ArgSpec NameArg(std::string name, std::string help, std::string label) {
  return ArgSpec{std::move(name), ArgType::kString, false, true, std::move(help)}
      .MaxLength(kMaxNameLength)
      .Label(std::move(label));
}

}  // namespace

Status RegisterFolderCommands(CommandTable* table, SpaceController* space) {
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.putInFolder",
       "Puts cards (with their sections' members) into a new folder made where they were; "
       "they keep their layout inside it.",
       {kCanvasIdArg, IdsArgSpec("the selected items' ids"),
        NameArg("name", "the folder's name", "The name"),
        NameArg("defaultName", "the interface's word for a new folder (default \"Untitled\")",
                "The default name")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        NewFolderRequest request;
        request.ids = StringsOf(args["ids"]);
        request.name = std::string(args["name"].AsString());
        // A blank or all-space defaultName falls back to "Untitled"; for example, "  " trims to
        // empty and gives "Untitled".
        const std::string_view fallback = JsTrim(args["defaultName"].AsString());
        request.default_name = fallback.empty() ? "Untitled" : std::string(fallback);
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // The section members are read from the canvas inside the edit, so they match the state
          // the edit changes.
          request.ids = WithSectionMembers((*canvas)["items"], request.ids);
          // No folder comes back when nothing can move, for example when only locked cards are
          // selected; the answer is then a null folder and an empty `moved`.
          std::optional<Json> folder = PutInNewFolder(canvas, request, nullptr);
          if (!folder) return Json::Object({{"folder", Json()}, {"moved", Json::Array()}});
          std::vector<std::string> moved;
          // `moved` is read from the new folder's items, so it lists everything that arrived
          // there, including study canvases.
          for (const Json& item : (*folder)["items"].items()) {
            moved.emplace_back(item["id"].AsString());
          }
          // The folder is new: its own fit sections are refreshed here, the canvas's by the edit.
          RefreshCanvas(canvas, (*folder)["id"].AsString());
          return Json::Object(
              {{"folder", Json::Object({{"id", (*folder)["id"]}, {"name", (*folder)["name"]}})},
               {"moved", IdList(moved)}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.moveIntoFolder",
       "Moves cards (with their sections' members) into another canvas of the space: a folder "
       "dropped on, or an ancestor.",
       {kCanvasIdArg, IdsArgSpec("the dragged items' ids"),
        IdArgSpec("targetId", true, "the canvas to move into")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // targetId may name any canvas of the space, whether a folder or an ancestor; MoveBetween
        // finds it anywhere in the tree.
        reply(MoveBetween(space, CanvasIdOf(args), StringsOf(args["ids"]),
                          std::string(args["targetId"].AsString())));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.moveOut",
       "Moves cards (with their sections' members) from a folder to the canvas holding it.",
       {IdArgSpec("canvasId", true, "the folder the cards are in"),
        IdsArgSpec("the selected items' ids")}},
      WithSession(space, [space](WorkspaceSession& session, const Json& args, Reply reply) {
        // Unlike the other commands, canvasId is required here, because the source must be a
        // folder and the root has no default parent.
        const std::string source(args["canvasId"].AsString());
        // The parent is looked up in the current document before the edit, because moveOut has no
        // target argument of its own.
        std::optional<FoundNode> found = FindCanvas(session.store().document()["root"], source);
        if (!found) return reply(Status(ErrorKind::kNotFound, kCanvasGone));
        // A null parent means `source` is the root, which cannot be moved out of.
        if (found->parent.is_null()) return reply(InvalidArgument(kNotInFolder));
        const std::string parent(found->parent["id"].AsString());
        Result<Json> done = MoveBetween(space, source, StringsOf(args["ids"]), parent);
        // parentId is added only to a successful answer, so the interface learns where the cards
        // went.
        if (done.ok()) done->Set("parentId", parent);
        reply(std::move(done));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.folderPreview",
       "What a folder card shows: its item count, the sheets peeking out of it and the peek "
       "fanned out above it.",
       {IdArgSpec("id", true, "the folder's id")}},
      WithSession(space, [](WorkspaceSession& session, const Json& args, Reply reply) {
        std::optional<FoundNode> found =
            FindCanvas(session.store().document()["root"], args["id"].AsString());
        // An empty path means the id is the root canvas, which has no folder card, so it is
        // answered like a missing folder.
        if (!found || found->path.empty()) {
          return reply(Status(ErrorKind::kNotFound, kFolderGone));
        }
        const Json& items = found->node["items"];
        const std::vector<Json> sheets = FolderSheets(items);
        // SheetPlaces returns one placement per sheet, so index i of `places` belongs to
        // `sheets[i]`.
        const std::vector<SheetPlace> places = SheetPlaces(sheets.size());
        Json sheet_list = Json::Array();
        for (size_t i = 0; i < sheets.size(); ++i) {
          sheet_list.PushBack(Json::Object({{"id", sheets[i]["id"]},
                                            {"above", places[i].above},
                                            {"left", places[i].left},
                                            {"degrees", places[i].degrees}}));
        }
        const PeekLayout peek = FolderPeekLayout(items);
        Json cards = Json::Array();
        for (const PeekCard& c : peek.cards) {
          cards.PushBack(Json::Object({{"id", c.id},
                                       {"x", c.x},
                                       {"y", c.y},
                                       {"width", c.width},
                                       {"height", c.height},
                                       {"tilt", c.tilt}}));
        }
        const Box& b = peek.bounds;
        reply(Json::Object(
            {{"count", static_cast<int64_t>(FolderItemCount(found->node))},
             {"sheets", std::move(sheet_list)},
             {"peek", Json::Object({{"cards", std::move(cards)},
                                    {"bounds", Json::Object({{"x", b.x},
                                                             {"y", b.y},
                                                             {"width", b.width},
                                                             {"height", b.height}})}})}}));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.foldersToConfirm",
       "How many of the folders among `ids` would be deleted with something in them, and the "
       "first one's name.",
       {kCanvasIdArg, IdsArgSpec("the items to delete")}},
      WithSession(space, [](WorkspaceSession& session, const Json& args, Reply reply) {
        std::optional<FoundNode> found =
            FindCanvas(session.store().document()["root"], CanvasIdOf(args));
        if (!found) return reply(Status(ErrorKind::kNotFound, kCanvasGone));
        // Only folders among `ids` that would be deleted with something in them are returned; an
        // empty folder needs no confirmation.
        const std::vector<Json> folders = FoldersToConfirm(found->node, StringsOf(args["ids"]));
        // The name is null when no folder needs confirming, and otherwise it is the first folder's
        // name.
        reply(Json::Object({{"count", static_cast<int64_t>(folders.size())},
                            {"name", folders.empty() ? Json() : folders[0]["name"]}}));
      })));
  return Status::Ok();
}

}  // namespace orvane
