#include "engine/api/canvas_commands.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/workspace_commands.h"
#include "engine/canvas/card_style.h"
#include "engine/canvas/geometry.h"
#include "engine/canvas/items.h"
#include "engine/storage/document.h"

namespace orvane {

namespace {

constexpr char kCanvasGone[] = "That canvas no longer exists.";
// Between closing the old session and opening the restored one (a version restore).
constexpr char kReopening[] = "This space is being reopened. Try again in a moment.";

const ArgSpec kCanvasIdArg{"canvasId", ArgType::kString, false, true,
                           "the canvas (default: the root canvas)"};
const ArgSpec kAtArg{"at",
                     ArgType::kObject,
                     false,
                     true,
                     "drop point {x, y}: the card is centred on it",
                     {{"x", ArgType::kNumber}, {"y", ArgType::kNumber}}};
const ArgSpec kCenterArg{
    "center",
    ArgType::kObject,
    false,
    true,
    "centre of the visible canvas {x, y}: the card goes to a free spot near it",
    {{"x", ArgType::kNumber}, {"y", ArgType::kNumber}}};

std::string CanvasIdOf(const Json& args) {
  return args["canvasId"].is_string() ? std::string(args["canvasId"].AsString()) : "root";
}

Point PointOf(const Json& value) { return Point{value["x"].AsDouble(), value["y"].AsDouble()}; }

// Runs `edit` on the canvas `canvas_id` of the open document as one undo step. A failing edit
// changes nothing.
template <typename T>
Result<T> EditCanvas(SpaceController* space, const std::string& canvas_id,
                     const std::function<Result<T>(Json* canvas)>& edit) {
  WorkspaceSession* session = space->session();
  UndoHistory* history = space->history();
  if (history == nullptr) return Status(ErrorKind::kUnavailable, kReopening);
  std::optional<FoundNode> found = FindCanvas(session->store().document()["root"], canvas_id);
  if (!found) return Status(ErrorKind::kNotFound, kCanvasGone);
  std::optional<Result<T>> out;
  history->Run([&] {
    Status st = session->store().TryUpdate([&](Json& document) -> Status {
      Json* root = document.MutableFind("root");
      Json* canvas = root ? MutableNodeAtPath(root, found->path) : nullptr;
      if (canvas == nullptr) return Status(ErrorKind::kNotFound, kCanvasGone);
      out.emplace(edit(canvas));
      return out->status();
    });
    if (!st.ok()) out.emplace(std::move(st));
  });
  return std::move(*out);
}

// Where a new card of `size` goes, before cascading: centred on the drop point, else the free
// spot nearest the view's centre, else none (right of the content).
std::optional<Point> WantedPosition(const Json& args, const Json& canvas, Size size) {
  if (args["at"].is_object()) return TopLeftAround(PointOf(args["at"]), size);
  if (args["center"].is_object()) {
    const Point around = TopLeftAround(PointOf(args["center"]), size);
    return FindFreeSpot(around, size, ContentBoxes(canvas["items"]));
  }
  return std::nullopt;
}

// A command that adds one card: `make` builds it on the canvas at the options' position.
Handler AddCommand(
    SpaceController* space, std::string_view type,
    std::function<Result<Json>(Json* canvas, const Json& args, const AddOptions& options)> make) {
  return WithSession(space, [space, type, make](WorkspaceSession&, const Json& args, Reply reply) {
    const Size size = DefaultItemSize(type)->size;
    reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
      AddOptions options;
      options.position = WantedPosition(args, *canvas, size);
      return make(canvas, args, options);
    }));
  });
}

Json Changed(bool changed) { return Json::Object({{"changed", changed}}); }

}  // namespace

