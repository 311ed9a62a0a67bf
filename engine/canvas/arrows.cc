/*
 * Keeps canvas arrows attached to the cards they point at and sizes their boxes. An arrow stores
 * its endpoints relative to its node position, plus an optional bend; a binding pins an end to a
 * card as a fraction of that card's box. Most changes run in two passes: a plan is decided on the
 * read-only items, then written through the mutable list only when something differs. That lets
 * callers learn which arrow ids changed, and leaves the canvas unwritten when nothing did.
 * ArrowBox is the one place that turns endpoints and bend into stored geometry; MoveArrow,
 * AddArrow and RerouteArrows all go through it.
 */
#include "engine/canvas/arrows.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/canvas/geometry.h"
#include "engine/canvas/items.h"

namespace orvane {
namespace {

constexpr std::string_view kStartBinding = "startBinding";
constexpr std::string_view kEndBinding = "endBinding";

// Any missing or non-finite coordinate reads as 0, so a damaged arrow still yields a point.
double Finite(const Json& v) { return v.is_finite_number() ? v.AsDouble() : 0.0; }

Point PointFrom(const Json& v) { return Point{Finite(v["x"]), Finite(v["y"])}; }

Json PointJson(Point p) { return Json::Object({{"x", p.x}, {"y", p.y}}); }

// Whether `p` lies within `box` grown by the binding tolerance, edges included.
bool Holds(const Box& box, Point p) {
  return p.x >= box.x - kBindingTolerance && p.x <= box.x + box.width + kBindingTolerance &&
         p.y >= box.y - kBindingTolerance && p.y <= box.y + box.height + kBindingTolerance;
}

// Maps `p` to fractions of the box's size, each rounded to thousandths: (0,0) is the top-left
// corner and (1,1) the bottom-right. A point in the tolerance margin gives a fraction just outside
// 0..1.
ArrowBinding BindingOn(const Box& box, Point p) {
  return ArrowBinding{box.id, RoundBindingFraction((p.x - box.x) / box.width),
                      RoundBindingFraction((p.y - box.y) / box.height)};
}

// Inverse of BindingOn: a fraction of 0.5 on a box at x=100 with width 40 gives x=120.
Point PointOn(const Box& box, const Json& binding) {
  return Point{box.x + Finite(binding["x"]) * box.width, box.y + Finite(binding["y"]) * box.height};
}

// The cards ends may bind to, topmost last, computed once for many lookups (arrows are skipped
// and re-binding changes only arrows, so the list holds while arrows are re-bound).
class Binder {
 public:
  // Only non-arrow items that have bounds are kept, in canvas order, so later items sit later in
  // `boxes_`.
  explicit Binder(const Json& canvas) {
    for (const Json& item : canvas["items"].items()) {
      if (IsArrow(item)) continue;
      if (std::optional<Box> box = ItemBounds(item)) boxes_.push_back(std::move(*box));
    }
  }
  // Walks from the end so that, where cards overlap, the topmost one wins.
  std::optional<ArrowBinding> Find(Point p) const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
      if (Holds(*it, p)) return BindingOn(*it, p);
    }
    return std::nullopt;
  }

 private:
  std::vector<Box> boxes_;
};

// Compares doubles exactly. This is sound because both sides were rounded by RoundBindingFraction.
// When nothing was found, a stored binding only matches if it is absent or not an object.
bool SameBinding(const Json& stored, const std::optional<ArrowBinding>& binding) {
  if (!binding) return !stored.is_object();
  return stored.is_object() && stored["id"].is_string() && stored["id"].AsString() == binding->id &&
         stored["x"].is_number() && stored["x"].AsDouble() == binding->x &&
         stored["y"].is_number() && stored["y"].AsDouble() == binding->y;
}

// A binding to write (the value, or null to remove it) under `key`.
struct BindingChange {
  // Always kStartBinding or kEndBinding, which are static literals, so the view outlives the plan.
  std::string_view key;
  Json value;
};

