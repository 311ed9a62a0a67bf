/*
 * Enforces the card bounds on writes by composing small Check closures, each a type test plus a
 * range, length or word-list test, returning a Status that carries a plain sentence.
 * CheckItemWrite runs the common checks (name, position, sizes) and then the rules DataRules lists
 * for the item's type. Each rule goes through CheckChanged, so a value is judged only when it is
 * present, not null and different from the stored one. CheckCanvasWrite walks a canvas's items,
 * pairs each with its stored version by index or else by id, and hands only new or changed items
 * to CheckItemWrite, recursing into folders.
 */
#include "engine/canvas/card_limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "engine/canvas/card_style.h"
#include "engine/core/bounds.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

using Path = std::initializer_list<std::string_view>;
using Check = std::function<Status(const Json& value)>;

// The member at `path` below `record`, or nullptr when any step is missing.
const Json* Lookup(const Json& record, Path path) {
  // Walks one member per key; an empty path yields `record` itself.
  const Json* at = &record;
  for (std::string_view key : path) {
    at = at->Find(key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// Runs `check` on the value at `path` when it is present, not null, and differs from the
// value `before` holds there.
Status CheckChanged(const Json* before, const Json& item, Path path, const Check& check) {
  const Json* value = Lookup(item, path);
  // A missing member and an explicit null both count as no value, so a card may omit any field.
  if (value == nullptr || value->is_null()) return Status::Ok();
  if (before != nullptr) {
    const Json* old = Lookup(*before, path);
    // SameAs is the cheap test for a shared node, and the deep comparison catches an equal value
    // the edit rebuilt. Either way, a value stored before the bounds existed, such as a width of
    // 1e308, is left alone.
    if (old != nullptr && (old->SameAs(*value) || *old == *value)) return Status::Ok();
  }
  return check(*value);
}

Check Number(std::string_view subject, double min, double max) {
  // The subject is copied into the closure because the returned Check outlives its argument. A
  // non-number is refused before CheckRange sees it.
  return [subject = std::string(subject), min, max](const Json& v) -> Status {
    if (!v.is_number()) return InvalidArgument(subject + " must be a number.");
    return CheckRange(subject, v.AsDouble(), min, max);
  };
}

Check Text(std::string_view subject, size_t max_units) {
  return [subject = std::string(subject), max_units](const Json& v) -> Status {
    if (!v.is_string()) return InvalidArgument(subject + " must be text.");
    // Length is counted in UTF-16 code units, so a character outside the basic plane counts as
    // two.
    if (Utf16Units(v.AsString()) > max_units) return TooLongError(subject, max_units);
    return Status::Ok();
  };
}

// A link card's address: text within the limit, and a web address.
Check WebAddress() {
  // Length goes first, so an over-long string is reported as too long even when it is also no web
  // address.
  const Check text = Text("The address", kMaxUrlLength);
  return [text](const Json& v) -> Status {
    ORVANE_RETURN_IF_ERROR(text(v));
    if (!IsWebAddress(v.AsString())) {
      return InvalidArgument("A link card needs an http or https address.");
    }
    return Status::Ok();
  };
}

Check Boolean(std::string_view subject) {
  return [subject = std::string(subject)](const Json& v) -> Status {
    if (!v.is_bool()) return InvalidArgument(subject + " must be true or false.");
    return Status::Ok();
  };
}

// "a, b or c".
template <typename Words>
std::string ListOf(const Words& words) {
  std::string out;
  size_t i = 0;
  for (std::string_view w : words) {
    // Before each word after the first, the last word gets " or " and the others get ", ". For
    // example, {"thin", "bold"} gives "thin or bold", a single word stands alone, and no words
    // give "".
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += w;
    ++i;
  }
  return out;
}

template <typename Words>
Check Word(std::string_view subject, const Words& words) {
  // The words are copied into owned strings because callers pass temporaries that die before the
  // check runs, such as the vectors the *Names functions return or the align array.
  std::vector<std::string> list(words.begin(), words.end());
  return [subject = std::string(subject), list](const Json& v) -> Status {
    // A non-string fails the same way as an unknown word, with the full list in the message.
    if (v.is_string() && std::find(list.begin(), list.end(), v.AsString()) != list.end()) {
      return Status::Ok();
    }
    return InvalidArgument(subject + " must be one of " + ListOf(list) + ".");
  };
}

constexpr std::string_view kHexColorRule = " must be a hex colour such as #f7c948.";

// "#rgb" or "#rrggbb"; with `names`, also one of those colour names.
Check Color(std::string_view subject, std::span<const NamedColor> names = {}) {
  // `names` is kept only as a span, so the table it views must outlive the check; the callers here
  // pass named tables.
  return [subject = std::string(subject), names](const Json& v) -> Status {
    if (v.is_string()) {
      if (ParseHexColor(v.AsString())) return Status::Ok();
      for (const NamedColor& c : names) {
        if (c.name == v.AsString()) return Status::Ok();
      }
    }
    // Without names the message gives the hex rule alone. With names it lists them first, e.g.
    // "one of ink, red, green, blue or orange, or a hex colour such as #f7c948."
    if (names.empty()) return InvalidArgument(subject + std::string(kHexColorRule));
    std::vector<std::string_view> words;
    for (const NamedColor& c : names) words.push_back(c.name);
    return InvalidArgument(subject + " must be one of " + ListOf(words) +
                           ", or a hex colour such as #f7c948.");
  };
}

// The word lists are read from the card_style tables, so both the accepted words and the messages
// follow those tables.
std::vector<std::string_view> StickyColorNames() {
  std::vector<std::string_view> out;
  for (const NamedColor& c : kStickyColors) out.push_back(c.name);
  return out;
}

std::vector<std::string_view> StickyStyleNames() {
  std::vector<std::string_view> out;
  for (const StickyStyle& s : kStickyStyles) out.push_back(s.style);
  return out;
}

std::vector<std::string_view> ArrowStrokeNames() {
  std::vector<std::string_view> out;
  for (const ArrowStroke& s : kArrowStrokes) out.push_back(s.name);
  return out;
}

std::vector<std::string_view> TextSizeNames() {
  std::vector<std::string_view> out;
  for (const TextSize& t : kTextSizes) out.push_back(t.size);
  return out;
}

Check FontSize() {
  return [](const Json& v) -> Status {
    // The stored number is compared exactly against the integer sizes: 48 passes, while 13 or 48.5
    // fail.
    if (v.is_number() && std::find(kStickyFontSizes.begin(), kStickyFontSizes.end(),
                                   v.AsDouble()) != kStickyFontSizes.end()) {
      return Status::Ok();
    }
    std::vector<std::string> sizes;
    for (int s : kStickyFontSizes) sizes.push_back(std::to_string(s));
    return InvalidArgument("The font size must be one of " + ListOf(sizes) + ".");
  };
}

// A rule for one member of a card's `data`. Which members a command may give, and in what
// form they are stored, is card_fields.h's to say; this is the bound every write keeps.
struct Rule {
  // The member name under xynode.data that `check` applies to.
  std::string_view key;
  Check check;
};

// A point {x, y} of finite numbers within `bound` on both axes.
Check PointWithin(std::string_view subject, double bound) {
  return [subject = std::string(subject), bound](const Json& v) -> Status {
    if (!v.is_object()) return InvalidArgument(subject + " must be a point {x, y}.");
    // The axes are read and checked in turn, x first, and the message names the axis, e.g. "The
    // arrow's start's y is too large".
    for (std::string_view axis : {"x", "y"}) {
      const Json& c = v[axis];
      const std::string name = subject + "'s " + std::string(axis);
      if (!c.is_number()) return InvalidArgument(name + " must be a number.");
      ORVANE_RETURN_IF_ERROR(CheckRange(name, c.AsDouble(), -bound, bound));
    }
    return Status::Ok();
  };
}

// An arrow end's binding {id, x, y}: a card id and the fractions of its box (the 16-unit
// margin around the card gives values a little outside 0..1; a tiny card a large one).
Check ArrowBindingRule(std::string_view subject) {
  const Check at = PointWithin(subject, kMaxCardDimension);
  return [subject = std::string(subject), at](const Json& v) -> Status {
    // The id is checked before the fractions, so a binding without a string id fails as not naming
    // a card, whatever its x and y.
    if (!v.is_object() || !v["id"].is_string()) {
      return InvalidArgument(subject + " must name a card.");
    }
    if (Utf16Units(v["id"].AsString()) > kMaxIdLength) return TooLongError(subject, kMaxIdLength);
    return at(v);
  };
}

// The rules of each card kind's `data`.
const std::unordered_map<std::string_view, std::vector<Rule>>& DataRules() {
  // Built once on first call, as a function-local static that is initialised once even across
  // threads. It is allocated with new and never deleted, so it can still be read during static
  // destruction.
  static const auto* rules = [] {
    auto* r = new std::unordered_map<std::string_view, std::vector<Rule>>();
    // One text check and one hex-only colour check are shared by the kinds that use them.
    const Check text = Text("The text", kMaxCardTextLength);
    // A sticky's `color` is a Word over the sticky names, so a hex value there fails, while its
    // `tint` takes hex only. Excerpts and arrows take their own colour names or hex, and text
    // cards, block notes and sections take hex only.
    const Check hex = Color("The colour");
    (*r)[kTypeSticky] = {
        {"text", text},
        {"color", Word("The sticky colour", StickyColorNames())},
        {"tint", Color("The tint")},
        {"style", Word("The sticky style", StickyStyleNames())},
        {"fontSize", FontSize()},
        {"align", Word("The alignment", std::array<std::string_view, 2>{"center", "right"})},
        {"bold", Boolean("Bold")},
        {"createdAt", Number("The creation time", -8.64e15, 8.64e15)},
    };
    (*r)[kTypeText] = {
        {"text", text},
        {"size", Word("The text size", TextSizeNames())},
        {"color", hex},
    };
    (*r)[kTypeBlockNote] = {{"color", hex}};
    (*r)[kTypeSection] = {{"color", hex}};
    (*r)[kTypeExcerpt] = {
        {"text", text},
        {"note", Text("The note", kMaxCardTextLength)},
        {"color", Color("The colour", kCardColors)},
    };
    (*r)[kTypeLink] = {{"url", WebAddress()}};
    (*r)[kTypeArrow] = {
        {"color", Color("The arrow colour", kArrowColors)},
        {"stroke", Word("The stroke", ArrowStrokeNames())},
        {"dash", Word("The stroke style", kArrowDashes)},
        {"heads", Word("The arrowheads", kArrowHeads)},
        {"start", PointWithin("The arrow's start", kMaxCardDimension)},
        {"end", PointWithin("The arrow's end", kMaxCardDimension)},
        {"bend", Number("The bend", -kMaxCardDimension, kMaxCardDimension)},
        {"startBinding", ArrowBindingRule("The start's binding")},
        {"endBinding", ArrowBindingRule("The end's binding")},
    };
    return r;
  }();
  return *rules;
}

Status CheckData(const Json* before, const Json& item, const std::vector<Rule>& rules) {
  for (const Rule& rule : rules) {
    // Rules run in table order and the first failure is returned; every path lies under
    // xynode.data.
    ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"xynode", "data", rule.key}, rule.check));
  }
  return Status::Ok();
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), url.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
      return url.find_first_of(" \t\r\n") == std::string_view::npos;
  }
  // Reached only when neither scheme matches. An address with a matching scheme returns from
  // inside the loop, true only when it holds no space, tab, carriage return or newline.
  return false;
}

