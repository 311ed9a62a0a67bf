/*
 * Decides which canvas items belong to which section frame purely from their boxes, and moves,
 * fits and stacks those frames along with their members. Inside, BoxInside and Contains hold the
 * containment rule. Entry caches each item's fields on first read, so EntryContains can reject
 * most items by their position before their bounds are ever read. Query functions build Entry
 * lists over an items array the caller keeps alive. Mutating functions read a copy of the items
 * and write frames back with SetFrame or ApplyPositions. Offsets must be taken with MemberOffsets
 * before anything moves and then applied with FollowSections; KeepingSections likewise runs before
 * KeepInSections.
 */
#include "engine/canvas/sections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/canvas/items.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// Edges are inclusive: a point at x = outer.x + outer.width still counts as inside.
bool Inside(const Box& outer, Point p) {
  return p.x >= outer.x && p.x <= outer.x + outer.width && p.y >= outer.y &&
         p.y <= outer.y + outer.height;
}

// Inclusive on every side, so a box equal to `outer` lies inside it.
bool BoxInside(const Box& outer, const Box& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The rule of SectionContains on boxes already read; `inner_is_section` tells which test.
bool Contains(const Box& section, const Box& item, bool inner_is_section) {
  // A nested section must fit whole; any other item needs only its centre, e.g. a 100x60 box at
  // (0,0) is tested at (50,30).
  if (inner_is_section) return BoxInside(section, item);
  return Inside(section, Point{item.x + item.width / 2, item.y + item.height / 2});
}

// Positive-area intersection.
bool Overlap(const Box& a, const Box& b) {
  // Strict comparisons, so boxes that only share an edge do not overlap: a at x 0 with width 10
  // and b at x 10 give 10 < 10, which is false.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Point PositionOf(const Json& item) {
  // Reads only the stored top-left corner, not the full bounds, so width and height are never
  // parsed here.
  const Json& p = item["xynode"]["position"];
  return Point{p["x"].AsDouble(), p["y"].AsDouble()};
}

// One item of a canvas as the membership rules see it. Everything but the id is read on first
// use: most items of a large canvas are told apart from a frame by their position alone
// (EntryContains), and reading fields is what membership costs.
class Entry {
 public:
  // Holds a pointer, so the items array must outlive the entry; `index` is the item's position in
  // that array.
  Entry(const Json* item, size_t index) : item_(item), index_(index) {}

  const Json& item() const { return *item_; }  // in a list the caller keeps alive
  size_t index() const { return index_; }
  // The id is not cached; the view points into the item itself.
  std::string_view id() const { return (*item_)["id"].AsString(); }
  bool section() const {
    if (!section_) section_ = IsSection(*item_);
    return *section_;
  }
  bool locked() const {
    if (!locked_) locked_ = IsLocked(*item_);
    return *locked_;
  }
  const std::optional<Box>& box() const {
    if (!box_) box_ = ItemBounds(*item_);
    return *box_;
  }
  // Const because the caches are mutable; it overwrites the cached bounds so that later membership
  // tests see a frame that has just been rewritten.
  void set_box(const Box& b) const { box_ = std::optional<Box>(b); }

 private:
  const Json* item_;
  size_t index_;
  // An empty optional means "not read yet", as in the two fields below.
  mutable std::optional<bool> section_;
  mutable std::optional<bool> locked_;
  // The outer optional records whether bounds were read; the inner one is empty when the item has
  // no bounds.
  mutable std::optional<std::optional<Box>> box_;
};

// The entries point into `items`, and pointers to entries stay valid only while the returned
// vector is left unchanged.
std::vector<Entry> Entries(const Json& items) {
  std::vector<Entry> out;
  out.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) out.emplace_back(&items[i], i);
  return out;
}

bool EntryContains(const Entry& section, const Entry& item) {
  // Compares positions in the list rather than ids, so only the very same item is excluded.
  if (section.index() == item.index() || !section.section()) return false;
  const std::optional<Box>& s = section.box();
  if (!s) return false;
  // A box starting right of or below the frame holds neither its centre nor itself inside it:
  // no need to read its size.
  const Json& p = item.item()["xynode"]["position"];
  if (p["x"].AsDouble() > s->x + s->width || p["y"].AsDouble() > s->y + s->height) return false;
  // An item without bounds is never a member.
  const std::optional<Box>& b = item.box();
  return b && Contains(*s, *b, item.section());
}