// The binding changes re-binding `ends` of `arrow` would make; decided on the shared node.
std::vector<BindingChange> PlanRebind(const Json& arrow, ArrowEnds ends,
                                      const std::unordered_set<std::string_view>& skip,
                                      const Binder& binder) {
  std::vector<BindingChange> changes;
  // Locked arrows keep whatever bindings they have.
  if (!IsArrow(arrow) || IsLocked(arrow)) return changes;
  const ArrowPoints points = ArrowPointsOf(arrow);
  const Json& data = arrow["xynode"]["data"];
  auto plan = [&](std::string_view key, Point at) {
    const Json& current = data[key];
    // An end already bound to a card in `skip` is left as it is, even if its point now lies
    // elsewhere.
    if (current.is_object() && skip.count(current["id"].AsString()) > 0) return;
    std::optional<ArrowBinding> found = binder.Find(at);
    if (SameBinding(current, found)) return;
    // A null value means the end falls on no card, and its stored binding is erased.
    changes.push_back({key, found ? found->ToJson() : Json()});
  };
  if (ends.start) plan(kStartBinding, points.start);
  if (ends.end) plan(kEndBinding, points.end);
  return changes;
}

void ApplyBindingChanges(Json* arrow, const std::vector<BindingChange>& changes) {
  Json* data = arrow->MutableFind("xynode")->MutableFind("data");
  for (const BindingChange& c : changes) {
    if (c.value.is_null()) {
      data->Erase(c.key);
    } else {
      data->Set(c.key, c.value);
    }
  }
}

// The geometry MoveArrow would write, or none when it equals what is stored.
std::optional<ArrowGeometry> PlanMove(const Json& arrow, Point start, Point end, double bend) {
  // Compares the stored geometry exactly. A bend of 0 counts as equal only when no "bend" key is
  // stored, because writers omit it for straight arrows.
  if (!IsArrow(arrow)) return std::nullopt;
  const ArrowGeometry g = ArrowBox(start, end, bend);
  const Json& xynode = arrow["xynode"];
  const Json& data = xynode["data"];
  auto equals = [](const Json& v, double want) { return v.is_number() && v.AsDouble() == want; };
  auto same_point = [&](const Json& v, Point p) {
    return equals(v["x"], p.x) && equals(v["y"], p.y);
  };
  const Json& stored_bend = data["bend"];
  const bool same_bend = bend == 0 ? !data.Has("bend") : equals(stored_bend, bend);
  if (same_point(xynode["position"], g.position) && equals(xynode["width"], g.width) &&
      equals(xynode["height"], g.height) && same_point(data["start"], g.start) &&
      same_point(data["end"], g.end) && same_bend) {
    return std::nullopt;
  }
  return g;
}

void WriteMove(Json* arrow, const ArrowGeometry& g, double bend) {
  Json* xynode = arrow->MutableFind("xynode");
  SetIfDifferent(xynode, "position", PointJson(g.position));
  SetIfDifferent(xynode, "width", g.width);
  SetIfDifferent(xynode, "height", g.height);
  Json* data = xynode->MutableFind("data");
  // Creates the data object when it is missing or not an object, so the writes below have a
  // target.
  if (data == nullptr || !data->is_object()) {
    xynode->Set("data", Json::Object());
    data = xynode->MutableFind("data");
  }
  SetIfDifferent(data, "start", PointJson(g.start));
  SetIfDifferent(data, "end", PointJson(g.end));
  if (bend != 0) {
    SetIfDifferent(data, "bend", bend);
  } else {
    data->Erase("bend");
  }
}

std::unordered_set<std::string_view> SetOf(std::span<const std::string> ids) {
  return std::unordered_set<std::string_view>(ids.begin(), ids.end());
}

// The positions of the arrows among `items`, by looking at every item.

// The canvas's arrows, from the index when there is one.
std::vector<size_t> ArrowsOf(const Json& canvas, ArrowIndex* index) {
  // Without an index, a fresh one scans the whole item list on each call.
  if (index != nullptr) return index->Arrows(canvas);
  const std::span<const Json> items = canvas["items"].items();
  return ArrowIndex().Find(items, 0, items.size());
}

}  // namespace

