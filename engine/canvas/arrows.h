// Free arrows: items of kind `arrow` with their own end points, straight or bent into a
// quadratic curve, whose ends may be bound to cards so that they follow those cards.
//
// Geometry. An arrow's payload (`xynode.data`) holds `start` and `end` relative to the item's
// `position`, and `bend`, the signed sag of the curve (absent means straight; never stored as
// 0). The item's `position`, `width` and `height` are the curve's bounding box padded by 20
// units on every side, so the canvas view can treat an arrow like any other box. The pure
// functions below are the one statement of that geometry; the interface draws with the same
// numbers (the shared table of cases is engine/canvas/testdata/arrows_and_connections.json).
//
// Binding. A bound end records the card and where on it the end sits, as fractions of the
// card's width and height rounded to 3 decimals ({id, x, y}); values outside 0..1 are the
// 16-unit margin around the card. A bound end's place is that point of the card's current
// box. Bindings naming a card that is gone are kept: that end stays where it is until the
// arrow is next re-bound, and undoing the removal finds the arrow still attached.
//
// Locked arrows are never re-routed or re-bound by anything here.
//
// Operations take the canvas as a mutable Json (copy-on-write: only the arrows that change get
// new nodes) and report whether they changed anything; the caller makes the undo step.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_ARROWS_H_
#define ORVANE_ENGINE_CANVAS_ARROWS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/canvas/kind_index.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/status.h"
#include "engine/storage/document.h"