// Scans every section whose bounds pass `holds` and returns a copy of the smallest one by area, or
// a null Json when none passes.
Json SmallestOf(const Json& items, const std::function<bool(const Json&, const Box&)>& holds) {
  const Json* best = nullptr;
  double best_area = std::numeric_limits<double>::infinity();
  for (const Json& item : items.items()) {
    if (!IsSection(item)) continue;
    const std::optional<Box> box = ItemBounds(item);
    if (!box || !holds(item, *box)) continue;
    const double area = box->width * box->height;
    // The null check admits a first section even when its area is infinite; the strict < keeps the
    // earliest section among equal areas.
    if (best == nullptr || area < best_area) {
      best = &item;
      best_area = area;
    }
  }
  return best == nullptr ? Json() : *best;
}

// Dereferences the xynode lookup without a check, so the item must have one; the position object
// is replaced whole.
void SetFrame(Json* item, const Box& frame) {
  Json* xynode = item->MutableFind("xynode");
  xynode->Set("position", Json::Object({{"x", frame.x}, {"y", frame.y}}));
  xynode->Set("width", frame.width);
  xynode->Set("height", frame.height);
}

}  // namespace

// A canvas record never counts as a section, whatever type it reports.
bool IsSection(const Json& item) { return !IsCanvasRecord(item) && ItemType(item) == kTypeSection; }

Box FitBox(std::span<const Box> boxes) {
  // Starts from infinities, which is why an empty span is not allowed.
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  for (const Box& b : boxes) {
    min_x = std::min(min_x, b.x);
    min_y = std::min(min_y, b.y);
    max_x = std::max(max_x, b.x + b.width);
    max_y = std::max(max_y, b.y + b.height);
  }
  // E.g. boxes (0,0,100,50) and (200,100,50,50) span 0..250 by 0..150, giving x -40, y -56, width
  // 330 and height 246.
  const double top = kSectionMargin + kSectionTitleBand;
  return Box{"", min_x - kSectionMargin, min_y - top, max_x - min_x + 2 * kSectionMargin,
             max_y - min_y + top + kSectionMargin};
}

bool SectionContains(const Json& section, const Json& item) {
  if (!IsSection(section)) return false;
  // Compares ids rather than addresses, so a copy of the same item is excluded as well.
  if (section["id"].AsString() == item["id"].AsString()) return false;
  const std::optional<Box> outer = ItemBounds(section);
  const std::optional<Box> inner = ItemBounds(item);
  if (!outer || !inner) return false;
  return Contains(*outer, *inner, IsSection(item));
}

Json SmallestSectionAt(const Json& items, Point point) {
  // The item argument is unused; only the section's box is tested against the point.
  return SmallestOf(items, [&](const Json&, const Box& box) { return Inside(box, point); });
}

Json SmallestSectionOf(const Json& items, const Json& item) {
  return SmallestOf(
      items, [&](const Json& section, const Box&) { return SectionContains(section, item); });
}

// Two passes: first find the section, then test every entry against it.
std::vector<std::string> SectionMembers(const Json& items, std::string_view section_id) {
  const std::vector<Entry> entries = Entries(items);
  const Entry* section = nullptr;
  for (const Entry& e : entries) {
    // No break, so with duplicate ids the last matching section is used.
    if (e.id() == section_id && e.section()) section = &e;
  }
  std::vector<std::string> out;
  if (section == nullptr) return out;
  for (const Entry& e : entries) {
    // Locked items are inside the frame but do not move with it, so they are left out.
    if (EntryContains(*section, e) && !e.locked()) out.emplace_back(e.id());
  }
  return out;
}

std::vector<std::string> WithSectionMembers(const Json& items, std::span<const std::string> ids) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& id : ids) {
    // Duplicates in `ids` are dropped while list order is kept.
    if (seen.insert(id).second) out.push_back(id);
  }
  const std::vector<Entry> entries = Entries(items);
  for (const Entry& s : entries) {
    // Members of the sections listed; members added here do not bring their own.
    if (std::find(ids.begin(), ids.end(), s.id()) == ids.end() || !s.section()) continue;
    for (const Entry& e : entries) {
      // `seen` keeps a card that is already listed, or that lies in two listed sections, from
      // appearing twice.
      if (EntryContains(s, e) && !e.locked() && seen.insert(std::string(e.id())).second) {
        out.emplace_back(e.id());
      }
    }
  }
  return out;
}

