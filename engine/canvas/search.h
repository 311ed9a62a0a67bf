// Finding notes, folders and cards anywhere in a space, computed in memory from the document and
// the notes index: one entry per searchable thing, hashtags, and a ranked search over the
// entries. The note editor's link suggestions and the search box both read these.
//
// Case is folded per character (ICU's simple lower-case mapping), and snippet lengths count
// characters (code points).
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_SEARCH_H_
#define ORVANE_ENGINE_CANVAS_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/storage/document_store.h"

namespace orvane {

// The longest query a search takes, in characters.
inline constexpr size_t kMaxQueryLength = 1000;

// Whether `a` and `b` are the same text but for case (folded as the search folds it).
bool SameIgnoringCase(std::string_view a, std::string_view b);

struct SearchEntry {
  std::string id;
  // canvas, note, sticky, text, link, file, image, excerpt or section.
  std::string kind;
  std::string title;
  std::string text;                       // what the words are also looked for in
  std::string canvas_id;                  // the canvas holding it; empty for the root
  std::vector<std::string> ancestor_ids;  // the root down to the holding canvas
  std::vector<std::string> path;          // their names (study canvases add none)
  std::vector<std::string> tags;
  int64_t updated_at = 0;  // ms; 0 when unknown
  std::optional<std::string> snippet;
  // The title and text case-folded as the search folds queries, made once by
  // BuildSearchEntries so a search per key press folds only the query. Left empty by entries
  // made otherwise; the search then folds the title and text itself.
  std::string folded_title;
  std::string folded_text;

  // {id, kind, title, canvasId (null for the root), ancestorIds, path, tags, updatedAt,
  // snippet?}; the text stays here.
  Json ToJson() const;
};

// The entries of the tree under `root`, the root canvas first, then depth-first: a folder is a
// `canvas` entry; a study canvas adds none, but its contents are walked with the path of the
// canvas holding it (its id still among their ancestors); a note card is a `note` entry (its
// text and time from `notes`). With `with_cards`, every other card is an entry too (arrows
// excepted): a sticky's text and creation time, a text card's text, a link's title,
// description, site name and address (one per line), a file's name, a picture's file name and
// alt text, an excerpt's text and note, a section's name. Tags: the hashtags of the text, and
// an excerpt's own `tags`.
std::vector<SearchEntry> BuildSearchEntries(const Json& root, const NotesSnapshot& notes,
                                            bool with_cards);

// The hashtags of `text`: every "#" at the start or after white space or one of ( [ { , ;
// followed by a letter, digit or "_", with the run of letters, digits, "_", "/" and "-" after
// it; the run without trailing "/" and "-", lower-cased, kept when it holds a letter; each once,
// in order of appearance.
std::vector<std::string> Hashtags(std::string_view text);

// The entries of the last tree and notes asked for, with and without cards, made again only
// when the root or the notes snapshot is another one (not compared by content): a search per
// key press then costs the search, not the walk. Holds handles to what it was built from, so
// identities stay meaningful (and that tree stays alive until the next change).
// Thread-safety: none; use from one thread (the engine loop).
class SearchEntryCache {
 public:
  const std::vector<SearchEntry>& Get(const Json& root, const NotesSnapshot& notes,
                                      bool with_cards);

 private:
  struct Slot {
    bool built = false;
    Json root;
    NotesSnapshot notes;
    std::vector<SearchEntry> entries;
  };
  Slot slots_[2];  // without cards, with cards
};

struct TagCount {
  std::string tag;
  int64_t count = 0;
  bool operator==(const TagCount&) const = default;
};
// For each tag, the number of entries carrying it: highest count first, then alphabetically.
std::vector<TagCount> TagCounts(const std::vector<SearchEntry>& entries);

struct SearchOptions {
  size_t limit = 50;
  std::vector<std::string> kinds;  // empty: every kind
  std::string within;              // a canvas id: only what lies inside it; empty: anywhere
  std::string skip_id;             // an entry left out (the note being edited); empty: none
};

// The entries matching `query`: lower-cased and split on white space; words of "#" and more
// are tag filters (an entry must carry a tag starting with each), the rest search words. Kinds
// and `within` filter first. Without search words: when no filter at all is active only notes
// are kept; newest first, at most `limit`, no snippets. With search words each entry scores,
// per word, 3 when its title starts with it, else 2 when the title holds it, else 1 when the
// text holds it, else the entry is dropped; when a word was found only in the text, the
// snippet is the text (white space runs made single spaces) from 48 characters before the
// first such word to 48 after it, with "…" where cut. Highest score first, then newest, at
// most `limit`.
std::vector<SearchEntry> SearchEntries(const std::vector<SearchEntry>& entries,
                                       std::string_view query, const SearchOptions& options);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_SEARCH_H_