ArrowIndex::ArrowIndex() : ItemKindIndex(&IsArrow) {}

double JsRound(double value) {
  // NaN and infinities pass through unchanged.
  if (!std::isfinite(value)) return value;
  const double floor = std::floor(value);
  // value - floor is exact for every double, so halves are told apart without rounding error.
  return value - floor >= 0.5 ? floor + 1 : floor;
}

// Offsets the midpoint along the unit normal (-dy, dx) by twice the bend, so the curve's midpoint
// lands `bend` units off the line. With equal ends, length becomes 1 to avoid dividing by zero,
// and the control is the midpoint itself.
Point CurveControl(Point start, Point end, double bend) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  double length = std::hypot(dx, dy);
  if (length == 0) length = 1;
  const Point mid{(start.x + end.x) / 2, (start.y + end.y) / 2};
  return Point{mid.x + (-dy / length) * 2 * bend, mid.y + (dx / length) * 2 * bend};
}

// The quadratic Bézier at t=0.5. For start (0,0), end (10,0) and bend 5, the control is (5,10) and
// the midpoint is (5,5).
Point CurveMidpoint(Point start, Point end, double bend) {
  const Point c = CurveControl(start, end, bend);
  return Point{(start.x + 2 * c.x + end.x) / 4, (start.y + 2 * c.y + end.y) / 4};
}

// Signed distance of `point` from the chord's midpoint along the normal, which is the inverse of
// CurveMidpoint. For (5,5) over (0,0)-(10,0) this gives (0·0 + 5·10)/10 = 5. Positive values lie
// to the left of start→end when y points up.
double BendFromPoint(Point start, Point end, Point point) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return 0;
  const Point mid{(start.x + end.x) / 2, (start.y + end.y) / 2};
  return ((point.x - mid.x) * -dy + (point.y - mid.y) * dx) / length;
}

double HandleBend(Point start, Point end, Point pointer) {
  const double bend = BendFromPoint(start, end, pointer);
  // Decided on the exact value: a handle 5.9 units off the line straightens the arrow, though
  // 5.9 would round to 6.
  if (std::abs(bend) < kMinHandleBend) return 0;
  return JsRound(bend);
}

// A default curve whose bend is a fifth of the chord length, for example 10 for a 50-unit arrow.
double CurvedBend(Point start, Point end) {
  return JsRound(0.2 * std::hypot(end.x - start.x, end.y - start.y));
}

