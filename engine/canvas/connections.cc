/*
 * Maintains a canvas's connections and the dependency tree they carry. It adds, relabels and
 * removes edges, picks which box sides a connection attaches to, and hangs or folds cards off
 * excerpts. Item lookups go through IndexItems and edge walks through Graph; both hold string
 * views into the canvas Json, so each is built on an unchanged canvas and dropped before any edit.
 * HangCards decides everything on the untouched canvas first, then removes old incoming
 * connections, connects, repositions and unfolds, in that order. ToggleDependencies either flips
 * the fold or, when the excerpt has no outgoing connection, creates a text card and joins it
 * through Connect.
 */
#include "engine/canvas/connections.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/canvas/items.h"
#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// Width assumed for an excerpt with neither a stored nor a measured width when placing its first
// dependency card.
constexpr double kDefaultDependencyWidth = 260;
// Height assumed for a hung card without bounds; it is used only to advance the stacking row in
// HangCards.
constexpr double kDefaultHungHeight = 96;

// Folder records are reported as kTypeCanvas whatever their xynode type says, so the kind checks
// below never take a folder for an excerpt, sticky or file.
std::string_view KindOf(const Json& item) {
  return IsCanvasRecord(item) ? kTypeCanvas : ItemType(item);
}

// The canvas's items by id (the first of a repeated id).
std::unordered_map<std::string_view, const Json*> IndexItems(const Json& canvas) {
  std::unordered_map<std::string_view, const Json*> index;
  // emplace keeps an existing entry, so with a repeated id the earliest item wins, the same one
  // IndexOf finds. The keys view strings inside the canvas and are valid only while it is
  // unchanged.
  for (const Json& item : canvas["items"].items()) index.emplace(item["id"].AsString(), &item);
  return index;
}

// Outgoing connections by source, in edge order.
class Graph {
 public:
  // Edges whose source or target is unknown are still recorded. A source with several edges keeps
  // them in the canvas's edge order.
  explicit Graph(const Json& canvas) {
    for (const Json& edge : canvas["edges"].items()) {
      out_[edge["source"].AsString()].push_back(edge["target"].AsString());
    }
  }
  // Returns an empty span for an id with no outgoing edges. The span views the stored vector and
  // lasts as long as the Graph.
  std::span<const std::string_view> Children(std::string_view id) const {
    auto it = out_.find(id);
    if (it == out_.end()) return {};
    return it->second;
  }
  // Whether `to` is reached from `from` through outgoing connections (`from` itself counts).
  bool Reaches(std::string_view from, std::string_view to) const {
    // Depth-first search in which `seen` stops revisits, so cycles terminate. Example: with edges
    // a->b and b->a, Reaches(a, c) visits a and b once each and returns false.
    std::unordered_set<std::string_view> seen{from};
    std::vector<std::string_view> stack{from};
    while (!stack.empty()) {
      const std::string_view at = stack.back();
      stack.pop_back();
      if (at == to) return true;
      for (std::string_view next : Children(at)) {
        if (seen.insert(next).second) stack.push_back(next);
      }
    }
    return false;
  }

 private:
  // Views into the canvas's edge strings, so a Graph must not outlive the canvas value it was
  // built from or be used after that canvas is edited.
  std::unordered_map<std::string_view, std::vector<std::string_view>> out_;
};

// Applies CanDependOn's rules against a prebuilt index and graph, so HangCards can check many
// dragged cards without rebuilding them. Adding target -> dragged closes a cycle exactly when
// target is already reachable from dragged, hence the final Reaches check. For example, with an
// edge q -> t, hanging q off t is refused.
bool CanDependOnIndexed(const std::unordered_map<std::string_view, const Json*>& index,
                        const Graph& graph, std::string_view target, std::string_view dragged) {
  if (target == dragged) return false;
  auto t = index.find(target);
  auto d = index.find(dragged);
  if (t == index.end() || d == index.end()) return false;
  const std::string_view t_kind = KindOf(*t->second);
  const std::string_view d_kind = KindOf(*d->second);
  if (t_kind != kTypeExcerpt && t_kind != kTypeSticky) return false;
  if (d_kind != kTypeExcerpt && d_kind != kTypeSticky && d_kind != kTypeFile) return false;
  return !graph.Reaches(dragged, target);
}