std::vector<MemberOffset> MemberOffsets(const Json& items, std::span<const std::string> moved) {
  // The views point into `moved`, which outlives the set.
  const std::unordered_set<std::string_view> moving(moved.begin(), moved.end());
  std::vector<MemberOffset> out;
  // Most moves take no section along: only then are the boxes of every item read.
  bool any = false;
  for (const Json& item : items.items()) {
    if (IsSection(item) && !IsLocked(item) && moving.count(item["id"].AsString()) > 0) {
      any = true;
      break;
    }
  }
  if (!any) return out;
  const std::vector<Entry> entries = Entries(items);
  std::unordered_set<std::string_view> taken;
  for (const Entry& s : entries) {
    // Locked sections do not carry members along.
    if (moving.count(s.id()) == 0 || !s.section() || s.locked()) continue;
    const Point at = PositionOf(s.item());
    for (const Entry& e : entries) {
      // Moved items get their own new position, so they are not given offsets.
      if (moving.count(e.id()) > 0 || !EntryContains(s, e) || e.locked()) continue;
      // The first section in list order claims a card that lies in several moved sections.
      if (!taken.insert(e.id()).second) continue;
      const Point p = PositionOf(e.item());
      // The offset is measured from the section's top-left corner: a section at (100,100) and a
      // member at (140,170) give (40,70).
      out.push_back(MemberOffset{std::string(s.id()), std::string(e.id()), p.x - at.x, p.y - at.y});
    }
  }
  return out;
}

void FollowSections(std::span<const MemberOffset> offsets,
                    std::map<std::string, Point, std::less<>>* positions) {
  for (const MemberOffset& o : offsets) {
    auto section = positions->find(o.section);
    // A member whose section gets no new position stays put; if the member already has a position,
    // that position wins.
    if (section == positions->end() || positions->count(o.member) > 0) continue;
    // E.g. a section moved to (300,100) with offset (40,70) puts its member at (340,170).
    const Point to{section->second.x + o.dx, section->second.y + o.dy};
    positions->emplace(o.member, to);
  }
}

std::vector<std::string> SectionsInside(const Json& items, const Box& area) {
  std::vector<std::string> out;
  for (const Json& item : items.items()) {
    if (!IsSection(item)) continue;
    const std::optional<Box> box = ItemBounds(item);
    // Needs the section's whole box inside the area, not just an overlap with it.
    if (box && BoxInside(area, *box)) out.emplace_back(item["id"].AsString());
  }
  return out;
}

std::vector<std::string> Arrangeable(const Json& items, std::span<const std::string> ids) {
  const std::unordered_set<std::string_view> named(ids.begin(), ids.end());
  std::vector<const Json*> kept;
  for (const Json& item : items.items()) {
    if (named.count(item["id"].AsString()) == 0 || IsLocked(item)) continue;
    // Canvas records are dropped when they are study canvases; all other items are dropped when
    // they are arrows.
    if (IsCanvasRecord(item) ? IsStudyCanvas(item) : ItemType(item) == kTypeArrow) continue;
    kept.push_back(&item);
  }
  std::vector<std::string> out;
  for (const Json* item : kept) {
    bool inside = false;
    for (const Json* other : kept) {
      // SectionContains is false unless `other` is a section, so only sections kept in this same
      // list shelter their contents.
      if (other != item && SectionContains(*other, *item)) {
        inside = true;
        break;
      }
    }
    if (!inside) out.emplace_back((*item)["id"].AsString());
  }
  return out;
}

