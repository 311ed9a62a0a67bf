// Where cards are and where new ones go: boxes of items and the placement rules.
//
// Canvas units are the flow coordinates of the canvas view (one unit is one screen pixel at
// zoom 1). Everything here is a pure function over values; any thread.
#ifndef ORVANE_ENGINE_CANVAS_GEOMETRY_H_
#define ORVANE_ENGINE_CANVAS_GEOMETRY_H_

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/storage/document.h"

namespace orvane {

struct Box {
  std::string id;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The box of a card or folder on its canvas, or none:
// - a folder: none for a study canvas, else its position with 240 x 200;
// - a collapsed card: its position with 268 x 64; a note card: 160 x 226;
// - otherwise width = xynode.width, else measured.width; height = xynode.height (ignored for
//   `text` and `excerpt`), else measured.height, else 56 for `text` and 96 for `excerpt`.
//   A missing or zero width or height gives none.
std::optional<Box> ItemBounds(const Json& item);

// ItemBounds of every item of the array `items` that is not a study canvas and has a box, in
// list order. Boxes outside the canvas's bounds (IsWithinBounds: only in spaces saved before
// those were enforced) are left out: new cards are placed among the content one can reach,
// never next to a card a billion units away.
std::vector<Box> ContentBoxes(const Json& items);

// Right of the content: (right edge + gap, y) of the box reaching furthest right (the first of
// equals); (0, 0) when there are no boxes.
Point PlaceAfterContent(std::span<const Box> boxes, double gap = 48);

// `p`, moved by (step, step) while some box's corner lies closer than step/2 on both axes (at
// most 200 moves).
Point CascadeFrom(Point p, std::span<const Box> boxes, double step = 32);

// `p` when a box of `size` fits there with `gap` around it; else the nearest free point on
// rings of half-box steps around `p` (24 rings); else PlaceAfterContent.
Point FindFreeSpot(Point p, Size size, std::span<const Box> boxes, double gap = 48);

// `count` positions on a grid of `columns` (at least 1) cells of `size` with `gap` between,
// from `origin`, row by row.
std::vector<Point> GridPositions(size_t count, Size size, int columns = 4, double gap = 48,
                                 Point origin = {0, 0});

// The top-left corner that centres a box of `size` on `centre`.
Point TopLeftAround(Point centre, Size size);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_GEOMETRY_H_
