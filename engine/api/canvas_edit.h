// Pieces shared by the commands that change a canvas (canvas_commands.cc, asset_commands.cc):
// the `canvasId`, `at` and `center` arguments and the one-undo-step edit of a canvas.
//
// Thread-safety: the engine loop only.
#ifndef ORVANE_ENGINE_API_CANVAS_EDIT_H_
#define ORVANE_ENGINE_API_CANVAS_EDIT_H_

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/connections.h"
#include "engine/canvas/geometry.h"
#include "engine/canvas/sections.h"
#include "engine/canvas/undo_history.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/document.h"
#include "engine/storage/workspace_session.h"

namespace orvane {

inline constexpr char kCanvasGone[] = "That canvas no longer exists.";
// Between closing the old session and opening the restored one (a version restore).
inline constexpr char kReopening[] = "This space is being reopened. Try again in a moment.";

inline const ArgSpec kCanvasIdArg =
    ArgSpec{"canvasId", ArgType::kString, false, true, "the canvas (default: the root canvas)"}
        .MaxLength(kMaxIdLength)
        .Label("The canvas id");

// An optional {x, y} argument in canvas units, each within kMaxCoordinate. `label` names the
// point in messages ("The drop point").
inline ArgSpec PointArgSpec(std::string name, std::string help, const std::string& label) {
  return {
      std::move(name),
      ArgType::kObject,
      false,
      true,
      std::move(help),
      {ArgSpec{"x", ArgType::kNumber}.Range(-kMaxCoordinate, kMaxCoordinate).Label(label + "'s x"),
       ArgSpec{"y", ArgType::kNumber}
           .Range(-kMaxCoordinate, kMaxCoordinate)
           .Label(label + "'s y")}};
}

// The `ids` argument: at most kMaxIdsPerCommand strings of at most kMaxIdLength.
inline ArgSpec IdsArgSpec(std::string help) {
  return ArgSpec{"ids", ArgType::kArray, true, false, std::move(help)}
      .MaxItems(kMaxIdsPerCommand)
      .Strings()
      .MaxLength(kMaxIdLength)
      .Label("The list of ids");
}

// A string argument naming one item, canvas or note: at most kMaxIdLength.
inline ArgSpec IdArgSpec(std::string name, bool required, std::string help) {
  return ArgSpec{std::move(name), ArgType::kString, required, !required, std::move(help)}
      .MaxLength(kMaxIdLength)
      .Label("The id");
}

// The `canvasId` argument, "root" when absent.
inline std::string CanvasIdOf(const Json& args) {
  return args["canvasId"].is_string() ? std::string(args["canvasId"].AsString()) : "root";
}

// The strings of a JSON array (a checked `ids` argument).
inline std::vector<std::string> StringsOf(const Json& list) {
  std::vector<std::string> out;
  for (const Json& v : list.items()) out.emplace_back(v.AsString());
  return out;
}

// Ids as a JSON array, for answers.
inline Json IdList(const std::vector<std::string>& ids) {
  Json list = Json::Array();
  for (const std::string& id : ids) list.PushBack(id);
  return list;
}

inline Point PointOf(const Json& value) {
  return Point{value["x"].AsDouble(), value["y"].AsDouble()};
}

// The point argument `key`, or none when absent. REQUIRES: checked by PointArgSpec.
inline std::optional<Point> PointArg(const Json& args, std::string_view key) {
  if (!args[key].is_object()) return std::nullopt;
  return PointOf(args[key]);
}

// Fit sections of the canvas resized around their contents (UpdateFitSections), the cards a
// folded excerpt hides left out. `index` (optional) tells without reading every card whether
// the canvas has a section at all. Returns whether anything changed.
inline bool RefreshFitSections(Json* canvas, SectionIndex* index = nullptr) {
  bool any = false;
  if (index != nullptr) {
    any = !index->Sections(*canvas).empty();
  } else {
    for (const Json& item : (*canvas)["items"].items()) {
      if (IsSection(item)) {
        any = true;
        break;
      }
    }
  }
  if (!any) return false;
  // Only connections hide cards (a folded excerpt's dependencies).
  if ((*canvas)["edges"].size() == 0) return UpdateFitSections(canvas);
  return UpdateFitSections(canvas, HiddenByDependencies(*canvas));
}

// Runs `edit` on the canvas `canvas_id` of the open document as one undo step (none when it
// changes nothing). When the edit changed the canvas, its fit sections follow in the same
// step (RefreshFitSections), so undo takes back both. A failing edit changes nothing and its
// status is the answer; so does an edit that would write a card outside the bounds of
// card_limits.h (CheckCanvasWrite), with the check's message. A canvas that does not exist
// answers kNotFound kCanvasGone, a space being reopened kUnavailable kReopening.
// REQUIRES: a space is open (space->session() is not null).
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
      const Json before = *canvas;
      out.emplace(edit(canvas));
      if (out->ok() && !canvas->SameAs(before)) RefreshFitSections(canvas, space->sections());
      if (out->ok()) {
        // Every card the edit made or changed stays within the canvas's bounds.
        Status fits = CheckCanvasWrite(before, *canvas);
        if (!fits.ok()) out.emplace(std::move(fits));
      }
      return out->status();
    });
    if (!st.ok()) out.emplace(std::move(st));
  });
  return std::move(*out);
}

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_CANVAS_EDIT_H_