bool IsWithinBounds(double x, double y, double width, double height) {
  // isfinite refuses NaN and infinities. The bounds are inclusive, so 1e9 and 1e6 pass while 1e9 +
  // 1 fails.
  auto within = [](double v, double bound) { return std::isfinite(v) && std::abs(v) <= bound; };
  return within(x, kMaxCoordinate) && within(y, kMaxCoordinate) &&
         within(width, kMaxCardDimension) && within(height, kMaxCardDimension);
}

Status CheckItemWrite(const Json* before, const Json& item) {
  // The checks are built once. The order of the calls below fixes which error is reported for a
  // record with several bad values.
  static const Check name = Text("The name", kMaxNameLength);
  ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"name"}, name));
  static const Check x = Number("The position's x", -kMaxCoordinate, kMaxCoordinate);
  static const Check y = Number("The position's y", -kMaxCoordinate, kMaxCoordinate);
  static const Check width = Number("The width", 0, kMaxCardDimension);
  static const Check height = Number("The height", 0, kMaxCardDimension);
  ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"xynode", "position", "x"}, x));
  ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"xynode", "position", "y"}, y));
  ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"xynode", "width"}, width));
  ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"xynode", "height"}, height));
  // Measured sizes reuse the width and height checks, so a bad measured height reads "The height
  // is too large".
  ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"xynode", "measured", "width"}, width));
  ORVANE_RETURN_IF_ERROR(CheckChanged(before, item, {"xynode", "measured", "height"}, height));
  // Only a folder's own colour is checked here; its items are left to CheckCanvasWrite.
  if (IsCanvasRecord(item)) {
    static const Check hex = Color("The colour");
    return CheckChanged(before, item, {"xynode", "data", "color"}, hex);
  }
  const auto& rules = DataRules();
  auto it = rules.find(ItemType(item));
  // A type without rules passes once the common fields are within bounds.
  if (it == rules.end()) return Status::Ok();
  return CheckData(before, item, it->second);
}

