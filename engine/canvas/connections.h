// Connections: the canvas's `edges` (EdgeRecord), each joining two items of the canvas. A
// connection has no geometry of its own: it is drawn between the two cards' sides and follows
// them, with an optional label and arrowheads (`data.arrow`: `end` when absent, `both`,
// `none`).
//
// Invariants kept by every operation here: no connection joins a card to itself, both ends are
// items of the canvas, and at most one connection joins two cards, in either direction.
// Removing a card removes its connections (RemoveItems, items.h).
//
// Connections also carry the dependency structure of excerpts: the cards hanging off an
// excerpt or sticky to the right are its children (the targets of its outgoing connections),
// and an excerpt with `dependenciesCollapsed` hides everything reachable from it.
//
// Operations take the canvas as a mutable Json (copy-on-write) and report whether they changed
// anything; the caller makes the undo step.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_CONNECTIONS_H_
#define ORVANE_ENGINE_CANVAS_CONNECTIONS_H_

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas/geometry.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/status.h"

namespace orvane {

// The side dots a connection may be dragged from or to (`sourceHandle`, `targetHandle`).
inline constexpr std::array<std::string_view, 4> kConnectionHandles = {"top", "right", "bottom",
                                                                       "left"};
// Arrowheads of a connection (`data.arrow`); absent means `end`.
inline constexpr std::array<std::string_view, 3> kConnectionArrows = {"end", "both", "none"};
// Where hung cards go: this far right of the card they hang off, this far apart.
inline constexpr double kDependencyGapX = 72;
inline constexpr double kDependencyGapY = 16;

struct ConnectRequest {
  std::string source;
  std::string target;
  std::optional<std::string> source_handle;  // null when absent
  std::optional<std::string> target_handle;
};

// Appends {id (new), source, target, sourceHandle, targetHandle} and returns it. None, and
// nothing changed, when source and target are the same, when either is not an item of the
// canvas, or when a connection already joins the two in either direction.
std::optional<Json> Connect(Json* canvas, const ConnectRequest& request, Random* random);

struct ConnectionUpdate {
  // Trimmed; empty removes the label.
  std::optional<std::string> label;
  // `end`, `both` or `none`: set in `data` when it differs from the current value (absent
  // counts as `end`); other members of `data` are kept.
  std::optional<std::string> arrow;
};
// Changes the connection `id`. Returns whether anything changed; kNotFound when there is no
// such connection. REQUIRES: update.arrow, when given, is one of kConnectionArrows.
Result<bool> UpdateConnection(Json* canvas, std::string_view id, const ConnectionUpdate& update);

// Removes the connections with these ids. Returns whether any was removed.
bool RemoveConnections(Json* canvas, std::span<const std::string> ids);

enum class Side { kTop, kRight, kBottom, kLeft };
std::string_view SideName(Side side);

// Where a connection between two boxes attaches: the middle of a side of each.
struct ConnectionEnds {
  Point source;
  Side source_side;
  Point target;
  Side target_side;
};
// With dx, dy the offset between the boxes' centres (target minus source): horizontal when
// (`sideways` and the boxes do not overlap horizontally) or |dx| / max(1, sum of widths) >=
// |dy| / max(1, sum of heights): source's right side to target's left side when dx >= 0, else
// left to right. Otherwise vertical: bottom to top when dy >= 0, else top to bottom. The
// boxes overlap horizontally unless one starts at or right of the other's right edge.
ConnectionEnds ConnectionSides(const Box& source, const Box& target, bool sideways);

// The cards hidden by folded dependencies: every card reachable through outgoing connections
// from an excerpt with `dependenciesCollapsed` (a folded excerpt reached again through a cycle
// is hidden too). Hidden cards are not drawn, and a request to delete one is ignored.
std::set<std::string, std::less<>> HiddenByDependencies(const Json& canvas);

// Whether the card `dragged` may hang off `target`: both on the canvas and different, the
// target an excerpt or sticky, the dragged card an excerpt, sticky or file card, and the
// target not reachable from the dragged card through outgoing connections (no cycle).
bool CanDependOn(const Json& canvas, std::string_view target, std::string_view dragged);

// Hangs the dragged cards off `target` (an excerpt or sticky with a box): those allowed by
// CanDependOn and not locked (locked cards stay where they are), in the given order, each
// losing its incoming connections from other excerpts, stickies and file cards, connected
// from the target and stacked right of it (x = target's right edge + 72) from the first free
// row (the target's top, below every child already right of the target's centre), 16 apart.
// A folded target excerpt is unfolded. Returns the ids attached (empty: nothing changed).
std::vector<std::string> HangCards(Json* canvas, std::string_view target,
                                   std::span<const std::string> dragged, Random* random);

struct DependencyToggle {
  bool collapsed = false;  // the excerpt's fold afterwards
  // The new first dependency card, when the excerpt had no connection yet.
  std::optional<std::string> created;
};
// With outgoing connections, flips the excerpt's `dependenciesCollapsed`. Without, makes its
// first dependency: clears the flag and adds a text card {text `text`, size md, surface card}
// right of the excerpt (x + its stored, else measured, else 260 width + 72; same y), connected
// from it. kNotFound for a missing card, kInvalidArgument for one that is not an excerpt.
Result<DependencyToggle> ToggleDependencies(Json* canvas, std::string_view excerpt_id,
                                            std::string_view text, Random* random);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_CONNECTIONS_H_