// The box covers both ends and, for a curve, the extreme point of the quadratic on each axis,
// padded by kArrowBoxPadding on every side. The endpoints are then stored relative to the box's
// top-left corner.
ArrowGeometry ArrowBox(Point start, Point end, double bend) {
  double min_x = std::min(start.x, end.x);
  double max_x = std::max(start.x, end.x);
  double min_y = std::min(start.y, end.y);
  double max_y = std::max(start.y, end.y);
  if (bend != 0) {
    const Point c = CurveControl(start, end, bend);
    // The interior turning point of the quadratic p0 - p1 - p2 on one axis, when it has one.
    auto extreme = [](double p0, double p1, double p2, double* lo, double* hi) {
      // A zero denominator means the axis is linear, with no interior extreme.
      const double denominator = p0 - 2 * p1 + p2;
      if (denominator == 0) return;
      const double t = (p0 - p1) / denominator;
      // Extremes at t outside (0,1) fall beyond the curve, and the endpoints already cover t=0 and
      // t=1. For (0,0)-(10,0) with control y=10: denominator -20, t=0.5, v=5, so max_y becomes 5.
      if (!(t > 0 && t < 1)) return;
      const double v = (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2;
      *lo = std::min(*lo, v);
      *hi = std::max(*hi, v);
    };
    extreme(start.x, c.x, end.x, &min_x, &max_x);
    extreme(start.y, c.y, end.y, &min_y, &max_y);
  }
  ArrowGeometry g;
  g.position = Point{min_x - kArrowBoxPadding, min_y - kArrowBoxPadding};
  g.width = max_x + kArrowBoxPadding - g.position.x;
  g.height = max_y + kArrowBoxPadding - g.position.y;
  g.start = Point{start.x - g.position.x, start.y - g.position.y};
  g.end = Point{end.x - g.position.x, end.y - g.position.y};
  return g;
}

// Converts stored relative endpoints back to canvas coordinates by adding the node position. The
// bend reads as 0 when it is absent.
ArrowPoints ArrowPointsOf(const Json& arrow) {
  const Json& xynode = arrow["xynode"];
  const Point at = PointFrom(xynode["position"]);
  const Json& data = xynode["data"];
  const Point start = PointFrom(data["start"]);
  const Point end = PointFrom(data["end"]);
  return ArrowPoints{Point{at.x + start.x, at.y + start.y}, Point{at.x + end.x, at.y + end.y},
                     Finite(data["bend"])};
}

// A folder's envelope has the type "canvas", so the type alone tells an arrow; this runs for
// every item of a canvas on every move, so it looks at nothing else.
bool IsArrow(const Json& item) { return ItemType(item) == kTypeArrow; }

Json ArrowBinding::ToJson() const { return Json::Object({{"id", id}, {"x", x}, {"y", y}}); }

// Example: 0.12345 → 123.45 → 123 → 0.123. Keeping three decimals lets SameBinding compare stored
// and fresh values exactly.
double RoundBindingFraction(double value) { return JsRound(value * 1000) / 1000; }

// Same search as Binder::Find, without caching the boxes, for a single lookup.
std::optional<ArrowBinding> BindingAt(const Json& canvas, Point point) {
  const std::span<const Json> items = canvas["items"].items();
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (IsArrow(*it)) continue;
    std::optional<Box> box = ItemBounds(*it);
    if (box && Holds(*box, point)) return BindingOn(*box, point);
  }
  return std::nullopt;
}

// Finds the first item with the binding's id and does not check whether it is an arrow. It gives
// none when the binding is not an object, the id is absent, or the item has no bounds.
std::optional<Point> BoundPoint(const Json& canvas, const Json& binding) {
  if (!binding.is_object()) return std::nullopt;
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() != binding["id"].AsString()) continue;
    std::optional<Box> box = ItemBounds(item);
    if (!box) return std::nullopt;
    return PointOn(*box, binding);
  }
  return std::nullopt;
}

Json AddArrow(Json* canvas, Point start, Point end, const ArrowStyle& style,
              std::optional<std::string> id, Random* random) {
  const ArrowGeometry g = ArrowBox(start, end, style.bend);
  Json data = Json::Object({{"color", style.color},
                            {"stroke", style.stroke},
                            {"dash", style.dash},
                            {"heads", style.heads},
                            {"start", PointJson(g.start)},
                            {"end", PointJson(g.end)}});
  // A straight arrow stores no "bend" key, which PlanMove and WriteMove rely on.
  if (style.bend != 0) data.Set("bend", style.bend);
  AddOptions options;
  options.id = std::move(id);
  options.position = g.position;
  // `exact` with explicit size asks AddCard to keep the computed box rather than place the card
  // itself.
  options.exact = true;
  options.width = g.width;
  options.height = g.height;
  // An arrow is a card kind, so this cannot fail.
  Result<Json> made = AddCard(canvas, kTypeArrow, std::move(data), options, random);
  if (!made.ok()) return Json();
  const std::string made_id(made->Get("id").AsString());
  // Binds the new arrow's ends to whatever cards lie under them. The returned item is then read
  // after that re-binding, taken as the list's last entry.
  RebindArrow(canvas, made_id);
  const Json& items = (*canvas)["items"];
  return items[items.size() - 1];
}