namespace orvane {

// --- Geometry (pure) ---

// Padding around the curve's extremes in the item's box.
inline constexpr double kArrowBoxPadding = 20;
// How far outside a card's box an end still binds to it.
inline constexpr double kBindingTolerance = 16;
// A bend handle dropped closer than this to the straight line makes the arrow straight.
inline constexpr double kMinHandleBend = 6;

// Math.round: the nearest integer, halves towards positive infinity.
double JsRound(double value);

// The quadratic control point: M + n * 2 * bend, where M is the middle of start and end and n
// the unit normal (-d.y, d.x) / |d| of d = end - start (|d| taken as 1 when 0).
Point CurveControl(Point start, Point end, double bend);
// The curve's middle point, (start + 2 * control + end) / 4 = M + n * bend: where the bend
// handle sits.
Point CurveMidpoint(Point start, Point end, double bend);
// The bend that makes the curve's middle pass through `point` (its signed distance from the
// line through start and end); 0 when start and end coincide.
double BendFromPoint(Point start, Point end, Point point);
// The bend a bend handle dropped at `pointer` gives: BendFromPoint rounded (JsRound), or 0
// when its magnitude is below kMinHandleBend.
double HandleBend(Point start, Point end, Point pointer);
// The bend a straight arrow gets when it is made curved: round(0.2 * its length).
double CurvedBend(Point start, Point end);

// The item geometry of an arrow with absolute end points: the curve's extremes on each axis
// (the ends, plus the curve's interior turning point when bent), padded by kArrowBoxPadding;
// `start` and `end` relative to `position`.
struct ArrowGeometry {
  Point position;
  double width = 0;
  double height = 0;
  Point start;
  Point end;
};
ArrowGeometry ArrowBox(Point start, Point end, double bend);

// An arrow item's absolute end points (position + relative end) and its bend (0 when absent).
struct ArrowPoints {
  Point start;
  Point end;
  double bend = 0;
};
ArrowPoints ArrowPointsOf(const Json& arrow);

// Whether the item is an arrow (a card of kind `arrow`).
bool IsArrow(const Json& item);

// --- Binding ---

struct ArrowBinding {
  std::string id;
  double x = 0;  // fraction of the card's width, rounded to 3 decimals
  double y = 0;
  Json ToJson() const;
};
// A fraction rounded to 3 decimals: the value times 1000 rounded with JsRound, divided by
// 1000.
double RoundBindingFraction(double value);

// The card an end at `point` binds to: walking the items from the topmost (last) down,
// skipping arrows, the first whose ItemBounds grown by kBindingTolerance on every side holds
// the point (edges included); none when no card does.
std::optional<ArrowBinding> BindingAt(const Json& canvas, Point point);

// Where a binding puts an end on a card's current box: box position + (x * width,
// y * height). None when the card is not on the canvas or has no box.
std::optional<Point> BoundPoint(const Json& canvas, const Json& binding);

// The arrows of a canvas, remembered between edits (kind_index.h).
class ArrowIndex : public ItemKindIndex {
 public:
  ArrowIndex();
  // The positions in canvas["items"] of its arrows, in order. Valid until the next call.
  const std::vector<size_t>& Arrows(const Json& canvas) { return Positions(canvas); }
};

// Which ends an operation is about.
struct ArrowEnds {
  bool start = true;
  bool end = true;
};

// --- Operations ---

// The style of a new arrow. Values are stored as given; the caller checks them (the card rules
// of card_limits.h refuse what they do not allow).
struct ArrowStyle {
  std::string color{"#1e1e1e"};
  std::string stroke{"bold"};
  std::string dash{"solid"};
  std::string heads{"end"};
  double bend = 0;
};

// Appends (on top) an arrow from absolute `start` to `end` with ArrowBox geometry, placed
// exactly where its ends are (an arrow is drawn, not placed: it never cascades off other
// cards), `bend` only when non-zero, and binds both ends where they lie on cards. Returns the
// item as stored. REQUIRES: canvas->is_object().
Json AddArrow(Json* canvas, Point start, Point end, const ArrowStyle& style,
              std::optional<std::string> id, Random* random);

// Gives an arrow item new absolute end points and bend: recomputes position, size and the
// relative ends (ArrowBox), stores `bend` when non-zero and removes it otherwise. False (and
// nothing written) when position, size, both ends and bend all equal the stored ones, or when
// the item is not an arrow. Bindings are left as they are.
bool MoveArrow(Json* arrow, Point start, Point end, double bend);

// Re-evaluates the bindings of the listed ends of the arrow `id`: an end bound to a card in
// `skip` is left; every other end takes BindingAt its current point, or loses its binding when
// there is none. Returns whether any binding changed (equal id, x and y is no change). False
// for a locked arrow and for an id that is not an arrow of the canvas.
bool RebindArrow(Json* canvas, std::string_view id, ArrowEnds ends = {},
                 std::span<const std::string> skip = {});

// RebindArrow for every arrow among `ids` (other ids are passed over), with one look at the
// cards for all of them. Returns the ids of the arrows whose bindings changed.
std::vector<std::string> RebindArrows(Json* canvas, std::span<const std::string> ids,
                                      ArrowEnds ends = {}, std::span<const std::string> skip = {});

// After the cards `moved_ids` moved, resized, collapsed or went away: every unlocked arrow
// that is not itself among them and has an end bound to one of them gets that end (or both) at
// the binding's point on the card's current box (a card without a box, or gone, leaves the end
// where it is); the other end keeps its place and the bend is kept (MoveArrow). Returns the
// ids of the arrows changed.
// `index` (optional) finds the arrows without looking at every item.
std::vector<std::string> RerouteArrows(Json* canvas, std::span<const std::string> moved_ids,
                                       ArrowIndex* index = nullptr);

// Binds both ends of every unlocked arrow that has no binding at all, where they lie on cards
// (RebindArrow), so an arrow drawn before the cards under it existed becomes attached. Runs
// before cards are dragged or arranged. Returns whether anything changed. `index` as for
// RerouteArrows.
bool BindLooseArrows(Json* canvas, ArrowIndex* index = nullptr);

// The ids of the arrows bound at either end to one of `ids`, in canvas order.
std::vector<std::string> ArrowsTouching(const Json& canvas, std::span<const std::string> ids);

// [start card, end card] of every arrow bound at both ends to two different cards, in canvas
// order.
std::vector<std::pair<std::string, std::string>> BoundPairs(const Json& canvas);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_ARROWS_H_