Json WrapInSection(Json* canvas, const WrapRequest& request, Random* random) {
  const std::unordered_set<std::string_view> named(request.ids.begin(), request.ids.end());
  std::vector<Box> boxes;
  for (const Json& item : (*canvas)["items"].items()) {
    if (named.count(item["id"].AsString()) == 0) continue;
    // Named items without bounds add nothing to the frame.
    if (std::optional<Box> box = ItemBounds(item)) boxes.push_back(*box);
  }
  // The default frame sits at (0,0) unless the request gives a corner.
  Box frame{"", 0, 0, kSectionDefaultSize.width, kSectionDefaultSize.height};
  if (!boxes.empty()) {
    frame = FitBox(boxes);
  } else if (request.position) {
    frame.x = request.position->x;
    frame.y = request.position->y;
  }
  const std::string_view trimmed = JsTrim(request.name);
  ItemOptions options;
  options.type = std::string(kTypeSection);
  // A blank name falls back to the trimmed default name.
  options.name = std::string(trimmed.empty() ? JsTrim(request.default_name) : trimmed);
  options.position = Point{frame.x, frame.y};
  options.width = frame.width;
  options.height = frame.height;
  options.data = Json::Object();
  Result<Json> made = CreateItem(options, random);
  // A section is a card kind: making one cannot fail.
  Json section = made.ok() ? *made : Json();
  std::vector<Json> next;
  next.reserve((*canvas)["items"].size() + 1);
  // Placed first so it is drawn beneath the existing items; the whole array is replaced.
  next.push_back(section);
  for (const Json& item : (*canvas)["items"].items()) next.push_back(item);
  canvas->Set("items", Json::Array(std::move(next)));
  return section;
}

bool UpdateFitSections(Json* canvas, const std::set<std::string, std::less<>>& skip) {
  // A handle on the list as it was: the entries' ids stay valid while sections get new nodes.
  const Json items = (*canvas)["items"];
  const std::vector<Entry> entries = Entries(items);
  auto content = [&](const Entry& s, const Entry& e) {
    // Cards in `skip` count neither toward the excerpt check nor toward the fitted frame.
    return EntryContains(s, e) && skip.count(e.id()) == 0;
  };
  bool changed = false;
  for (const Entry& s : entries) {
    // Locked sections and sections without bounds are never touched.
    if (!s.section() || s.locked() || !s.box()) continue;
    const bool fit = s.item()["xynode"]["data"]["fit"].AsBool();
    // A plain section only asks whether it holds an excerpt.
    bool becomes_fit = false;
    if (!fit) {
      for (const Entry& e : entries) {
        const Json& item = e.item();
        if (!IsCanvasRecord(item) && ItemType(item) == kTypeExcerpt && content(s, e)) {
          becomes_fit = true;
          break;
        }
      }
      if (!becomes_fit) continue;
    }
    std::vector<Box> contents;
    for (const Entry& e : entries) {
      // Safe to dereference, since EntryContains is true only for an item with bounds.
      if (content(s, e)) contents.push_back(*e.box());
    }
    std::optional<Box> frame;
    if (!contents.empty()) {
      const Box want = FitBox(contents);
      const Box& now = *s.box();
      // The 0.5 tolerance avoids rewriting for rounding: a wanted x of 99.7 against 100 differs by
      // 0.3, so nothing is written.
      if (std::abs(want.x - now.x) >= 0.5 || std::abs(want.y - now.y) >= 0.5 ||
          std::abs(want.width - now.width) >= 0.5 || std::abs(want.height - now.height) >= 0.5) {
        frame = want;
      }
    }
    // A section that only gains `fit` still gets written even when its frame already matches.
    if (!becomes_fit && !frame) continue;
    // The entry's index still addresses the live items list, because this function never adds or
    // removes items.
    Json* item = &canvas->MutableFind("items")->MutableAt(s.index());
    if (becomes_fit) UpdateCardData(item, kTypeSection, Json::Object({{"fit", true}}));
    if (frame) {
      SetFrame(item, *frame);
      s.set_box(Box{std::string(s.id()), frame->x, frame->y, frame->width, frame->height});
    }
    changed = true;
  }
  return changed;
}