// Returns false, without writing, when the geometry already matches.
bool MoveArrow(Json* arrow, Point start, Point end, double bend) {
  std::optional<ArrowGeometry> g = PlanMove(*arrow, start, end, bend);
  if (!g) return false;
  WriteMove(arrow, *g, bend);
  return true;
}

// Returns whether the arrow's bindings changed.
bool RebindArrow(Json* canvas, std::string_view id, ArrowEnds ends,
                 std::span<const std::string> skip) {
  const std::string ids[] = {std::string(id)};
  return !RebindArrows(canvas, ids, ends, skip).empty();
}

std::vector<std::string> RebindArrows(Json* canvas, std::span<const std::string> ids,
                                      ArrowEnds ends, std::span<const std::string> skip) {
  std::vector<std::string> changed;
  // With nothing named, it returns at once and builds no Binder.
  if (ids.empty()) return changed;
  const std::unordered_set<std::string_view> wanted = SetOf(ids);
  const std::unordered_set<std::string_view> skipped = SetOf(skip);
  const Json& items = (*canvas)["items"];
  // Created lazily, so the box scan is paid only when a named arrow exists. It reads the canvas
  // before any change is applied, which is valid because re-binding changes only arrows.
  std::optional<Binder> binder;  // made at the first arrow
  std::vector<std::pair<size_t, std::vector<BindingChange>>> plans;
  // Ids are unique on a canvas: the walk ends once every named item is found.
  size_t found = 0;
  for (size_t i = 0; i < items.size() && found < wanted.size(); ++i) {
    const Json& item = items[i];
    if (wanted.count(item["id"].AsString()) == 0) continue;
    ++found;
    if (!IsArrow(item)) continue;
    if (!binder) binder.emplace(*canvas);
    std::vector<BindingChange> changes = PlanRebind(item, ends, skipped, *binder);
    if (!changes.empty()) plans.emplace_back(i, std::move(changes));
  }
  if (plans.empty()) return changed;
  // The mutable list is requested only after some plan exists. The stored indices stay valid
  // because binding changes neither add nor remove items.
  Json* list = canvas->MutableFind("items");
  for (const auto& [i, changes] : plans) {
    Json& arrow = list->MutableAt(i);
    ApplyBindingChanges(&arrow, changes);
    // The result lists the ids of changed arrows in canvas order.
    changed.emplace_back(arrow["id"].AsString());
  }
  return changed;
}

std::vector<std::string> RerouteArrows(Json* canvas, std::span<const std::string> moved_ids,
                                       ArrowIndex* index) {
  std::vector<std::string> changed;
  if (moved_ids.empty()) return changed;
  const std::unordered_set<std::string_view> moved = SetOf(moved_ids);
  const Json& items = (*canvas)["items"];
  // Decided on the shared nodes. First the arrows bound to moved cards (finding the arrows is
  // most of the cost on a large canvas without an index).
  std::vector<size_t> arrows;
  std::unordered_set<std::string_view> bound_to;  // moved cards some arrow follows
  for (size_t i : ArrowsOf(*canvas, index)) {
    const Json& item = items[i];
    // An arrow that was itself moved, or that is locked, keeps its own geometry rather than
    // following a card.
    if (IsLocked(item) || moved.count(item["id"].AsString()) > 0) continue;
    const Json& data = item["xynode"]["data"];
    bool follows = false;
    for (std::string_view key : {kStartBinding, kEndBinding}) {
      const std::string_view card = data[key]["id"].AsString();
      if (moved.count(card) > 0) {
        bound_to.insert(card);
        follows = true;
      }
    }
    if (follows) arrows.push_back(i);
  }
  if (arrows.empty()) return changed;
  // Then the boxes of those cards (the first of a repeated id), the walk ending once all are
  // found.
  std::unordered_map<std::string_view, std::optional<Box>> boxes;
  // Only non-arrow items count as the cards; the walk ends as soon as every wanted id has been
  // given a box.
  for (size_t i = 0; i < items.size() && !bound_to.empty(); ++i) {
    const Json& item = items[i];
    auto it = bound_to.find(item["id"].AsString());
    if (it == bound_to.end() || IsArrow(item)) continue;
    boxes.emplace(*it, ItemBounds(item));
    bound_to.erase(it);
  }
  struct Move {
    size_t index;
    ArrowGeometry geometry;
    double bend;
  };
  std::vector<Move> moves;
  for (size_t i : arrows) {
    const Json& item = items[i];
    const Json& data = item["xynode"]["data"];
    ArrowPoints points = ArrowPointsOf(item);
    auto follow = [&](const Json& binding, Point* end) {
      if (!binding.is_object()) return;
      auto box = boxes.find(binding["id"].AsString());
      // An end bound to an unmoved card, or to a card without bounds, keeps its current point.
      if (box == boxes.end() || !box->second) return;  // not moved, or without a box
      *end = PointOn(*box->second, binding);
    };
    follow(data[kStartBinding], &points.start);
    follow(data[kEndBinding], &points.end);
    // The bend is kept, so a curve keeps its sag while its ends follow the cards.
    if (std::optional<ArrowGeometry> g = PlanMove(item, points.start, points.end, points.bend)) {
      moves.push_back({i, *g, points.bend});
    }
  }
  if (moves.empty()) return changed;
  Json* list = canvas->MutableFind("items");
  for (const Move& m : moves) {
    Json& arrow = list->MutableAt(m.index);
    WriteMove(&arrow, m.geometry, m.bend);
    changed.emplace_back(arrow["id"].AsString());
  }
  return changed;
}

