// Readable descriptions of what changed in one card or folder between two versions, and the
// history of an item across versions.
//
// The sentences are the program's own texts, in English, as every engine message is; the
// interface shows `label`, `detail` and `summary` as they come. Titles inside sentences are
// items' display names (engine/canvas/card_text.h) in curly quotes.
//
// Thread-safety: pure functions over values; any thread.
#ifndef ORVANE_ENGINE_HISTORY_CHANGE_DESCRIPTION_H_
#define ORVANE_ENGINE_HISTORY_CHANGE_DESCRIPTION_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/history/block_diff.h"
#include "engine/history/text_diff.h"
#include "engine/history/version_compare.h"

namespace orvane {

// The colour of an item as a change shows it: a hex value when there is one, and a label.
struct ColorInfo {
  std::optional<std::string> hex;
  std::string label;
  bool operator==(const ColorInfo&) const = default;
};

// One line of a description.
struct Change {
  // created, deleted, text, format, layout, relationship or annotation.
  std::string kind;
  std::string label;
  // The sentence for the interface's translation tables: a key naming the sentence
  // ("renamed", "colorChanged", ...) and the values it fills in ({from, to}, {title}, {count,
  // title}, {kind}, ...). Kinds in values are KindKey words; a title is absent from a sentence
  // that has none (a change of the item itself rather than of one inside a folder).
  std::string key;
  Json values;
  std::optional<std::string> detail;
  std::optional<std::string> summary;
  std::optional<std::pair<ColorInfo, ColorInfo>> colors;  // from, to
  Json page;                                              // a page number, or null
  std::optional<std::vector<TextSegment>> diff;
  std::optional<std::vector<BlockDiffEntry>> blocks;
};

// {kind, label, key, values, detail?, summary?, colors? {from, to} each {hex (null when none),
// label}, page?, diff?, blocks?}.
Json ToJson(const Change& change);
Json ToJson(const std::vector<Change>& changes);

// "Canvas" (the root), "Folder", "Note", "Sticky note", "PDF" or "File", "Image",
// "PDF excerpt", "Text", "Link", "Arrow", "Section"; "Item" for null or another kind.
std::string KindName(const Json& item);
// "canvas", "folder", "note", "sticky", "pdf", "file", "image", "excerpt", "text", "link",
// "arrow", "section"; "item" for null or another kind.
std::string_view KindKey(const Json& item);
// The display name (with the note's plain text for a note card), or "Deleted item" for null.
std::string ItemTitle(const Json& item, const Json* note);

// The colour information of an item, none when its kind has none.
std::optional<ColorInfo> ColorOf(const Json& item);

// The appearance change of a card or folder between two states, titled when `title` is given.
Change AppearanceChange(const Json& old_item, const Json& new_item,
                        const std::optional<std::string>& title);

// The changes of the note of a note card between two states (either may be null).
std::vector<Change> NoteChanges(const Json* old_note, const Json* new_note);

// The changes of a file card's highlights.
std::vector<Change> HighlightChanges(const Json& old_highlights, const Json& new_highlights);

// The changes of a folder's contents: name, colour, items added, changed and removed,
// connections and comment threads. The views give the notes of the folders' cards.
std::vector<Change> FolderChanges(const Json& old_folder, const Json& new_folder,
                                  const VersionView& old_view, const VersionView& new_view);

// The short changes of one item inside a folder, titled `title`.
std::vector<Change> ItemChangesInFolder(const Json& old_item, const Json& new_item,
                                        const Json* old_note, const Json* new_note,
                                        const std::string& title);

// The changes of one item between two states. `old_state` is none when there is no earlier
// state at all (the item's history starts here).
std::vector<Change> DescribeItemChanges(const std::optional<ItemState>& old_state,
                                        const ItemState& new_state, const VersionView* old_view,
                                        const VersionView& new_view);

// One version as an item history reads it: its record (null for the current state) and
// content.
struct HistoryVersion {
  Json record;  // the VersionRecord, or null for "now"
  int64_t created_at = 0;
  VersionView view;
};

// One entry of an item's history.
struct ItemRevision {
  Json record;  // the version's record, or null for "now"
  int64_t created_at = 0;
  ItemState state;
  std::vector<Change> changes;
};

// An item's history built one version at a time, oldest first, holding only the last kept
// state and its version (so a long history of a large space is never all in memory). A
// version whose state equals the last kept one is skipped; while nothing is kept and the item
// is absent it did not exist yet; otherwise the changes from the last kept state are
// described and the revision kept.
class ItemHistoryBuilder {
 public:
  explicit ItemHistoryBuilder(std::string id) : id_(std::move(id)) {}
  // REQUIRES: versions come oldest first. Returns the revision when this version is kept.
  std::optional<ItemRevision> Add(HistoryVersion version);

 private:
  std::string id_;
  bool absent_before_ = false;
  std::optional<ItemState> last_;
  std::shared_ptr<const VersionView> last_view_;
};

// The history of item `id` ("root" for the root canvas) over `versions` in any order (sorted
// oldest first by createdAt, the current state after stored versions of the same moment, then
// by id) through ItemHistoryBuilder; the kept revisions newest first.
std::vector<ItemRevision> ItemHistory(std::string_view id, std::vector<HistoryVersion> versions);

}  // namespace orvane

#endif  // ORVANE_ENGINE_HISTORY_CHANGE_DESCRIPTION_H_