std::map<std::string, std::string, std::less<>> KeepingSections(
    const Json& items, std::span<const std::string> arranged) {
  const std::unordered_set<std::string_view> named(arranged.begin(), arranged.end());
  const std::vector<Entry> entries = Entries(items);
  std::vector<const Entry*> sections;
  for (const Entry& e : entries) {
    // Only sections that are not arranged themselves and that have bounds can keep cards.
    if (e.section() && named.count(e.id()) == 0 && e.box()) sections.push_back(&e);
  }
  std::map<std::string, std::string, std::less<>> out;
  if (sections.empty()) return out;
  for (const Entry& e : entries) {
    if (named.count(e.id()) == 0) continue;
    const Entry* best = nullptr;
    for (const Entry* s : sections) {
      if (!EntryContains(*s, e)) continue;
      if (best == nullptr ||
          s->box()->width * s->box()->height < best->box()->width * best->box()->height) {
        best = s;
      }
    }
    if (best != nullptr) out.emplace(std::string(e.id()), std::string(best->id()));
  }
  return out;
}

bool KeepInSections(Json* canvas, const std::map<std::string, std::string, std::less<>>& section_of,
                    std::map<std::string, Point, std::less<>>* positions) {
  const Json items = (*canvas)["items"];
  std::unordered_map<std::string_view, size_t> index;
  // emplace keeps the first position when two items share an id.
  for (size_t i = 0; i < items.size(); ++i) index.emplace(items[i]["id"].AsString(), i);
  // Cards per section, in the order the sections are first named.
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>, std::less<>> groups;
  // `section_of` is a std::map, so "first named" means first in sorted card-id order.
  for (const auto& [card, section] : section_of) {
    if (groups.count(section) == 0) order.push_back(section);
    groups[section].push_back(card);
  }
  bool changed = false;
  for (const std::string& section_id : order) {
    auto at = index.find(section_id);
    if (at == index.end()) continue;
    const Json& section = items[at->second];
    const std::optional<Box> s = ItemBounds(section);
    if (!s) continue;
    std::vector<std::string> cards;
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    for (const std::string& card : groups[section_id]) {
      auto c = index.find(card);
      auto planned = positions->find(card);
      // Cards with no planned position or no item are left out of the group.
      if (c == index.end() || planned == positions->end()) continue;
      const std::optional<Box> box = ItemBounds(items[c->second]);
      if (!box) continue;
      cards.push_back(card);
      // The group's extent uses planned corners with the cards' current sizes.
      min_x = std::min(min_x, planned->second.x);
      min_y = std::min(min_y, planned->second.y);
      max_x = std::max(max_x, planned->second.x + box->width);
      max_y = std::max(max_y, planned->second.y + box->height);
    }
    if (cards.empty()) continue;
    // E.g. lo 40 and hi 400: min 20 shifts +20; min 50 with max 450 gives max(-50, -10) = -10,
    // which puts the left edge on lo while the right edge still overhangs.
    auto shift = [](double lo, double hi, double min, double max) {
      if (min < lo) return lo - min;
      if (max > hi) return std::max(hi - max, lo - min);
      return 0.0;
    };
    const double left = s->x + kSectionMargin;
    const double top = s->y + kSectionMargin + kSectionTitleBand;
    const double right = s->x + s->width - kSectionMargin;
    const double bottom = s->y + s->height - kSectionMargin;
    const double dx = shift(left, right, min_x, max_x);
    const double dy = shift(top, bottom, min_y, max_y);
    for (const std::string& card : cards) {
      Point& p = (*positions)[card];
      p.x += dx;
      p.y += dy;
    }
    // The frame only grows, measured to the shifted right edge: s.x 0, width 300 and a shifted
    // max_x of 320 give 360.
    const double width = std::max(s->width, max_x + dx + kSectionMargin - s->x);
    const double height = std::max(s->height, max_y + dy + kSectionMargin - s->y);
    // A locked section is not resized, although its cards were still shifted inside it.
    if (IsLocked(section) || (width == s->width && height == s->height)) continue;
    Json* item = &canvas->MutableFind("items")->MutableAt(at->second);
    SetFrame(item, Box{"", s->x, s->y, width, height});
    changed = true;
  }
  return changed;
}

