// Sections: labelled frames of kind `section` lying beneath the cards of a canvas.
//
// A section owns no cards in the data: membership is purely geometric (SectionContains), read
// from ItemBounds (geometry.h) whenever it is needed. The frame moves its members with it,
// keeps arranged cards inside it, and a *fit* section (`data.fit`, a "group") resizes itself
// around its contents (UpdateFitSections).
//
// Frame geometry: an inner margin of kSectionMargin on every side, and a further
// kSectionTitleBand above for the title. Sections sit at the start of their canvas's `items`
// when made, so they are drawn beneath everything else.
//
// Locked items still count as inside a section (for drawing and selection), but they are never
// members that move with it (SectionMembers leaves them out), and a locked section is never
// resized.
//
// Functions taking `items` read the array of one canvas's items; operations take the canvas
// as a mutable Json (copy-on-write) and report whether they changed anything; the caller makes
// the undo step.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_SECTIONS_H_
#define ORVANE_ENGINE_CANVAS_SECTIONS_H_

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/canvas/geometry.h"
#include "engine/canvas/kind_index.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"

namespace orvane {

inline constexpr double kSectionMargin = 40;
inline constexpr double kSectionTitleBand = 16;
// A new empty section's size.
inline constexpr Size kSectionDefaultSize{720, 480};
// Arranged cards pushed out of a section keep this far from it.
inline constexpr double kSectionPushGap = 24;
// Sections laid out per section keep this far apart vertically.
inline constexpr double kSectionStackGap = 48;

// Whether the item is a section card.
bool IsSection(const Json& item);

// The smallest box holding `boxes`, grown by kSectionMargin on the left, right and bottom and by
// kSectionMargin + kSectionTitleBand on top. REQUIRES: !boxes.empty(). The id is left empty.
Box FitBox(std::span<const Box> boxes);

// Whether `item` belongs to `section`: false when they are the same item, when either has no
// box, or when `section` is not a section. A section belongs when its whole box lies inside
// the section's box; any other item when the centre of its box does (edges count as inside).
bool SectionContains(const Json& section, const Json& item);

// The section with the smallest area (width x height) whose box holds `point` (edges
// inclusive); the first in list order among equal areas. Null when there is none.
Json SmallestSectionAt(const Json& items, Point point);

// The smallest-area section that contains `item` (SectionContains), first among equals; null
// when there is none.
Json SmallestSectionOf(const Json& items, const Json& item);

// The ids of the unlocked items of `items` that the section `section_id` contains, in list
// order; empty when there is no such section.
std::vector<std::string> SectionMembers(const Json& items, std::string_view section_id);

// `ids` followed by the members of every section among them that are not listed already, each
// id once, in that order.
std::vector<std::string> WithSectionMembers(const Json& items, std::span<const std::string> ids);

// A member that follows a moved section: its place relative to the section's position.
struct MemberOffset {
  std::string section;
  std::string member;
  double dx = 0;
  double dy = 0;
};
// For every unlocked section among `moved` and every member of it that is not itself moved:
// the member's offset from the section's position. A card inside two moved sections follows
// the first of them in list order. Taken once, before anything moves: members are the cards
// inside the frame then, not those it passes over later.
std::vector<MemberOffset> MemberOffsets(const Json& items, std::span<const std::string> moved);

// Adds to `positions` the new position of every member recorded in `offsets` whose section has
// a new position there: the section's new position plus the offset. Positions given for a
// member already are kept.
void FollowSections(std::span<const MemberOffset> offsets,
                    std::map<std::string, Point, std::less<>>* positions);

// The ids of the sections whose whole box lies inside `area` (edges inclusive), in list order:
// what a selection band adds when it is released.
std::vector<std::string> SectionsInside(const Json& items, const Box& area);

// Of the items named in `ids` (list order): those that are unlocked and are folders or cards
// other than arrows, minus every one that lies inside (SectionContains) a section kept in that
// same list. What arranging the selection moves.
std::vector<std::string> Arrangeable(const Json& items, std::span<const std::string> ids);

struct WrapRequest {
  std::vector<std::string> ids;
  // Top-left corner of an empty frame (used when none of `ids` has a box); default (0, 0).
  std::optional<Point> position;
  // Trimmed; blank takes `default_name`.
  std::string name;
  std::string default_name = "Section";
};
// Makes a section around the items of `request.ids` that have a box (FitBox of their boxes),
// or an empty kSectionDefaultSize frame at `request.position`, with empty `data`, and puts it
// at the start of the canvas's items (beneath everything). Returns the new section.
// The caller then runs UpdateFitSections, so a frame wrapped around an excerpt becomes a fit
// section at once. REQUIRES: canvas->is_object().
Json WrapInSection(Json* canvas, const WrapRequest& request, Random* random);

// For every unlocked section of the canvas, in list order: its contents are the items it
// contains (SectionContains, locked items included) whose ids are not in `skip` (the cards a
// folded excerpt hides). A section without `fit` holding an excerpt gets `fit`; a fit section
// with at least one content box takes the frame FitBox of those boxes, written only when its
// position, width or height differs from that by 0.5 or more. Later sections see the frames
// of earlier ones as changed. Returns whether anything changed.
bool UpdateFitSections(Json* canvas, const std::set<std::string, std::less<>>& skip = {});

// For each of the `arranged` items that lies in a section not itself arranged: the smallest
// such section (SectionContains, first among equal areas). What KeepInSections is given.
std::map<std::string, std::string, std::less<>> KeepingSections(
    const Json& items, std::span<const std::string> arranged);

// Keeps arranged cards inside the sections they sat in. `section_of` maps each arranged card
// to the section it stays in (the smallest one containing it that is not itself arranged);
// `positions` holds the planned positions and is shifted in place. Per section with a box:
// the group's planned boxes are shifted into the inner area (left s.x + 40, top s.y + 56,
// right s.x + s.width - 40, bottom s.y + s.height - 40) on each axis (the left/top edge wins
// when the group is larger than the area), then the section grows to hold the group with the
// margin: width = max(width, maxX + shiftX + 40 - s.x), height likewise. Unlocked sections
// only are grown. Returns whether a section changed size.
bool KeepInSections(Json* canvas, const std::map<std::string, std::string, std::less<>>& section_of,
                    std::map<std::string, Point, std::less<>>* positions);

// Pushes the arranged cards `cards` (those with a planned position and a box, not kept in a
// section above) off the sections that are not arranged (not in `arranged`): at most
// (obstacles + 1) times, the first obstacle overlapping any planned box (strictly) moves the
// whole group: left, so that its right edge is kSectionPushGap left of the obstacle, when the
// obstacle starts right of the group's left edge; else down, so that its top is kSectionPushGap
// below the obstacle's bottom. Shifts `positions` in place.
void PushOutOfSections(const Json& items, std::span<const std::string> arranged,
                       std::span<const std::string> cards,
                       std::map<std::string, Point, std::less<>>* positions);

// The sections of a canvas, remembered between edits (kind_index.h), so that the check every
// edit makes ("does this canvas have a section to refresh?") reads only the items that changed.
class SectionIndex : public ItemKindIndex {
 public:
  SectionIndex();
  // The positions in canvas["items"] of its sections, in order. Valid until the next call.
  const std::vector<size_t>& Sections(const Json& canvas) { return Positions(canvas); }
};

// A layout: planned top-left corners for the given boxes, one per box, in order.
using BoxLayout = std::function<std::vector<Point>(std::span<const Box> boxes)>;
// Lays out the cards of each section on their own (`cards_of`: section id -> its cards), then
// stacks the sections so that no two that did not overlap before overlap now:
// 1. per section, `layout` on the boxes of its listed cards; each unlocked card goes to its
//    planned position; an unlocked section with members then takes FitBox of its members;
// 2. unlocked sections sorted by y then x are placed one by one from their own y: while a
//    placed section overlaps (touching does not count) one laid out in step 1 (either of the
//    pair), and the pair did not overlap before, y moves to that one's bottom +
//    kSectionStackGap;
// 3. a section that moved down takes its members (as found before step 1) along.
// Returns every moved id (cards and sections), each once.
std::vector<std::string> LayoutPerSection(
    Json* canvas, const std::map<std::string, std::vector<std::string>, std::less<>>& cards_of,
    const BoxLayout& layout);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_SECTIONS_H_