// Returns the edges array for editing. A missing or non-array value is first replaced by an empty
// array, so callers can always append.
Json* MutableEdges(Json* canvas) {
  Json* edges = canvas->MutableFind("edges");
  if (edges == nullptr || !edges->is_array()) {
    canvas->Set("edges", Json::Array());
    edges = canvas->MutableFind("edges");
  }
  return edges;
}

// Sets or clears an excerpt's fold on the item at `index` of the canvas's items.
void SetFold(Json* canvas, size_t index, bool collapsed) {
  // The item at `index` must have xynode.data, because the path is followed without checks.
  // Clearing erases the key rather than storing false, so an unfolded excerpt looks the same as
  // one never folded.
  Json* data =
      canvas->MutableFind("items")->MutableAt(index).MutableFind("xynode")->MutableFind("data");
  if (collapsed) {
    data->Set("dependenciesCollapsed", true);
  } else {
    data->Erase("dependenciesCollapsed");
  }
}

// Returns the position of the first item with this id, scanning in item order, or nullopt when no
// item has it.
std::optional<size_t> IndexOf(const Json& canvas, std::string_view id) {
  const Json& items = canvas["items"];
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]["id"].AsString() == id) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Json> Connect(Json* canvas, const ConnectRequest& request, Random* random) {
  // Both ends must be items of the canvas. Folders count too, since only ids are compared here.
  if (request.source == request.target) return std::nullopt;
  bool has_source = false;
  bool has_target = false;
  for (const Json& item : (*canvas)["items"].items()) {
    const std::string_view id = item["id"].AsString();
    has_source = has_source || id == request.source;
    has_target = has_target || id == request.target;
  }
  if (!has_source || !has_target) return std::nullopt;
  // Either direction counts as a duplicate: with a -> b present, a request for b -> a is refused
  // as well.
  for (const Json& edge : (*canvas)["edges"].items()) {
    const std::string_view s = edge["source"].AsString();
    const std::string_view t = edge["target"].AsString();
    if ((s == request.source && t == request.target) ||
        (s == request.target && t == request.source)) {
      return std::nullopt;
    }
  }
  // An absent handle is stored as an explicit null, so both handle keys are present on every new
  // edge.
  auto handle = [](const std::optional<std::string>& h) { return h ? Json(*h) : Json(); };
  // Without a caller-supplied generator the id comes from SecureRandom; tests pass a seeded one so
  // the ids repeat.
  Json edge = Json::Object({{"id", NewUuid(random ? random : SecureRandom::Get())},
                            {"source", request.source},
                            {"target", request.target},
                            {"sourceHandle", handle(request.source_handle)},
                            {"targetHandle", handle(request.target_handle)}});
  // The edge is appended only after every check has passed, so a refused request leaves the canvas
  // untouched.
  MutableEdges(canvas)->PushBack(edge);
  return edge;
}

Result<bool> UpdateConnection(Json* canvas, std::string_view id, const ConnectionUpdate& update) {
  const Json& edges = (*canvas)["edges"];
  // Only the first edge with this id is considered.
  for (size_t i = 0; i < edges.size(); ++i) {
    const Json& edge = edges[i];
    if (edge["id"].AsString() != id) continue;
    // Decided on the shared node: an update that changes nothing keeps it.
    std::optional<std::string_view> label;  // "" removes it
    if (update.label) {
      const std::string_view trimmed = JsTrim(*update.label);
      const Json& now = edge["label"];
      // An empty trimmed label is a change only when a label exists. A non-empty one is a change
      // only when it differs from a stored string. Example: with "depends on" stored, a request
      // padded with spaces and a newline trims to the same text, so nothing is set.
      if (trimmed.empty() ? edge.Has("label") : !(now.is_string() && now.AsString() == trimmed)) {
        label = trimmed;
      }
    }
    const Json& now_arrow = edge["data"]["arrow"];
    // A missing or non-string arrow counts as `end`, so asking for `end` on an edge without data
    // changes nothing.
    const std::string_view current = now_arrow.is_string() ? now_arrow.AsString() : "end";
    const bool set_arrow = update.arrow && *update.arrow != current;
    // Returning here, before any Mutable call, leaves the canvas's shared nodes as they were when
    // nothing would change.
    if (!label && !set_arrow) return false;
    Json& out = MutableEdges(canvas)->MutableAt(i);
    if (label) {
      if (label->empty()) {
        out.Erase("label");
      } else {
        out.Set("label", *label);
      }
    }
    if (set_arrow) {
      // Copies the existing data object so its other members survive. A data value that is not an
      // object is replaced by a fresh object.
      Json data = out["data"].is_object() ? out["data"] : Json::Object();
      data.Set("arrow", *update.arrow);
      out.Set("data", std::move(data));
    }
    return true;
  }
  // Reached when no edge has this id.
  return Status(ErrorKind::kNotFound, "That connection no longer exists.");
}