void PushOutOfSections(const Json& items, std::span<const std::string> arranged,
                       std::span<const std::string> cards,
                       std::map<std::string, Point, std::less<>>* positions) {
  const std::unordered_set<std::string_view> arranged_set(arranged.begin(), arranged.end());
  const std::unordered_set<std::string_view> card_set(cards.begin(), cards.end());
  std::vector<Box> obstacles;
  std::vector<std::pair<std::string, Size>> group;
  for (const Json& item : items.items()) {
    const std::string_view id = item["id"].AsString();
    const std::optional<Box> box = ItemBounds(item);
    if (!box) continue;
    // Only sections outside `arranged` are obstacles; a section being arranged moves with the
    // rest.
    if (IsSection(item) && arranged_set.count(id) == 0) obstacles.push_back(*box);
    // Only listed cards with a planned position move, as a single group.
    if (card_set.count(id) > 0 && positions->count(id) > 0) {
      group.emplace_back(std::string(id), Size{box->width, box->height});
    }
  }
  if (group.empty()) return;
  // At most obstacles + 1 rounds, so the loop ends even when each push lands on another obstacle.
  for (size_t round = 0; round <= obstacles.size(); ++round) {
    std::vector<Box> planned;
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    for (const auto& [id, size] : group) {
      // The lookup cannot miss, because the group only holds ids found in `positions`.
      const Point p = positions->find(id)->second;
      planned.push_back(Box{id, p.x, p.y, size.width, size.height});
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x + size.width);
    }
    const Box* hit = nullptr;
    // The first obstacle in list order that overlaps any planned box is the one dealt with this
    // round.
    for (const Box& o : obstacles) {
      for (const Box& b : planned) {
        if (Overlap(o, b)) {
          hit = &o;
          break;
        }
      }
      if (hit != nullptr) break;
    }
    if (hit == nullptr) return;
    double dx = 0;
    double dy = 0;
    // E.g. a group spanning 100..300 hitting an obstacle at x 250 gets dx = 250 - 24 - 300 = -74,
    // so its right edge lands at 226.
    if (hit->x > left) {
      dx = hit->x - kSectionPushGap - right;
    } else {
      // Otherwise the group's top goes to the obstacle's bottom plus the gap.
      dy = hit->y + hit->height + kSectionPushGap - top;
    }
    for (const auto& [id, size] : group) {
      Point& p = positions->find(id)->second;
      p.x += dx;
      p.y += dy;
    }
  }
}

// The index tracks the items for which IsSection holds.
SectionIndex::SectionIndex() : ItemKindIndex(&IsSection) {}

