/*
 * Registers four section commands on a CommandTable: one edit, canvas.wrapInSection, and three
 * queries that only read the open document. The edit builds a WrapRequest from its arguments and
 * hands the rest to EditCanvas on the SpaceController. Inside that callback it picks a position
 * from the canvas's current items, wraps, and refreshes fit sections before replying with the
 * stored section. The queries look up the canvas through ItemsOf on each call and answer lists of
 * ids or a single id. The Coordinate and Dimension helpers give the numeric arguments the same
 * bounds, derived from kMaxCoordinate.
 */
#include "engine/api/section_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/canvas_edit.h"
#include "engine/api/workspace_commands.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/geometry.h"
#include "engine/canvas/sections.h"
#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// A number argument for a point on the canvas, limited to [-kMaxCoordinate, kMaxCoordinate].
ArgSpec Coordinate(std::string name, std::string help, std::string label) {
  return ArgSpec{std::move(name), ArgType::kNumber, true, false, std::move(help)}
      .Range(-kMaxCoordinate, kMaxCoordinate)
      .Label(std::move(label));
}

// Twice the coordinate limit lets a band span the whole range: from -kMaxCoordinate to
// kMaxCoordinate is a width of 2 * kMaxCoordinate.
ArgSpec Dimension(std::string name, std::string help, std::string label) {
  return ArgSpec{std::move(name), ArgType::kNumber, true, false, std::move(help)}
      .Range(0, 2 * kMaxCoordinate)
      .Label(std::move(label));
}

// The items of the canvas `canvasId` of the open document, or kNotFound kCanvasGone.
Result<Json> ItemsOf(WorkspaceSession& session, const Json& args) {
  // The canvas is looked up in the live document on every call, so a query sees the edits of
  // earlier commands. When the canvas is missing, the test shows the message "That canvas no
  // longer exists.".
  std::optional<FoundNode> found = FindCanvas(session.store().document()["root"], CanvasIdOf(args));
  if (!found) return Status(ErrorKind::kNotFound, kCanvasGone);
  return found->node["items"];
}

}  // namespace

// Each registration goes through ORVANE_RETURN_IF_ERROR, so the first one that fails returns its
// status and the commands after it are not registered.
Status RegisterSectionCommands(CommandTable* table, SpaceController* space) {
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.wrapInSection",
       "Frames cards in a new section beneath them, or makes an empty section; fit sections "
       "are refreshed in the same step.",
       {kCanvasIdArg,
        ArgSpec{"ids", ArgType::kArray, false, true, "the cards to frame (none: an empty frame)"}
            .MaxItems(kMaxIdsPerCommand)
            .Strings()
            .MaxLength(kMaxIdLength)
            .Label("The list of ids"),
        PointArgSpec("at", "drop point {x, y}: an empty frame is centred on it", "The drop point"),
        PointArgSpec("center",
                     "centre of the visible canvas {x, y}: an empty frame goes to a free spot "
                     "near it",
                     "The view's centre"),
        ArgSpec{"name", ArgType::kString, false, true, "the section's title"}
            .MaxLength(kMaxNameLength)
            .Label("The name"),
        ArgSpec{"defaultName", ArgType::kString, false, true,
                "the interface's word for a section (default \"Section\")"}
            .MaxLength(kMaxNameLength)
            .Label("The default name")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        WrapRequest request;
        request.ids = StringsOf(args["ids"]);
        // The name is passed on as given; the test shows " Ideas " stored as "Ideas".
        request.name = std::string(args["name"].AsString());
        const std::string_view fallback = JsTrim(args["defaultName"].AsString());
        // A defaultName that is blank or only whitespace trims to empty and falls back to
        // "Section".
        request.default_name = fallback.empty() ? "Section" : std::string(fallback);
        // Choosing the position, wrapping and refreshing fit sections all edit the canvas inside
        // this one callback, so they form a single change.
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // A drop point wins over the view's centre. With neither, the request keeps no position,
          // and the test shows the frame at (0, 0). Example: at (1000, 1000) with the 720 x 480
          // default gives a top-left of (640, 760).
          if (std::optional<Point> at = PointArg(args, "at")) {
            request.position = TopLeftAround(*at, kSectionDefaultSize);
          } else if (std::optional<Point> center = PointArg(args, "center")) {
            // The free-spot search starts from the default-sized box centred on the view's centre
            // and avoids the boxes of the items already on this canvas, which is why it runs
            // inside the edit.
            request.position = FindFreeSpot(TopLeftAround(*center, kSectionDefaultSize),
                                            kSectionDefaultSize, ContentBoxes((*canvas)["items"]));
          }
          // The id is copied into a std::string before RefreshFitSections edits the canvas again.
          const std::string id(WrapInSection(canvas, request, nullptr)["id"].AsString());
          // Done in the same step, so a frame around an excerpt is already a fit section in the
          // reply (the test sees "fit" true and a box of 2960, -56, 340, 192).
          RefreshFitSections(canvas);
          // The reply is the item as stored after the refresh. It must sit first in the items,
          // beneath every other card; otherwise the command fails with an internal error.
          return (*canvas)["items"][0]["id"].AsString() == id
                     ? Result<Json>((*canvas)["items"][0])
                     : InternalError("The new section is not first on its canvas.");
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.sectionMembers",
       "The ids followed by the unlocked members of every section among them.",
       {kCanvasIdArg, IdsArgSpec("the selected items' ids")}},
      WithSession(space, [](WorkspaceSession& session, const Json& args, Reply reply) {
        Result<Json> items = ItemsOf(session, args);
        if (!items.ok()) return reply(items.status());
        const std::vector<std::string> ids = StringsOf(args["ids"]);
        // The test shows the shape: selecting an outer section answers [outer, inner, a], where
        // each member appears once and a locked sticky inside is left out.
        reply(Json::Object({{"ids", IdList(WithSectionMembers(*items, ids))}}));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.sectionAt",
       "The smallest section whose frame holds the point, or null.",
       {kCanvasIdArg, Coordinate("x", "the point's x", "The point's x"),
        Coordinate("y", "the point's y", "The point's y")}},
      WithSession(space, [](WorkspaceSession& session, const Json& args, Reply reply) {
        Result<Json> items = ItemsOf(session, args);
        if (!items.ok()) return reply(items.status());
        // Where sections nest, the smallest frame holding the point wins. Example: (250, 250) lies
        // in both a 1000-wide outer and a 400-wide inner section and answers inner. Where none
        // holds it, the test at (-1, 0) gets a null id.
        const Json section =
            SmallestSectionAt(*items, Point{args["x"].AsDouble(), args["y"].AsDouble()});
        reply(Json::Object({{"id", section["id"]}}));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.sectionsInside",
       "The sections lying wholly inside a rectangle (a selection band), in canvas order.",
       {kCanvasIdArg, Coordinate("x", "the left edge", "The left edge"),
        Coordinate("y", "the top edge", "The top edge"),
        Dimension("width", "the width", "The width"),
        Dimension("height", "the height", "The height")}},
      WithSession(space, [](WorkspaceSession& session, const Json& args, Reply reply) {
        Result<Json> items = ItemsOf(session, args);
        if (!items.ok()) return reply(items.status());
        // The band has an empty id. Example: a band of 50, 50, 500, 500 holds a section spanning
        // 100 to 500 but not one spanning 0 to 1000.
        const Box band{"", args["x"].AsDouble(), args["y"].AsDouble(), args["width"].AsDouble(),
                       args["height"].AsDouble()};
        reply(Json::Object({{"ids", IdList(SectionsInside(*items, band))}}));
      })));
  return Status::Ok();
}

}  // namespace orvane