// Binds only arrows that have neither binding, so ends already pinned, or deliberately left loose
// on one side, are not changed. Returns whether any arrow changed.
bool BindLooseArrows(Json* canvas, ArrowIndex* index) {
  const Json& items = (*canvas)["items"];
  std::optional<Binder> binder;  // made at the first loose arrow
  const std::unordered_set<std::string_view> skip;
  std::vector<std::pair<size_t, std::vector<BindingChange>>> plans;
  for (size_t i : ArrowsOf(*canvas, index)) {
    const Json& item = items[i];
    if (IsLocked(item)) continue;
    const Json& data = item["xynode"]["data"];
    if (data.Has(kStartBinding) || data.Has(kEndBinding)) continue;
    if (!binder) binder.emplace(*canvas);
    std::vector<BindingChange> changes = PlanRebind(item, ArrowEnds{}, skip, *binder);
    if (!changes.empty()) plans.emplace_back(i, std::move(changes));
  }
  if (plans.empty()) return false;
  Json* list = canvas->MutableFind("items");
  for (const auto& [i, changes] : plans) ApplyBindingChanges(&list->MutableAt(i), changes);
  return true;
}

// Includes locked arrows, and matches either end, so an arrow between two listed cards is named
// once.
std::vector<std::string> ArrowsTouching(const Json& canvas, std::span<const std::string> ids) {
  const std::unordered_set<std::string_view> wanted = SetOf(ids);
  std::vector<std::string> out;
  for (const Json& item : canvas["items"].items()) {
    if (!IsArrow(item)) continue;
    const Json& data = item["xynode"]["data"];
    if (wanted.count(data[kStartBinding]["id"].AsString()) > 0 ||
        wanted.count(data[kEndBinding]["id"].AsString()) > 0) {
      out.emplace_back(item["id"].AsString());
    }
  }
  return out;
}

// Yields one (from, to) pair per arrow bound at both ends to two different card ids. Duplicates
// stay when several arrows join the same cards.
std::vector<std::pair<std::string, std::string>> BoundPairs(const Json& canvas) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Json& item : canvas["items"].items()) {
    if (!IsArrow(item)) continue;
    const Json& data = item["xynode"]["data"];
    const Json& from = data[kStartBinding]["id"];
    const Json& to = data[kEndBinding]["id"];
    if (!from.is_string() || !to.is_string() || from.AsString() == to.AsString()) continue;
    out.emplace_back(from.AsString(), to.AsString());
  }
  return out;
}

}  // namespace orvane