Status RegisterCanvasCommands(CommandTable* table, SpaceController* space) {
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addNote", "Adds a note card.", {kCanvasIdArg, kAtArg, kCenterArg}},
      AddCommand(space, kTypeBlockNote,
                 [](Json* canvas, const Json&, const AddOptions& options) -> Result<Json> {
                   return AddNoteCard(canvas, options, nullptr);
                 })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addSticky",
       "Adds a sticky note in a style (default classic) and colour (default: the style's).",
       {kCanvasIdArg,
        kAtArg,
        kCenterArg,
        {"style", ArgType::kString, false, true, "classic, ticket, notebook, pinned, grid, ..."},
        {"color", ArgType::kString, false, true, "yellow, pink, green, blue, purple, ..."}}},
      AddCommand(space, kTypeSticky,
                 [space](Json* canvas, const Json& args, const AddOptions& options) {
                   const StickyStyle& style = StickyStyleNamed(args["style"].AsString());
                   const std::string_view color = IsStickyColorName(args["color"].AsString())
                                                      ? args["color"].AsString()
                                                      : style.default_color;
                   Json data = Json::Object({{"text", ""},
                                             {"color", color},
                                             {"style", style.style},
                                             {"createdAt", space->NowMs()}});
                   return AddCard(canvas, kTypeSticky, std::move(data), options, nullptr);
                 })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addText", "Adds an empty text card.", {kCanvasIdArg, kAtArg, kCenterArg}},
      AddCommand(space, kTypeText, [](Json* canvas, const Json&, const AddOptions& options) {
        return AddCard(canvas, kTypeText, Json::Object({{"text", ""}, {"size", "md"}}), options,
                       nullptr);
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.moveItems",
       "Moves cards to new positions (a finished drag) and optionally restacks them.",
       {kCanvasIdArg,
        {"positions",
         ArgType::kArray,
         true,
         false,
         "[{id, x, y}]",
         {{"id", ArgType::kString}, {"x", ArgType::kNumber}, {"y", ArgType::kNumber}}},
        {"order", ArgType::kArray, false, true, "ids to put on top, in this order"}}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        std::map<std::string, Point, std::less<>> positions;
        for (const Json& p : args["positions"].items()) {
          positions[std::string(p["id"].AsString())] = PointOf(p);
        }
        std::optional<std::vector<std::string>> order;
        if (args["order"].is_array()) {
          order.emplace();
          for (const Json& id : args["order"].items()) {
            if (!id.is_string()) {
              return reply(
                  InvalidArgument("Invalid argument `order` of command `canvas.moveItems`: "
                                  "expected an array of strings"));
            }
            order->emplace_back(id.AsString());
          }
        }
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          return Changed(ApplyPositions(canvas, positions, order));
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.removeItems",
       "Removes cards and folders with their connections; locked ones stay.",
       {kCanvasIdArg, {"ids", ArgType::kArray, true, false, "the items' ids"}}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        std::vector<std::string> ids;
        for (const Json& id : args["ids"].items()) ids.emplace_back(id.AsString());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          Json removed = Json::Array();
          for (const Json& item : RemoveItems(canvas, ids)) removed.PushBack(item["id"]);
          return Json::Object({{"removed", std::move(removed)}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.renameItem",
       "Renames a card or folder (trimmed; a folder's name may not be blank).",
       {kCanvasIdArg,
        {"id", ArgType::kString, true, false, "the item's id"},
        {"name", ArgType::kString, true, false, "the new name"}}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string id(args["id"].AsString());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          Json* items = canvas->MutableFind("items");
          for (size_t i = 0; items != nullptr && i < items->size(); ++i) {
            if ((*items)[i]["id"].AsString() != id) continue;
            return Changed(RenameItem(&items->MutableAt(i), args["name"].AsString()));
          }
          return Status(ErrorKind::kNotFound, "That card no longer exists.");
        }));
      })));

  ORVANE_RETURN_IF_ERROR(
      table->Register({"history.undo", "Undoes the last step.", {}},
                      WithSession(space, [space](WorkspaceSession&, const Json&, Reply reply) {
                        if (!space->history())
                          return reply(Status(ErrorKind::kUnavailable, kReopening));
                        reply(Changed(space->history()->Undo()));
                      })));
  ORVANE_RETURN_IF_ERROR(
      table->Register({"history.redo", "Redoes the last undone step.", {}},
                      WithSession(space, [space](WorkspaceSession&, const Json&, Reply reply) {
                        if (!space->history())
                          return reply(Status(ErrorKind::kUnavailable, kReopening));
                        reply(Changed(space->history()->Redo()));
                      })));
  return table->Register({"history.state", "Whether there is something to undo and to redo.", {}},
                         WithSession(space, [space](WorkspaceSession&, const Json&, Reply reply) {
                           if (!space->history())
                             return reply(Status(ErrorKind::kUnavailable, kReopening));
                           reply(HistoryStateJson(space->history()->state()));
                         }));
}

}  // namespace orvane