Status CheckCanvasWrite(const Json& before, const Json& after) {
  const std::span<const Json> old_items = before["items"].items();
  const Json after_items = after["items"];
  // An untouched item list means nothing below it changed.
  if (after_items.SameAs(before["items"])) return Status::Ok();
  std::unordered_map<std::string_view, const Json*> by_id;
  // The id index is built lazily, only when an item is not found unchanged at its own index.
  bool indexed = false;
  size_t i = 0;
  for (const Json& item : after_items.items()) {
    const size_t at = i++;
    // Most edits leave most items where they were, as the very same nodes, and change the
    // others in place: the item at the same index with the same id is the one it was (no
    // index of every id needed, which on a large canvas would cost more than the edit).
    if (at < old_items.size()) {
      const Json& same_place = old_items[at];
      if (same_place.SameAs(item)) continue;
      // The same id at the same index means the item was edited in place. It is checked against
      // its stored version, and a folder is also walked against its stored items.
      if (same_place["id"].AsString() == item["id"].AsString()) {
        ORVANE_RETURN_IF_ERROR(CheckItemWrite(&same_place, item));
        if (IsCanvasRecord(item)) ORVANE_RETURN_IF_ERROR(CheckCanvasWrite(same_place, item));
        continue;
      }
    }
    if (!indexed) {
      // emplace keeps the first of any duplicate ids, so a later stored item with the same id is
      // never used for comparison.
      for (const Json& old : old_items) by_id.emplace(old["id"].AsString(), &old);
      indexed = true;
    }
    auto found = by_id.find(item["id"].AsString());
    const Json* old = found == by_id.end() ? nullptr : found->second;
    // An item moved to a new index but still the same node is skipped, as in a reorder.
    if (old != nullptr && old->SameAs(item)) continue;
    ORVANE_RETURN_IF_ERROR(CheckItemWrite(old, item));
    if (IsCanvasRecord(item)) {
      // A new folder is walked against an empty object, so each of its items finds no stored
      // version and is checked wholly.
      ORVANE_RETURN_IF_ERROR(CheckCanvasWrite(old != nullptr ? *old : Json::Object(), item));
    }
  }
  // Only the new list is walked, so removed items cost nothing.
  return Status::Ok();
}

}  // namespace orvane
