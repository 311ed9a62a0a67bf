/*
 * Turns the differences between saved versions of a canvas item into Change records. Each record
 * has a kind, an English label, a stable key and a values object for that label, and may also
 * carry detail, colors, a page, a text diff or a block diff; ToJson serialises them. ItemHistory
 * sorts versions oldest first and feeds them to ItemHistoryBuilder, which finds the item's state
 * in each version, drops versions where that state is unchanged, and calls DescribeItemChanges
 * with the previous state and view. DescribeItemChanges sends folders to FolderChanges, which
 * matches items, edges and comment threads by id and summarises shared items through
 * ItemChangesInFolder. Other items get name, size, lock and type-specific changes from
 * NoteChanges, HighlightChanges, TextChange and AppearanceChange.
 */
#include "engine/history/change_description.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "engine/canvas/card_style.h"
#include "engine/canvas/card_text.h"
#include "engine/canvas/folders.h"
#include "engine/storage/document.h"

namespace orvane {

namespace {

constexpr std::string_view kOpen = "\u201C";   // “
constexpr std::string_view kClose = "\u201D";  // ”

// Names and titles inside labels are wrapped in curly quotes, so "Plan" becomes “Plan”.
std::string Quoted(std::string_view text) {
  std::string out(kOpen);
  out += text;
  out += kClose;
  return out;
}

// Lowercases ASCII letters only, and leaves UTF-8 multibyte sequences untouched. Labels use it to
// turn KindName's "Sticky note" into "sticky note" in the middle of a sentence.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Uppercases only the first byte, and only when it is an ASCII lowercase letter: "blue" becomes
// "Blue", while an empty string stays empty.
std::string Capitalized(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// kind is the category (text, layout, format, created, deleted, annotation or relationship), label
// is the displayed sentence, and key plus values identify that sentence independently of its
// English wording. values defaults to an empty object.
Change Make(std::string_view kind, std::string label, std::string_view key,
            Json values = Json::Object()) {
  Change c;
  c.kind = std::string(kind);
  c.label = std::move(label);
  c.key = std::string(key);
  c.values = std::move(values);
  return c;
}

// Values of a change: {name: value, ...}.
Json V(std::initializer_list<std::pair<std::string_view, Json>> members) {
  Json out = Json::Object();
  for (const auto& [name, value] : members) out.Set(name, value);
  return out;
}

// A number is printed with AppendJsNumber and a string is used as it is. Any other value,
// including a missing page, yields the text "undefined" in the label.
std::string PageText(const Json& page) {
  std::string out;
  if (page.is_number()) {
    AppendJsNumber(page.AsDouble(), &out);
  } else if (page.is_string()) {
    out = std::string(page.AsString());
  } else {
    out = "undefined";
  }
  return out;
}

// For example, 1 gives "1 item", while 3 or 0 give "3 items" and "0 items".
std::string PluralCount(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

const Json& DataOf(const Json& item) { return item["xynode"]["data"]; }

// Only width and height under xynode are compared, so position is not part of this check.
bool SameSize(const Json& a, const Json& b) {
  return a["xynode"]["width"] == b["xynode"]["width"] &&
         a["xynode"]["height"] == b["xynode"]["height"];
}

// Turns a null note JSON into nullptr, so that NoteChanges can tell an absent note apart from a
// present one.
const Json* NoteIfAny(const Json& note) { return note.is_null() ? nullptr : &note; }

std::string_view PlainText(const Json* note) {
  return note == nullptr ? std::string_view() : (*note)["plainText"].AsString();
}

// The name change of two items, if any.
std::optional<Change> NameChange(const Json& old_item, const Json& new_item) {
  const std::string_view before = old_item["name"].AsString();
  const std::string_view after = new_item["name"].AsString();
  if (before == after) return std::nullopt;
  if (!before.empty() && !after.empty()) {
    return Make("text", "Renamed " + Quoted(before) + " to " + Quoted(after), "renamed",
                V({{"from", before}, {"to", after}}));
  }
  if (!before.empty()) {
    return Make("text", "Name " + Quoted(before) + " cleared", "nameCleared",
                V({{"from", before}}));
  }
  return Make("text", "Named " + Quoted(after), "named", V({{"to", after}}));
}

// {title} when there is a title, else {}.
Json TitleValues(const std::optional<std::string>& title) {
  return title ? V({{"title", *title}}) : Json::Object();
}

// The lock and collapse changes: "Locked in place" alone, "Locked “title”" inside a folder.
void LayoutFlags(const Json& old_item, const Json& new_item,
                 const std::optional<std::string>& title, std::vector<Change>* out) {
  // The suffix carries its own leading space. With title "Plan" the label is "Locked “Plan”",
  // without a title it is "Locked in place", and unlocking gives "Unlocked" or "Unlocked “Plan”".
  const std::string suffix = title ? " " + Quoted(*title) : "";
  const bool was_locked = old_item["locked"].AsBool();
  const bool is_locked = new_item["locked"].AsBool();
  if (was_locked != is_locked) {
    std::string label = is_locked ? (title ? "Locked" : "Locked in place") : "Unlocked";
    out->push_back(
        Make("layout", label + suffix, is_locked ? "locked" : "unlocked", TitleValues(title)));
  }
  const bool was_collapsed = old_item["collapsed"].AsBool();
  const bool is_collapsed = new_item["collapsed"].AsBool();
  if (was_collapsed != is_collapsed) {
    out->push_back(Make("layout", std::string(is_collapsed ? "Collapsed" : "Expanded") + suffix,
                        is_collapsed ? "collapsed" : "expanded", TitleValues(title)));
  }
}

// Returns the first string among data.text, data.title and data.url, so a link with only a url is
// compared by its url. Returns empty when none of them is a string.
std::string_view MainText(const Json& data) {
  for (std::string_view key : {"text", "title", "url"}) {
    if (data[key].is_string()) return data[key].AsString();
  }
  return {};
}

// Carries two views of the same edit: a character-level diff from TextDiff and a line-level diff
// from ParagraphDiff, which treats each newline-separated line as a paragraph.
Change TextChange(std::string_view before, std::string_view after) {
  Change c = Make("text", "Text changed", "textChanged");
  c.diff = TextDiff(before, after);
  c.blocks = ParagraphDiff(before, after);
  return c;
}

// Equal objects once `skip` is left out of both (members in order).
bool SameExcept(const Json& a, const Json& b, std::string_view skip) {
  // Works on copies, because Erase would otherwise change the caller's item data.
  Json x = a;
  Json y = b;
  x.Erase(skip);
  y.Erase(skip);
  return x == y;
}

// Linear scan that returns the first entry with a matching id, or nullptr. Because it is called
// once per edge, thread or highlight, these comparisons take time proportional to the product of
// the two list sizes.
const Json* FindById(const Json& list, std::string_view id) {
  for (const Json& entry : list.items()) {
    if (entry["id"].AsString() == id) return &entry;
  }
  return nullptr;
}

// The title of a connection's end, or null when the end is not found.
Json EndTitle(const Json& folder, const VersionView& view, std::string_view id) {
  const Json* item = FindById(folder["items"], id);
  if (item == nullptr) return Json();
  return ItemTitle(*item, view.NoteOf(*item));
}

// A connection named in sentences, "“source” → “target”" ("a card" for an end not found),
// and its ends as values {source, target} (null for an end not found).
struct EdgeName {
  std::string text;
  Json values;
};
EdgeName NameEdge(const Json& edge, const Json& folder, const VersionView& view) {
  // Both ends are looked up in the given folder and view. For example, a source titled "Idea" with
  // a missing target gives "“Idea” → “a card”" and values {source:"Idea", target:null}.
  const Json source = EndTitle(folder, view, edge["source"].AsString());
  const Json target = EndTitle(folder, view, edge["target"].AsString());
  const auto shown = [](const Json& t) { return t.is_null() ? "a card" : t.AsString(); };
  return {Quoted(shown(source)) + " \u2192 " + Quoted(shown(target)),
          V({{"source", source}, {"target", target}})};
}

Change WithDetail(Change c, std::string_view detail) {
  // An empty detail leaves the field unset, so ToJson writes no detail member at all.
  if (!detail.empty()) c.detail = std::string(detail);
  return c;
}

size_t CountedItems(const Json& folder) { return FolderItemCount(folder); }

// Used only to decide whether an item was edited, never for display. A block note uses its note's
// plain text, or its name when there is no note; other items use data.text when it is a string,
// and their name otherwise.
std::string ItemText(const Json& item, const Json* note) {
  if (ItemType(item) == kTypeBlockNote) {
    return std::string(note != nullptr ? PlainText(note) : item["name"].AsString());
  }
  if (DataOf(item)["text"].is_string()) return std::string(DataOf(item)["text"].AsString());
  return std::string(item["name"].AsString());
}

}  // namespace

Json ToJson(const Change& change) {
  // values is always written as an object, even when the change holds something else. Each
  // optional field is written only when it is set, and a color without a hex is written with
  // "hex": null.
  Json out = Json::Object({{"kind", change.kind},
                           {"label", change.label},
                           {"key", change.key},
                           {"values", change.values.is_object() ? change.values : Json::Object()}});
  if (change.detail) out.Set("detail", *change.detail);
  if (change.summary) out.Set("summary", *change.summary);
  if (change.colors) {
    const auto color = [](const ColorInfo& c) {
      return Json::Object({{"hex", c.hex ? Json(*c.hex) : Json()}, {"label", c.label}});
    };
    out.Set("colors", Json::Object({{"from", color(change.colors->first)},
                                    {"to", color(change.colors->second)}}));
  }
  if (!change.page.is_null()) out.Set("page", change.page);
  if (change.diff) out.Set("diff", SegmentsToJson(*change.diff));
  if (change.blocks) out.Set("blocks", BlockDiffToJson(*change.blocks));
  return out;
}

Json ToJson(const std::vector<Change>& changes) {
  Json out = Json::Array();
  for (const Change& c : changes) out.PushBack(ToJson(c));
  return out;
}

std::string KindName(const Json& item) {
  if (!item.is_object()) return "Item";
  // Canvas records are told apart by id: the root canvas is "Canvas" and every other canvas record
  // is "Folder". A file counts as "PDF" only when its mimeType is exactly application/pdf.
  if (IsCanvasRecord(item)) return item["id"].AsString() == kRootCanvasId ? "Canvas" : "Folder";
  const std::string_view type = ItemType(item);
  if (type == kTypeBlockNote) return "Note";
  if (type == kTypeSticky) return "Sticky note";
  if (type == kTypeFile) {
    return DataOf(item)["mimeType"].AsString() == "application/pdf" ? "PDF" : "File";
  }
  if (type == kTypeImage) return "Image";
  if (type == kTypeExcerpt) return "PDF excerpt";
  if (type == kTypeText) return "Text";
  if (type == kTypeLink) return "Link";
  if (type == kTypeArrow) return "Arrow";
  if (type == kTypeSection) return "Section";
  return "Item";
}

// Returns the stable key counterpart of KindName. Known item types return their own type constant,
// so those keys equal the stored type strings.
std::string_view KindKey(const Json& item) {
  if (!item.is_object()) return "item";
  if (IsCanvasRecord(item)) return item["id"].AsString() == kRootCanvasId ? "canvas" : "folder";
  const std::string_view type = ItemType(item);
  if (type == kTypeBlockNote) return "note";
  if (type == kTypeFile) {
    return DataOf(item)["mimeType"].AsString() == "application/pdf" ? "pdf" : "file";
  }
  for (std::string_view known :
       {kTypeSticky, kTypeImage, kTypeExcerpt, kTypeText, kTypeLink, kTypeArrow, kTypeSection}) {
    if (type == known) return known;
  }
  return "item";
}

std::string ItemTitle(const Json& item, const Json* note) {
  // A non-object item, such as one missing from a version, is titled "Deleted item".
  if (!item.is_object()) return "Deleted item";
  return DisplayName(item, PlainText(note));
}

// Each item type has its own rules. A sticky's non-empty tint wins; otherwise a palette name maps
// to its hex with a capitalised label. An arrow color outside its palette is used as both hex and
// label, and an excerpt color gets a label but no hex. For other items, a missing color key means
// "Default", while a color key holding a non-string value gives nullopt, which makes
// AppearanceChange skip its color branch.
std::optional<ColorInfo> ColorOf(const Json& item) {
  const Json& data = DataOf(item);
  const Json& color = data["color"];
  const auto named = [](std::string_view hex, std::string_view label) {
    return ColorInfo{std::string(hex), std::string(label)};
  };
  if (IsCanvasRecord(item)) {
    if (color.is_string()) return named(color.AsString(), color.AsString());
    return ColorInfo{std::nullopt, "Default"};
  }
  const std::string_view type = ItemType(item);
  if (type == kTypeSticky) {
    if (data["tint"].is_string() && !data["tint"].AsString().empty()) {
      return named(data["tint"].AsString(), data["tint"].AsString());
    }
    if (!color.is_string()) return ColorInfo{std::nullopt, "Default"};
    for (const auto& [name, hex] : kStickyColors) {
      if (color.AsString() == name) return named(hex, Capitalized(name));
    }
    return ColorInfo{std::nullopt, Capitalized(color.AsString())};
  }
  if (type == kTypeArrow) {
    if (!color.is_string()) return ColorInfo{std::nullopt, "Default"};
    for (const auto& [name, hex] : kArrowColors) {
      if (color.AsString() == name) return named(hex, Capitalized(name));
    }
    return named(color.AsString(), color.AsString());
  }
  if (type == kTypeExcerpt) {
    if (!color.is_string()) return ColorInfo{std::nullopt, "Default"};
    return ColorInfo{std::nullopt, Capitalized(color.AsString())};
  }
  if (color.is_string()) return named(color.AsString(), color.AsString());
  if (color.is_null() && !data.Has("color")) return ColorInfo{std::nullopt, "Default"};
  return std::nullopt;
}

Change AppearanceChange(const Json& old_item, const Json& new_item,
                        const std::optional<std::string>& title) {
  const std::optional<ColorInfo> before = ColorOf(old_item);
  const std::optional<ColorInfo> after = ColorOf(new_item);
  // Both hex and label are compared, so a relabelled palette entry with the same hex still counts
  // as a color change. AppearanceChange returns only the first of color, style, text attributes or
  // the generic fallback.
  if (before && after && (before->hex != after->hex || before->label != after->label)) {
    Change c = Make("format", title ? "Changed the color of " + Quoted(*title) : "Color changed",
                    "colorChanged", TitleValues(title));
    c.colors = std::make_pair(*before, *after);
    return c;
  }
  const Json& old_data = DataOf(old_item);
  const Json& new_data = DataOf(new_item);
  if (new_data["style"].is_string() && !(new_data["style"] == old_data["style"])) {
    const std::string style = Capitalized(new_data["style"].AsString());
    Json values = TitleValues(title);
    values.Set("style", new_data["style"]);
    return Make("format",
                title ? "Changed " + Quoted(*title) + " to the " + style + " style"
                      : "Changed to the " + style + " style",
                "styleChanged", std::move(values));
  }
  // Maps data keys to the words used in labels. If bold and fontSize both change, the label is
  // "Text weight, size changed" and parts is ["weight","size"].
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kParts = {{
      {"bold", "weight"},
      {"align", "alignment"},
      {"fontSize", "size"},
      {"list", "bullets"},
  }};
  std::string parts;
  Json part_words = Json::Array();
  for (const auto& [key, word] : kParts) {
    // The Has comparison also catches a key that appears or disappears while its looked-up value
    // compares equal.
    if (old_data[key] == new_data[key] && old_data.Has(key) == new_data.Has(key)) continue;
    if (!parts.empty()) parts += ", ";
    parts += word;
    part_words.PushBack(word);
  }
  if (!parts.empty()) {
    Json values = TitleValues(title);
    values.Set("parts", std::move(part_words));
    return Make("format",
                title ? "Changed the text " + parts + " of " + Quoted(*title)
                      : "Text " + parts + " changed",
                "textAttributesChanged", std::move(values));
  }
  return Make("format", title ? "Changed " + Quoted(*title) : "Appearance changed",
              "appearanceChanged", TitleValues(title));
}

// A note appearing or disappearing yields one created or deleted change. Otherwise a plainText
// difference yields a text change, which gets a block diff and summary only when both sides have a
// blocks array.
std::vector<Change> NoteChanges(const Json* old_note, const Json* new_note) {
  std::vector<Change> out;
  if (old_note == nullptr && new_note == nullptr) return out;
  if (old_note == nullptr) {
    out.push_back(Make("created", "Note content added", "noteContentAdded"));
    return out;
  }
  if (new_note == nullptr) {
    out.push_back(Make("deleted", "Note content removed", "noteContentRemoved"));
    return out;
  }
  const Json& old_blocks = (*old_note)["blocks"];
  const Json& new_blocks = (*new_note)["blocks"];
  const bool both_blocks = old_blocks.is_array() && new_blocks.is_array();
  bool text_changed = false;
  bool lines_added_or_removed = false;
  if (!((*old_note)["plainText"] == (*new_note)["plainText"])) {
    Change c = Make("text", "Text changed", "textChanged");
    c.diff = TextDiff(PlainText(old_note), PlainText(new_note));
    if (both_blocks) {
      std::vector<BlockDiffEntry> blocks = BlockDiff(old_blocks, new_blocks);
      lines_added_or_removed = HasAddedOrRemoved(blocks);
      c.summary = "Text changed: " + BlockSummary(blocks);
      c.blocks = std::move(blocks);
    }
    out.push_back(std::move(c));
    text_changed = true;
  }
  // The style check is skipped when lines were added or removed, because styled lines coming or
  // going would change the fingerprint on their own. When the text also changed, the label becomes
  // "Text styles changed" instead of "Formatting changed".
  if (!lines_added_or_removed && StyleFingerprint(old_blocks) != StyleFingerprint(new_blocks)) {
    Change c = Make("format", text_changed ? "Text styles changed" : "Formatting changed",
                    text_changed ? "textStylesChanged" : "formattingChanged");
    c.detail = "Bold, headings, lists, colors or other styling.";
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Change> HighlightChanges(const Json& old_highlights, const Json& new_highlights) {
  std::vector<Change> out;
  const auto with_page = [](std::string label, const Json& h, std::string_view kind) {
    // The key is chosen by searching the label for "added" or "edited", so the labels below must
    // keep those words. "Highlight removed from page " contains neither and falls through to
    // highlightRemoved.
    const std::string_view key = label.find("added") != std::string::npos    ? "highlightAdded"
                                 : label.find("edited") != std::string::npos ? "highlightEdited"
                                                                             : "highlightRemoved";
    Change c = Make(kind, std::move(label) + PageText(h["page"]), key, V({{"page", h["page"]}}));
    c.page = h["page"];
    return WithDetail(std::move(c), h["text"].AsString());
  };
  // Additions and edits follow the new list's order, and removals follow the old list's order
  // after them. A highlight whose id exists on both sides counts as edited on any difference at
  // all.
  for (const Json& h : new_highlights.items()) {
    const Json* old = FindById(old_highlights, h["id"].AsString());
    if (old == nullptr) {
      out.push_back(with_page("Highlight added on page ", h, "annotation"));
    } else if (!(*old == h)) {
      out.push_back(with_page("Highlight edited on page ", h, "annotation"));
    }
  }
  for (const Json& h : old_highlights.items()) {
    if (FindById(new_highlights, h["id"].AsString()) == nullptr) {
      out.push_back(with_page("Highlight removed from page ", h, "deleted"));
    }
  }
  return out;
}

// Produces one-line summaries for an item seen inside a folder's history; the caller has already
// resolved the title. A folder turning into a non-folder item, or the reverse, yields nothing
// here.
std::vector<Change> ItemChangesInFolder(const Json& old_item, const Json& new_item,
                                        const Json* old_note, const Json* new_note,
                                        const std::string& title) {
  std::vector<Change> out;
  const bool old_folder = IsCanvasRecord(old_item);
  const bool new_folder = IsCanvasRecord(new_item);
  const std::string quoted = Quoted(title);
  if (old_folder && new_folder) {
    const std::string_view before = old_item["name"].AsString();
    const std::string_view after = new_item["name"].AsString();
    if (before != after) {
      out.push_back(Make("text", "Renamed folder " + Quoted(before) + " to " + Quoted(after),
                         "renamedFolder", V({{"from", before}, {"to", after}})));
    }
    if (!(DataOf(old_item)["color"] == DataOf(new_item)["color"]) ||
        DataOf(old_item).Has("color") != DataOf(new_item).Has("color")) {
      out.push_back(AppearanceChange(old_item, new_item, title));
    }
    // [stripped items, edges, threads] compared without building the stripped copies.
    const auto same_items = [](const Json& a, const Json& b) {
      if (a.size() != b.size()) return false;
      for (size_t k = 0; k < a.size(); ++k) {
        if (!SameStrippedItem(a[k], b[k])) return false;
      }
      return true;
    };
    if (!same_items(old_item["items"], new_item["items"]) ||
        !(old_item["edges"] == new_item["edges"]) ||
        !(old_item["threads"] == new_item["threads"])) {
      // The difference in FolderItemCount decides the wording. Going from 5 to 7 items gives
      // "Added 2 items inside “X”", while an equal count with changed contents gives "Edited items
      // inside “X”".
      const ptrdiff_t diff = static_cast<ptrdiff_t>(CountedItems(new_item)) -
                             static_cast<ptrdiff_t>(CountedItems(old_item));
      if (diff > 0) {
        out.push_back(Make("text",
                           "Added " + PluralCount(diff, "item", "items") + " inside " + quoted,
                           "addedItemsInside", V({{"count", diff}, {"title", title}})));
      } else if (diff < 0) {
        out.push_back(Make("text",
                           "Removed " + PluralCount(-diff, "item", "items") + " inside " + quoted,
                           "removedItemsInside", V({{"count", -diff}, {"title", title}})));
      } else {
        out.push_back(Make("text", "Edited items inside " + quoted, "editedItemsInside",
                           V({{"title", title}})));
      }
    }
    return out;
  }
  if (old_folder || new_folder) return out;

  const std::string_view before = old_item["name"].AsString();
  const std::string_view after = new_item["name"].AsString();
  // A rename is reported only when both names are non-empty. Naming or clearing a name falls
  // through to the text comparison, where it can appear as "Edited".
  if (!before.empty() && !after.empty() && before != after) {
    out.push_back(Make("text", "Renamed " + Quoted(before) + " to " + Quoted(after), "renamed",
                       V({{"from", before}, {"to", after}})));
  } else if (ItemText(old_item, old_note) != ItemText(new_item, new_note)) {
    out.push_back(Make("text", "Edited " + quoted, "edited", V({{"title", title}})));
  }
  // Formatting is reported only when no rename or edit was found, and only when both sides are
  // block notes with notes present.
  if (out.empty() && ItemType(old_item) == kTypeBlockNote && ItemType(new_item) == kTypeBlockNote &&
      old_note != nullptr && new_note != nullptr &&
      StyleFingerprint((*old_note)["blocks"]) != StyleFingerprint((*new_note)["blocks"])) {
    out.push_back(Make("format", "Formatted " + quoted, "formatted", V({{"title", title}})));
  }
  if (!SameSize(old_item, new_item)) {
    out.push_back(Make("layout", "Resized " + quoted, "resized", V({{"title", title}})));
  }
  LayoutFlags(old_item, new_item, title, &out);
  if (ItemType(old_item) == kTypeFile && ItemType(new_item) == kTypeFile) {
    const Json& a = DataOf(old_item)["highlights"];
    const Json& b = DataOf(new_item)["highlights"];
    // A missing or non-array highlights value counts as an empty list.
    const Json old_list = a.is_array() ? a : Json::Array();
    const Json new_list = b.is_array() ? b : Json::Array();
    if (!(old_list == new_list)) {
      const ptrdiff_t diff =
          static_cast<ptrdiff_t>(new_list.size()) - static_cast<ptrdiff_t>(old_list.size());
      if (diff > 0) {
        out.push_back(Make(
            "annotation", "Added " + PluralCount(diff, "highlight", "highlights") + " in " + quoted,
            "addedHighlights", V({{"count", diff}, {"title", title}})));
      } else if (diff < 0) {
        out.push_back(
            Make("annotation",
                 "Removed " + PluralCount(-diff, "highlight", "highlights") + " in " + quoted,
                 "removedHighlights", V({{"count", -diff}, {"title", title}})));
      } else {
        out.push_back(Make("annotation", "Edited highlights in " + quoted, "editedHighlights",
                           V({{"title", title}})));
      }
    }
  } else if (out.empty() && !SameStrippedItem(old_item, new_item)) {
    out.push_back(AppearanceChange(old_item, new_item, title));
  }
  return out;
}

std::vector<Change> FolderChanges(const Json& old_folder, const Json& new_folder,
                                  const VersionView& old_view, const VersionView& new_view) {
  std::vector<Change> out;
  // The output order is: name, color, items that were added or changed (in new order), items that
  // were removed, edges, then threads.
  if (std::optional<Change> name = NameChange(old_folder, new_folder)) out.push_back(*name);
  if (!(DataOf(old_folder)["color"] == DataOf(new_folder)["color"]) ||
      DataOf(old_folder).Has("color") != DataOf(new_folder).Has("color")) {
    Change c = AppearanceChange(old_folder, new_folder, std::nullopt);
    c.label = "Folder color changed";
    c.key = "folderColorChanged";
    // The folder color change uses its own label and key, and has no title to put in values.
    c.values = Json::Object();
    out.push_back(std::move(c));
  }
  const Json& old_items = old_folder["items"];
  const Json& new_items = new_folder["items"];
  // The string_view keys point into old_folder's JSON, which outlives the map. With duplicate ids,
  // emplace keeps the first item.
  std::unordered_map<std::string_view, const Json*> old_by_id;
  for (const Json& item : old_items.items()) old_by_id.emplace(item["id"].AsString(), &item);
  std::unordered_set<std::string_view> new_ids;
  // Study canvases follow their file card and are never shown as items of a folder.
  for (const Json& item : new_items.items()) {
    // The id is recorded before the study-canvas skip, and the removal loop skips study canvases
    // as well, so they are reported neither as added nor as removed.
    new_ids.insert(item["id"].AsString());
    if (IsStudyCanvas(item)) continue;
    const Json* new_note = new_view.NoteOf(item);
    const std::string title = ItemTitle(item, new_note);
    auto old = old_by_id.find(item["id"].AsString());
    if (old == old_by_id.end()) {
      // For example: "Added sticky note “Plan”".
      out.push_back(Make("created", "Added " + Lower(KindName(item)) + " " + Quoted(title),
                         "addedItem", V({{"kind", KindKey(item)}, {"title", title}})));
      continue;
    }
    for (Change& c :
         ItemChangesInFolder(*old->second, item, old_view.NoteOf(*old->second), new_note, title)) {
      out.push_back(std::move(c));
    }
  }
  for (const Json& item : old_items.items()) {
    if (IsStudyCanvas(item) || new_ids.count(item["id"].AsString()) > 0) continue;
    const std::string title = ItemTitle(item, old_view.NoteOf(item));
    out.push_back(Make("deleted", "Removed " + Lower(KindName(item)) + " " + Quoted(title),
                       "removedItem", V({{"kind", KindKey(item)}, {"title", title}})));
  }

  const Json& old_edges = old_folder["edges"];
  const Json& new_edges = new_folder["edges"];
  for (const Json& edge : new_edges.items()) {
    const EdgeName names = NameEdge(edge, new_folder, new_view);
    const Json* old = FindById(old_edges, edge["id"].AsString());
    if (old == nullptr) {
      out.push_back(Make("relationship", "Connected " + names.text, "connected", names.values));
    } else if (!((*old)["label"] == edge["label"]) || old->Has("label") != edge.Has("label")) {
      const Json& label = edge["label"];
      if (label.is_string() && !label.AsString().empty()) {
        Json values = names.values;
        values.Set("label", label);
        out.push_back(Make("relationship",
                           "Labelled connection " + names.text + " " + Quoted(label.AsString()),
                           "labelledConnection", std::move(values)));
      } else {
        out.push_back(Make("relationship", "Cleared the label of " + names.text,
                           "clearedConnectionLabel", names.values));
      }
    } else if (!(*old == edge)) {
      out.push_back(Make("relationship", "Restyled connection " + names.text, "restyledConnection",
                         names.values));
    }
  }
  for (const Json& edge : old_edges.items()) {
    if (FindById(new_edges, edge["id"].AsString()) == nullptr) {
      // A removed edge is named from the old folder and old view, because its ends may no longer
      // exist in the new version.
      const EdgeName names = NameEdge(edge, old_folder, old_view);
      out.push_back(
          Make("relationship", "Disconnected " + names.text, "disconnected", names.values));
    }
  }

  const Json& old_threads = old_folder["threads"];
  const Json& new_threads = new_folder["threads"];
  // Reads the first comment's text. Each caller checks that comments is non-empty before calling
  // it.
  const auto first_text = [](const Json& t) { return t["comments"][0]["text"].AsString(); };
  for (const Json& thread : new_threads.items()) {
    const Json* old = FindById(old_threads, thread["id"].AsString());
    const Json& comments = thread["comments"];
    if (old == nullptr) {
      out.push_back(WithDetail(Make("annotation", "Comment added", "commentAdded"),
                               comments.empty() ? "" : first_text(thread)));
      continue;
    }
    // Only the step from unresolved to resolved is reported; reopening a thread produces no
    // change.
    if (!(*old)["resolved"].AsBool() && thread["resolved"].AsBool()) {
      out.push_back(WithDetail(Make("annotation", "Comment resolved", "commentResolved"),
                               comments.empty() ? "" : first_text(thread)));
    }
    // A reply is detected only by the comment count growing, and the newest comment's text becomes
    // the detail.
    if (comments.size() > (*old)["comments"].size()) {
      out.push_back(WithDetail(Make("annotation", "Replied to a comment", "repliedToComment"),
                               comments[comments.size() - 1]["text"].AsString()));
    }
  }
  for (const Json& thread : old_threads.items()) {
    if (FindById(new_threads, thread["id"].AsString()) == nullptr) {
      out.push_back(WithDetail(Make("annotation", "Comment deleted", "commentDeleted"),
                               thread["comments"].empty() ? "" : first_text(thread)));
    }
  }
  return out;
}

// With no previous state, the version is the start of history. An item appearing or disappearing
// yields a single created or deleted change. Otherwise moves, folder contents, kind changes and
// per-type differences are collected in that order.
std::vector<Change> DescribeItemChanges(const std::optional<ItemState>& old_state,
                                        const ItemState& new_state, const VersionView* old_view,
                                        const VersionView& new_view) {
  std::vector<Change> out;
  if (!old_state) {
    Change c = Make("created", "Oldest saved version", "oldestVersion");
    c.detail = "History starts here.";
    out.push_back(std::move(c));
    return out;
  }
  if (!old_state->exists() && new_state.exists()) {
    out.push_back(Make("created", KindName(new_state.item) + " created", "itemCreated",
                       V({{"kind", KindKey(new_state.item)}})));
    return out;
  }
  if (old_state->exists() && !new_state.exists()) {
    out.push_back(Make("deleted", KindName(old_state->item) + " deleted", "itemDeleted",
                       V({{"kind", KindKey(old_state->item)}})));
    return out;
  }
  if (!new_state.exists()) return out;
  const Json& before = old_state->item;
  const Json& after = new_state.item;
  // A move is reported only when both parents are known and their ids differ.
  if (!old_state->parent.is_null() && !new_state.parent.is_null() &&
      old_state->parent["id"].AsString() != new_state.parent["id"].AsString()) {
    const std::string_view from = old_state->parent["name"].AsString();
    const std::string_view to = new_state.parent["name"].AsString();
    out.push_back(Make("layout", "Moved from " + Quoted(from) + " to " + Quoted(to), "movedBetween",
                       V({{"from", from}, {"to", to}})));
  }
  const bool old_folder = IsCanvasRecord(before);
  const bool new_folder = IsCanvasRecord(after);
  if (old_folder && new_folder) {
    // Used when no old view is given, so that notes of old folder items are looked up in an empty
    // view.
    static const VersionView kEmpty;
    for (Change& c :
         FolderChanges(before, after, old_view != nullptr ? *old_view : kEmpty, new_view)) {
      out.push_back(std::move(c));
    }
    return out;
  }
  if (old_folder || new_folder) {
    out.push_back(Make("format",
                       "Changed from " + Lower(KindName(before)) + " to " + Lower(KindName(after)),
                       "changedKind", V({{"from", KindKey(before)}, {"to", KindKey(after)}})));
    return out;
  }
  if (std::optional<Change> name = NameChange(before, after)) out.push_back(*name);
  if (!SameSize(before, after)) out.push_back(Make("layout", "Resized", "resized"));
  LayoutFlags(before, after, std::nullopt, &out);

  const std::string_view type = ItemType(after);
  // When two non-folder item types differ, only the name, size and flag changes found above are
  // reported.
  if (ItemType(before) != type) return out;
  const Json& old_data = DataOf(before);
  const Json& new_data = DataOf(after);
  // A sticky can report both a text change and an appearance change. Other non-note types report
  // only one: a text change if their main text differs, otherwise an appearance change.
  if (type == kTypeBlockNote) {
    for (Change& c : NoteChanges(NoteIfAny(old_state->note), NoteIfAny(new_state.note))) {
      out.push_back(std::move(c));
    }
  } else if (type == kTypeSticky) {
    if (!(old_data["text"] == new_data["text"])) {
      out.push_back(TextChange(old_data["text"].AsString(), new_data["text"].AsString()));
    }
    if (!SameExcept(old_data, new_data, "text")) {
      out.push_back(AppearanceChange(before, after, std::nullopt));
    }
  } else if (type == kTypeFile) {
    for (Change& c : HighlightChanges(old_data["highlights"], new_data["highlights"])) {
      out.push_back(std::move(c));
    }
  } else if (!(old_data == new_data)) {
    const std::string_view a = MainText(old_data);
    const std::string_view b = MainText(new_data);
    if (a == b) {
      out.push_back(AppearanceChange(before, after, std::nullopt));
    } else {
      out.push_back(TextChange(a, b));
    }
  }
  return out;
}

// Returns nullopt when the state matches the last kept one, or while the item has not appeared
// yet. In that case absent_before_ is set, so the first version containing the item is compared
// with an empty ItemState, rather than being marked as the oldest version. Each view is kept in a
// shared_ptr, so it stays alive as last_view_ for the next comparison; last_ and last_view_ are
// updated only after the changes have been described.
std::optional<ItemRevision> ItemHistoryBuilder::Add(HistoryVersion version) {
  auto view = std::make_shared<const VersionView>(std::move(version.view));
  ItemState state = FindItemState(*view, id_);
  if (last_ && SameItemState(state, *last_)) return std::nullopt;
  if (!last_ && !state.exists()) {
    absent_before_ = true;
    return std::nullopt;
  }
  std::optional<ItemState> previous = last_;
  if (!previous && absent_before_) previous = ItemState{};
  ItemRevision revision;
  revision.record = std::move(version.record);
  revision.created_at = version.created_at;
  revision.changes = DescribeItemChanges(previous, state, last_view_.get(), *view);
  revision.state = state;
  last_ = std::move(state);
  last_view_ = std::move(view);
  return revision;
}

std::vector<ItemRevision> ItemHistory(std::string_view id, std::vector<HistoryVersion> versions) {
  // Versions are ordered by created_at. Within one moment, a version with a null record (the
  // current state) comes last, and stored versions follow record id; stable_sort keeps the input
  // order for complete ties. The kept revisions are reversed afterwards, so the result runs newest
  // first.
  std::stable_sort(versions.begin(), versions.end(),
                   [](const HistoryVersion& a, const HistoryVersion& b) {
                     if (a.created_at != b.created_at) return a.created_at < b.created_at;
                     // The current state sorts after stored versions of the same moment.
                     if (a.record.is_null() != b.record.is_null()) return b.record.is_null();
                     return a.record["id"].AsInt() < b.record["id"].AsInt();
                   });
  ItemHistoryBuilder builder{std::string(id)};
  std::vector<ItemRevision> kept;
  for (HistoryVersion& v : versions) {
    if (std::optional<ItemRevision> r = builder.Add(std::move(v))) kept.push_back(std::move(*r));
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

}  // namespace orvane