std::vector<std::string> LayoutPerSection(
    Json* canvas, const std::map<std::string, std::vector<std::string>, std::less<>>& cards_of,
    const BoxLayout& layout) {
  // A copy of the list before any move: frames, members and earlier overlaps are all read from it.
  const Json before = (*canvas)["items"];
  // Unlocked sections, their boxes before anything moved, and their members then.
  struct Frame {
    std::string id;
    Box box;
    std::vector<std::string> members;
    bool laid_out = false;
  };
  std::vector<Frame> frames;
  for (const Json& item : before.items()) {
    if (!IsSection(item) || IsLocked(item)) continue;
    const std::optional<Box> box = ItemBounds(item);
    if (!box) continue;
    const std::string id(item["id"].AsString());
    // Members are fixed here, before step 1 moves anything, so step 3 moves the same cards.
    frames.push_back(Frame{id, *box, SectionMembers(before, id), false});
  }
  // Both orders are stored so that a lookup with either section first finds the pair.
  std::set<std::pair<std::string, std::string>> overlapped_before;
  for (size_t i = 0; i < frames.size(); ++i) {
    for (size_t j = i + 1; j < frames.size(); ++j) {
      if (Overlap(frames[i].box, frames[j].box)) {
        overlapped_before.emplace(frames[i].id, frames[j].id);
        overlapped_before.emplace(frames[j].id, frames[i].id);
      }
    }
  }
  std::vector<std::string> moved_ids;
  std::unordered_set<std::string> moved_set;
  // Keeps each moved id once, in the order it first moved.
  auto note_moved = [&](const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      if (moved_set.insert(id).second) moved_ids.push_back(id);
    }
  };

  // 1. Each section's cards laid out on their own; the section framed around its members.
  for (const auto& [section_id, cards] : cards_of) {
    std::unordered_map<std::string_view, const Json*> by_id;
    // Rebuilt for each section so that it reads the canvas as earlier sections left it.
    for (const Json& item : (*canvas)["items"].items()) by_id.emplace(item["id"].AsString(), &item);
    std::vector<Box> boxes;
    for (const std::string& id : cards) {
      auto it = by_id.find(id);
      if (it == by_id.end()) continue;
      if (std::optional<Box> box = ItemBounds(*it->second)) boxes.push_back(*box);
    }
    if (boxes.empty()) continue;
    const std::vector<Point> planned = layout(boxes);
    std::map<std::string, Point, std::less<>> positions;
    // Plans are paired with boxes by position in the list; extra plans are ignored, and boxes
    // without a plan stay put.
    for (size_t i = 0; i < boxes.size() && i < planned.size(); ++i) {
      positions[boxes[i].id] = planned[i];
    }
    std::vector<std::string> moved;
    ApplyPositions(canvas, positions, std::nullopt, &moved);
    note_moved(moved);
    for (Frame& f : frames) {
      if (f.id != section_id) continue;
      f.laid_out = true;
      std::vector<Box> member_boxes;
      for (const Json& item : (*canvas)["items"].items()) {
        if (std::find(f.members.begin(), f.members.end(), item["id"].AsString()) ==
            f.members.end()) {
          continue;
        }
        if (std::optional<Box> box = ItemBounds(item)) member_boxes.push_back(*box);
      }
      // A section with none of its members left keeps its old box.
      if (member_boxes.empty()) continue;
      const Box fit = FitBox(member_boxes);
      const Json& items = (*canvas)["items"];
      for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]["id"].AsString() != f.id) continue;
        const std::optional<Box> now = ItemBounds(items[i]);
        // An exact comparison, unlike the 0.5 tolerance in UpdateFitSections.
        if (now && now->x == fit.x && now->y == fit.y && now->width == fit.width &&
            now->height == fit.height) {
          break;
        }
        SetFrame(&canvas->MutableFind("items")->MutableAt(i), fit);
        note_moved({f.id});
        break;
      }
      f.box = fit;
    }
  }

  // 2. Sections stacked top to bottom so that new overlaps are resolved downwards.
  std::vector<Frame*> order;
  for (Frame& f : frames) order.push_back(&f);
  // A stable sort, so sections with the same y and x keep list order.
  std::stable_sort(order.begin(), order.end(), [](const Frame* a, const Frame* b) {
    return a->box.y != b->box.y ? a->box.y < b->box.y : a->box.x < b->box.x;
  });
  std::vector<Frame*> placed;
  std::map<std::string, double, std::less<>> drop;
  for (Frame* f : order) {
    Box at = f->box;
    bool again = true;
    while (again) {
      again = false;
      for (const Frame* p : placed) {
        // A pair is checked only when at least one of the two was laid out in step 1 and the two
        // did not overlap before.
        if (!(f->laid_out || p->laid_out) || overlapped_before.count({f->id, p->id}) > 0) continue;
        if (!Overlap(at, p->box)) continue;
        // Each move pushes the y below a placed section's bottom, so y only grows, and the scan
        // repeats because the new y may hit a section already passed.
        at.y = p->box.y + p->box.height + kSectionStackGap;
        again = true;
      }
    }
    // Only sections that moved down are recorded, along with how far they went.
    if (at.y != f->box.y) drop[f->id] = at.y - f->box.y;
    f->box = at;
    placed.push_back(f);
  }

  // 3. Sections that moved down take their members along.
  if (!drop.empty()) {
    std::map<std::string, Point, std::less<>> positions;
    const Json& items = (*canvas)["items"];
    std::unordered_map<std::string_view, const Json*> by_id;
    for (const Json& item : items.items()) by_id.emplace(item["id"].AsString(), &item);
    for (const Frame& f : frames) {
      auto d = drop.find(f.id);
      if (d == drop.end()) continue;
      // The frame's current position, after step 1, plus its drop.
      const Point at = PositionOf(*by_id[f.id]);
      positions[f.id] = Point{at.x, at.y + d->second};
      for (const std::string& member : f.members) {
        auto it = by_id.find(member);
        // A card belonging to two dropped sections moves with the first one in list order.
        if (it == by_id.end() || positions.count(member) > 0) continue;
        const Point p = PositionOf(*it->second);
        positions[member] = Point{p.x, p.y + d->second};
      }
    }
    std::vector<std::string> moved;
    ApplyPositions(canvas, positions, std::nullopt, &moved);
    note_moved(moved);
  }
  return moved_ids;
}

}  // namespace orvane