bool RemoveConnections(Json* canvas, std::span<const std::string> ids) {
  const std::unordered_set<std::string_view> doomed(ids.begin(), ids.end());
  // Copied so the edge values read below stay valid after canvas->Set replaces the array.
  const Json edges = (*canvas)["edges"];
  std::vector<Json> kept;
  for (const Json& edge : edges.items()) {
    if (doomed.count(edge["id"].AsString()) == 0) kept.push_back(edge);
  }
  // Equal sizes mean no id matched, and the canvas is left unedited. Ids in `ids` that match
  // nothing are simply ignored.
  if (kept.size() == edges.size()) return false;
  canvas->Set("edges", Json::Array(std::move(kept)));
  return true;
}

std::string_view SideName(Side side) {
  switch (side) {
    case Side::kTop:
      return "top";
    case Side::kRight:
      return "right";
    case Side::kBottom:
      return "bottom";
    case Side::kLeft:
      return "left";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

ConnectionEnds ConnectionSides(const Box& a, const Box& b, bool sideways) {
  // Centre offsets, taken as target minus source.
  const double dx = (b.x + b.width / 2) - (a.x + a.width / 2);
  const double dy = (b.y + b.height / 2) - (a.y + a.height / 2);
  // Touching boxes, where one starts exactly at the other's right edge, count as not overlapping.
  const bool overlap_x = !(b.x >= a.x + a.width || a.x >= b.x + b.width);
  // Each offset is scaled by the summed sizes, with a floor of 1 so zero-sized boxes never divide
  // by zero. Example: a at (0,0) 200x200 and b at (400,0) 260x100 give dx = 430 and dy = -50.
  // Since 430/460 >= 50/300, the connection is horizontal, running from a's right (200,100) to b's
  // left (400,50).
  const bool horizontal =
      (sideways && !overlap_x) || std::abs(dx) / std::max(1.0, a.width + b.width) >=
                                      std::abs(dy) / std::max(1.0, a.height + b.height);
  auto middle = [](const Box& box, Side side) {
    switch (side) {
      case Side::kTop:
        return Point{box.x + box.width / 2, box.y};
      case Side::kRight:
        return Point{box.x + box.width, box.y + box.height / 2};
      case Side::kBottom:
        return Point{box.x + box.width / 2, box.y + box.height};
      case Side::kLeft:
        return Point{box.x, box.y + box.height / 2};
    }
    return Point{};
  };
  // A dx or dy of exactly 0 picks the right or bottom side of the source.
  Side from;
  Side to;
  if (horizontal) {
    from = dx >= 0 ? Side::kRight : Side::kLeft;
    to = dx >= 0 ? Side::kLeft : Side::kRight;
  } else {
    from = dy >= 0 ? Side::kBottom : Side::kTop;
    to = dy >= 0 ? Side::kTop : Side::kBottom;
  }
  return ConnectionEnds{middle(a, from), from, middle(b, to), to};
}

std::set<std::string, std::less<>> HiddenByDependencies(const Json& canvas) {
  std::set<std::string, std::less<>> hidden;
  std::vector<std::string_view> stack;
  for (const Json& item : canvas["items"].items()) {
    // Only excerpts start a fold; a folder or another card type carrying the flag hides nothing.
    if (!IsCanvasRecord(item) && ItemType(item) == kTypeExcerpt &&
        item["xynode"]["data"]["dependenciesCollapsed"].AsBool()) {
      stack.push_back(item["id"].AsString());
    }
  }
  // With no folded excerpt, the graph is never built.
  if (stack.empty()) return hidden;
  const Graph graph(canvas);
  // The folded excerpts themselves are not added. One becomes hidden only when it is reached from
  // a folded excerpt, including from itself through a cycle. `hidden` doubles as the visited set.
  while (!stack.empty()) {
    const std::string_view at = stack.back();
    stack.pop_back();
    for (std::string_view next : graph.Children(at)) {
      if (hidden.emplace(next).second) stack.push_back(next);
    }
  }
  return hidden;
}

// Builds a fresh index and graph for a single check.
bool CanDependOn(const Json& canvas, std::string_view target, std::string_view dragged) {
  return CanDependOnIndexed(IndexItems(canvas), Graph(canvas), target, dragged);
}

std::vector<std::string> HangCards(Json* canvas, std::string_view target,
                                   std::span<const std::string> dragged, Random* random) {
  // `positions` maps each attached id to its new top-left corner, applied only after the
  // connection edits.
  std::vector<std::string> attached;
  std::map<std::string, Point, std::less<>> positions;
  std::optional<Box> t_box;
  size_t t_index = 0;
  {
    // Decided on the canvas as it is, before any change.
    const auto index = IndexItems(*canvas);
    auto t = index.find(target);
    if (t == index.end()) return attached;
    const std::string_view t_kind = KindOf(*t->second);
    t_box = ItemBounds(*t->second);
    // A target without bounds cannot be stacked against, so it is refused like a target of the
    // wrong kind.
    if ((t_kind != kTypeExcerpt && t_kind != kTypeSticky) || !t_box) return attached;
    // The target was just found in `index`, and IndexOf returns the same first match, so the
    // optional holds a value. Its position is kept for the unfold step after the edits.
    t_index = *IndexOf(*canvas, target);
    const Graph graph(*canvas);
    std::unordered_set<std::string_view> taken;
    for (const std::string& id : dragged) {
      // A repeated id in `dragged` is considered once, at its first position.
      if (!taken.insert(id).second) continue;
      auto d = index.find(id);
      // Unknown and locked cards are skipped before the dependency rules are checked.
      if (d == index.end() || IsLocked(*d->second)) continue;
      if (CanDependOnIndexed(index, graph, target, id)) attached.push_back(id);
    }
    if (attached.empty()) return attached;
    const std::unordered_set<std::string_view> attaching(attached.begin(), attached.end());
    // The first free row: below every child already hanging right of the target's centre.
    double y = t_box->y;
    const double centre = t_box->x + t_box->width / 2;
    for (std::string_view child : graph.Children(target)) {
      // Cards being attached are left out, so re-hanging an existing child does not push the row
      // below that same child.
      if (attaching.count(child) > 0) continue;
      auto c = index.find(child);
      if (c == index.end()) continue;
      std::optional<Box> box = ItemBounds(*c->second);
      // Only children whose left edge lies right of the target's centre count. Example: a target
      // at x 0 with width 260 has its centre at 130; child k at x 332, y 0, height 200 moves the
      // row to 200 + 16 = 216.
      if (box && box->x > centre) y = std::max(y, box->y + box->height + kDependencyGapY);
    }
    // Every attached card shares this x: the target's right edge plus the gap.
    const double x = t_box->x + t_box->width + kDependencyGapX;
    for (const std::string& id : attached) {
      positions[id] = Point{x, y};
      std::optional<Box> box = ItemBounds(*index.at(id));
      // Each card advances the row by its own height plus the gap. For example, a 120-high card at
      // y 216 puts the next card at 352.
      y += (box ? box->height : kDefaultHungHeight) + kDependencyGapY;
    }
  }
  // Each attached card leaves the excerpts, stickies and files it hung off before.
  {
    // The canvas is still unchanged here, so the rebuilt index sees the same items as the first
    // block.
    const std::unordered_set<std::string_view> attaching(attached.begin(), attached.end());
    const auto index = IndexItems(*canvas);
    std::vector<std::string> dropped;
    for (const Json& edge : (*canvas)["edges"].items()) {
      const std::string_view source = edge["source"].AsString();
      // Connections from the target itself are kept. A card that already hangs off it keeps that
      // edge, and Connect below adds no duplicate.
      if (source == target || attaching.count(edge["target"].AsString()) == 0) continue;
      auto s = index.find(source);
      if (s == index.end()) continue;
      const std::string_view kind = KindOf(*s->second);
      // Incoming connections from other kinds, such as notes, are kept.
      if (kind == kTypeExcerpt || kind == kTypeSticky || kind == kTypeFile) {
        dropped.emplace_back(edge["id"].AsString());
      }
    }
    // The ids were copied into `dropped` as strings because RemoveConnections replaces the edges
    // array.
    RemoveConnections(canvas, dropped);
  }
  for (const std::string& id : attached) {
    // Connect's result is ignored: when a target -> card edge already exists it returns nullopt,
    // and exactly one connection remains.
    Connect(canvas, ConnectRequest{std::string(target), id, std::nullopt, std::nullopt}, random);
  }
  ApplyPositions(canvas, positions);
  const Json& t_item = (*canvas)["items"][t_index];
  // Only an excerpt stores a fold, and the key is erased only when present, so an unfolded target
  // stays untouched.
  if (ItemType(t_item) == kTypeExcerpt && t_item["xynode"]["data"].Has("dependenciesCollapsed")) {
    SetFold(canvas, t_index, false);
  }
  return attached;
}

Result<DependencyToggle> ToggleDependencies(Json* canvas, std::string_view excerpt_id,
                                            std::string_view text, Random* random) {
  // Found by position so that SetFold can address the item.
  const std::optional<size_t> at = IndexOf(*canvas, excerpt_id);
  if (!at) return Status(ErrorKind::kNotFound, "That card no longer exists.");
  // A copy, so the reads below stay valid after SetFold edits the canvas.
  const Json excerpt = (*canvas)["items"][*at];
  if (IsCanvasRecord(excerpt) || ItemType(excerpt) != kTypeExcerpt) {
    return Status(ErrorKind::kInvalidArgument, "Only excerpts have dependencies.");
  }
  // A missing flag reads as unfolded.
  const bool folded = excerpt["xynode"]["data"]["dependenciesCollapsed"].AsBool();
  bool has_children = false;
  for (const Json& edge : (*canvas)["edges"].items()) {
    if (edge["source"].AsString() == excerpt_id) {
      has_children = true;
      break;
    }
  }
  DependencyToggle out;
  // Any outgoing edge counts as having children, even one to an unknown item.
  if (has_children) {
    SetFold(canvas, *at, !folded);
    out.collapsed = !folded;
    return out;
  }
  // A folded excerpt without children is unfolded before its first card is added, so this path
  // always reports collapsed as false.
  if (excerpt["xynode"]["data"].Has("dependenciesCollapsed")) SetFold(canvas, *at, false);
  const Json& xynode = excerpt["xynode"];
  // The width is taken from the stored value, then the measured one, then 260, skipping non-finite
  // numbers. Example: position (10, 20) with measured width 300 requests (10 + 300 + 72, 20) =
  // (382, 20).
  double width = kDefaultDependencyWidth;
  if (xynode["width"].is_finite_number()) {
    width = xynode["width"].AsDouble();
  } else if (xynode["measured"]["width"].is_finite_number()) {
    width = xynode["measured"]["width"].AsDouble();
  }
  const Json& position = xynode["position"];
  // A missing or non-finite coordinate reads as 0.
  auto coordinate = [](const Json& v) { return v.is_finite_number() ? v.AsDouble() : 0.0; };
  AddOptions options;
  options.position =
      Point{coordinate(position["x"]) + width + kDependencyGapX, coordinate(position["y"])};
  // An AddCard error is returned as is, before any connection is made.
  ORVANE_ASSIGN_OR_RETURN(
      Json card, AddCard(canvas, kTypeText,
                         Json::Object({{"text", text}, {"size", "md"}, {"surface", "card"}}),
                         options, random));
  const std::string id(card["id"].AsString());
  // The excerpt is the source and the new card the target, so the card counts as its child.
  Connect(canvas, ConnectRequest{std::string(excerpt_id), id, std::nullopt, std::nullopt}, random);
  out.created = id;
  return out;
}

}  // namespace orvane
