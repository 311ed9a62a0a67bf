/*
 * Computes the canvas boxes of stored items and chooses points for new cards. ItemBounds turns one
 * item's JSON into a Box by a fixed order of size sources, and ContentBoxes collects those boxes
 * for a whole list. The placement functions take that list: PlaceAfterContent goes right of the
 * rightmost box, CascadeFrom steps diagonally off crowded corners, and FindFreeSpot searches rings
 * around a point before falling back to PlaceAfterContent. GridPositions and TopLeftAround are
 * plain arithmetic over sizes.
 */
#include "engine/canvas/geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas/card_limits.h"

namespace orvane {
namespace {

constexpr Size kNoteCardSize{160, 226};
constexpr double kTextHeight = 56;
constexpr double kExcerptHeight = 96;
// CascadeFrom stops after this many diagonal steps and returns wherever it got to, crowded or not.
constexpr int kMaxCascadeSteps = 200;
// Ring r holds 8r candidates, so FindFreeSpot tests at most 8 * (1 + 2 + ... + 24) = 2400 points
// before giving up.
constexpr int kFreeSpotRings = 24;

// A positive finite number, or none.
std::optional<double> Dimension(const Json& value) {
  // Zero is refused so that an unmeasured 0 falls through to the next size source, and a
  // non-number or infinite value is refused the same way.
  if (!value.is_finite_number() || value.AsDouble() == 0) return std::nullopt;
  return value.AsDouble();
}

Point PositionOf(const Json& xynode) {
  const Json& position = xynode["position"];
  // A missing or non-finite coordinate reads as 0, so an item without a position still gets a box
  // at the origin.
  auto coordinate = [](const Json& v) { return v.is_finite_number() ? v.AsDouble() : 0.0; };
  return Point{coordinate(position["x"]), coordinate(position["y"])};
}

Box MakeBox(const Json& item, Point at, Size size) {
  return Box{std::string(item["id"].AsString()), at.x, at.y, size.width, size.height};
}

}  // namespace

std::optional<Box> ItemBounds(const Json& item) {
  const Json& xynode = item["xynode"];
  const Point at = PositionOf(xynode);
  if (IsCanvasRecord(item)) {
    if (IsStudyCanvas(item)) return std::nullopt;
    return MakeBox(item, at, kFolderCardSize);
  }
  const std::string_view type = ItemType(item);
  // Collapsed is checked before the note type, so a collapsed note card gets the collapsed size,
  // not 160 x 226.
  if (item["collapsed"].AsBool()) return MakeBox(item, at, kCollapsedCardSize);
  if (type == kTypeBlockNote) return MakeBox(item, at, kNoteCardSize);
  const Json& measured = xynode["measured"];
  std::optional<double> width = Dimension(xynode["width"]);
  if (!width) width = Dimension(measured["width"]);
  // Example: a text card with width 300 and no measured height gives a 300 x 56 box, whatever
  // height it stores.
  const bool height_follows_content = type == kTypeText || type == kTypeExcerpt;
  std::optional<double> height;
  if (!height_follows_content) height = Dimension(xynode["height"]);
  if (!height) height = Dimension(measured["height"]);
  if (!height && type == kTypeText) height = kTextHeight;
  if (!height && type == kTypeExcerpt) height = kExcerptHeight;
  if (!width || !height) return std::nullopt;
  return MakeBox(item, at, Size{*width, *height});
}

std::vector<Box> ContentBoxes(const Json& items) {
  std::vector<Box> boxes;
  for (const Json& item : items.items()) {
    if (IsStudyCanvas(item)) continue;
    std::optional<Box> box = ItemBounds(item);
    if (box && IsWithinBounds(box->x, box->y, box->width, box->height)) {
      boxes.push_back(std::move(*box));
    }
  }
  return boxes;
}

Point PlaceAfterContent(std::span<const Box> boxes, double gap) {
  if (boxes.empty()) return Point{0, 0};
  const Box* furthest = &boxes.front();
  for (const Box& box : boxes) {
    // Strict > keeps the earlier box on ties, so ContentBoxes' list order decides which of two
    // equally far boxes sets the y.
    if (box.x + box.width > furthest->x + furthest->width) furthest = &box;
  }
  return Point{furthest->x + furthest->width + gap, furthest->y};
}

Point CascadeFrom(Point p, std::span<const Box> boxes, double step) {
  for (int i = 0; i < kMaxCascadeSteps; ++i) {
    const bool crowded = std::any_of(boxes.begin(), boxes.end(), [&](const Box& box) {
      // Only top-left corners are compared, not extents; a corner exactly step/2 away (16 for the
      // default 32) counts as clear.
      return std::abs(box.x - p.x) < step / 2 && std::abs(box.y - p.y) < step / 2;
    });
    if (!crowded) return p;
    p.x += step;
    p.y += step;
  }
  return p;
}

Point FindFreeSpot(Point p, Size size, std::span<const Box> boxes, double gap) {
  // True when a box of `size` at q would come closer than `gap` to some box on both axes at once.
  auto taken = [&](Point q) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
      return q.x < b.x + b.width + gap && q.x + size.width + gap > b.x &&
             q.y < b.y + b.height + gap && q.y + size.height + gap > b.y;
    });
  };
  if (!taken(p)) return p;
  // Example: a 100 x 100 card with gap 48 steps 74 per ring, so ring 1 tests points 74 away on the
  // axes and about 104.7 on the diagonals.
  const double sx = (size.width + gap) / 2;
  const double sy = (size.height + gap) / 2;
  for (int r = 1; r <= kFreeSpotRings; ++r) {
    struct Candidate {
      Point at;
      double distance;
    };
    std::vector<Candidate> ring;
    for (int i = -r; i <= r; ++i) {
      for (int j = -r; j <= r; ++j) {
        if (std::max(std::abs(i), std::abs(j)) != r) continue;
        const Point q{p.x + i * sx, p.y + j * sy};
        ring.push_back({q, std::hypot(q.x - p.x, q.y - p.y)});
      }
    }
    // The stable sort keeps (i, j) loop order among equal distances, so ring 2's four points 148
    // away are tried left, top, bottom, right.
    std::stable_sort(ring.begin(), ring.end(), [](const Candidate& a, const Candidate& b) {
      return a.distance < b.distance;
    });
    for (const Candidate& c : ring) {
      if (!taken(c.at)) return c.at;
    }
  }
  // This fallback point is not tested for overlap.
  return PlaceAfterContent(boxes, gap);
}

std::vector<Point> GridPositions(size_t count, Size size, int columns, double gap, Point origin) {
  // Example: 5 cells of 100 x 50, 2 columns, gap 10 and origin (1, 2) put cell 4 at column 0, row
  // 2, which is (1, 122).
  const size_t cols = static_cast<size_t>(std::max(1, columns));
  std::vector<Point> out;
  out.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    out.push_back(Point{origin.x + static_cast<double>(k % cols) * (size.width + gap),
                        origin.y + static_cast<double>(k / cols) * (size.height + gap)});
  }
  return out;
}

Point TopLeftAround(Point centre, Size size) {
  return Point{centre.x - size.width / 2, centre.y - size.height / 2};
}

}  // namespace orvane
