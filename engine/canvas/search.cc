/*
 * Turns a document tree and a notes snapshot into flat search entries, finds hashtags, counts tags
 * and ranks entries against a query. BuildSearchEntries adds the root entry, lets Walk visit the
 * canvases depth-first, and then folds each title and text once with Fold. SearchEntries
 * lower-cases the query, splits it into tag filters and words, filters and scores entries by byte
 * search on the folded UTF-8, sorts them, and copies and cuts snippets only for the entries it
 * returns. SearchEntryCache keeps one built list with cards and one without, and rebuilds a list
 * only when the root or the notes snapshot is a different node. Invalid UTF-8 reads as U+FFFD
 * wherever text is decoded or folded.
 */
#include "engine/canvas/search.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "engine/canvas/card_text.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

// Each code point takes at least one byte, so s.size() bounds the output length. U8_NEXT yields a
// negative value for an invalid sequence, and that becomes U+FFFD.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

// A value that U8_APPEND reports as an error is left out of the output instead of stopping the
// encoding.
std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    uint8_t buf[U8_MAX_LENGTH];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (error) continue;
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  return out;
}

// Maps each code point to one code point, so the length never changes; Snippet relies on this when
// it uses a position found in Lower(flat) to cut flat.
std::u32string Lower(std::u32string s) {
  for (char32_t& c : s) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return s;
}

// Encode(Lower(Decode(s))) without the two conversions: ASCII is lowered byte by byte, and
// only other characters go through ICU.
std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  while (i < n) {
    const uint8_t b = bytes[i];
    // A byte below 0x80 is a whole ASCII character, so only 'A' to 'Z' shift by 0x20: 'Q' (0x51)
    // becomes 'q' (0x71).
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    // Invalid bytes become U+FFFD as Decode makes them, so folded text matches a query that went
    // through Lower(Decode(...)).
    c = c < 0 ? 0xFFFD : u_tolower(c);
    uint8_t buf[U8_MAX_LENGTH];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, U8_MAX_LENGTH, c, error);
    if (!error) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  return out;
}

bool IsSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool IsLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
// "/" and "-" are not tag characters: Hashtags accepts them only after a tag has started and trims
// them from its end.
bool IsTagChar(char32_t c) {
  return IsLetter(c) || u_isdigit(static_cast<UChar32>(c)) || c == U'_';
}

// Splits only on Unicode white space and never yields an empty word, so a blank query gives no
// words.
std::vector<std::u32string> Words(const std::u32string& lower) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (char32_t c : lower) {
    if (IsSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A missing or non-string field reads as an empty view, so absent card data simply contributes no
// text.
std::string_view Str(const Json& v) { return v.is_string() ? v.AsString() : std::string_view(); }

// The kind of entry a card makes, or "" for none.
std::string_view EntryKind(std::string_view type) {
  // A type missing from this table, such as an arrow, maps to "" and makes no entry.
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {kTypeBlockNote, "note"},  {kTypeSticky, "sticky"},  {kTypeText, "text"},
      {kTypeLink, "link"},       {kTypeFile, "file"},      {kTypeImage, "image"},
      {kTypeExcerpt, "excerpt"}, {kTypeSection, "section"}};
  for (const auto& [t, kind] : kKinds) {
    if (t == type) return kind;
  }
  return "";
}

// Empty parts still get their line break: a link with no description gives "title\n\nsite\nurl",
// with the lines keeping their positions.
std::string JoinLines(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (std::string_view p : parts) {
    if (!first) out += '\n';
    out += p;
    first = false;
  }
  return out;
}

// Where the walk stands: the canvas id, the ids from the root down to that canvas, and the names
// of its non-study canvases.
struct Place {
  std::string canvas_id;
  std::vector<std::string> ancestor_ids;
  std::vector<std::string> path;
};

// Hashtags found in the text come first, then the card's own string tags that are not already
// present; a null or non-array list adds nothing.
void AddTags(SearchEntry* e, const Json* own) {
  e->tags = Hashtags(e->text);
  if (own != nullptr && own->is_array()) {
    for (const Json& t : own->items()) {
      if (t.is_string() &&
          std::find(e->tags.begin(), e->tags.end(), t.AsString()) == e->tags.end()) {
        e->tags.emplace_back(t.AsString());
      }
    }
  }
}

void Walk(const Json& canvas, const Place& place, const NotesSnapshot& notes, bool with_cards,
          std::vector<SearchEntry>* out) {
  // Explicit stack: folders nest as deep as the document allows.
  std::vector<std::pair<const Json*, Place>> stack = {{&canvas, place}};
  while (!stack.empty()) {
    // The pair is moved out before pop_back destroys the stack slot.
    auto [current, here] = std::move(stack.back());
    stack.pop_back();
    const Json& items = (*current)["items"];
    // Folders found here are walked after this canvas's cards, in order.
    std::vector<std::pair<const Json*, Place>> folders;
    for (const Json& item : items.items()) {
      const std::string id(Str(item["id"]));
      // Every nested canvas is descended into with its id appended to the ancestors, but a study
      // canvas adds neither a name to the path nor an entry: excerpt e1 gets ancestors root, f1,
      // study and path Home, Work.
      if (IsCanvasRecord(item)) {
        Place inner;
        inner.canvas_id = id;
        inner.ancestor_ids = here.ancestor_ids;
        inner.ancestor_ids.push_back(id);
        inner.path = here.path;
        if (!IsStudyCanvas(item)) {
          inner.path.emplace_back(Str(item["name"]));
          SearchEntry e;
          e.id = id;
          e.kind = "canvas";
          e.title = std::string(Str(item["name"]));
          // The folder's own entry takes the place of the canvas holding it, so "within" a folder
          // does not match the folder itself.
          e.canvas_id = here.canvas_id;
          e.ancestor_ids = here.ancestor_ids;
          e.path = here.path;
          out->push_back(std::move(e));
        }
        folders.emplace_back(&item, std::move(inner));
        continue;
      }
      const std::string_view kind = EntryKind(ItemType(item));
      // Without with_cards only notes pass; a kind of "" never does.
      if (kind.empty() || (kind != "note" && !with_cards)) continue;
      const Json& data = item["xynode"]["data"];
      SearchEntry e;
      e.id = id;
      e.kind = std::string(kind);
      e.canvas_id = here.canvas_id;
      e.ancestor_ids = here.ancestor_ids;
      e.path = here.path;
      const Json* own_tags = nullptr;
      if (kind == "note") {
        // A note missing from the snapshot keeps empty text and updated_at 0, so it sorts as
        // oldest.
        if (const Json* entry = notes.Find(id)) {
          e.text = std::string(Str((*entry)["plainText"]));
          if ((*entry)["updatedAt"].is_number()) e.updated_at = (*entry)["updatedAt"].AsInt();
        }
      } else if (kind == "sticky") {
        e.text = std::string(Str(data["text"]));
        if (data["createdAt"].is_number()) e.updated_at = data["createdAt"].AsInt();
      } else if (kind == "text") {
        e.text = std::string(Str(data["text"]));
      } else if (kind == "link") {
        e.text = JoinLines({Str(data["title"]), Str(data["description"]), Str(data["siteName"]),
                            Str(data["url"])});
      } else if (kind == "file") {
        e.text = std::string(Str(data["fileName"]));
      } else if (kind == "image") {
        e.text = JoinLines({Str(data["fileName"]), Str(data["alt"])});
      } else if (kind == "excerpt") {
        e.text = JoinLines({Str(data["text"]), Str(data["note"])});
        // The pointer points into the tree, which outlives this entry's AddTags call; when the
        // excerpt has no tags, AddTags gets null and adds none.
        own_tags = data.Find("tags");
      } else if (kind == "section") {
        e.text = std::string(Str(item["name"]));
      }
      // Only a note hands its text to DisplayName; every other kind passes an empty view.
      e.title = DisplayName(item, kind == "note" ? std::string_view(e.text) : std::string_view());
      AddTags(&e, own_tags);
      out->push_back(std::move(e));
    }
    // Depth-first in list order: the first folder is walked next.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) stack.push_back(std::move(*it));
  }
}

// The text with white space runs made single spaces, cut around `word` (lower-cased).
std::string Snippet(std::string_view text, const std::u32string& word) {
  // A space is emitted only before a following character and only once flat is non-empty, so white
  // space at the start and end disappears.
  std::u32string flat;
  bool space = false;
  for (char32_t c : Decode(text)) {
    if (IsSpace(c)) {
      space = true;
      continue;
    }
    if (space && !flat.empty()) flat.push_back(U' ');
    space = false;
    flat.push_back(c);
  }
  const size_t at = Lower(flat).find(word);
  size_t from = 0;
  // Without a match the snippet is the first 96 characters.
  size_t to = std::min<size_t>(flat.size(), 96);
  if (at != std::u32string::npos) {
    // With 100 "a", " needle", then 100 "b", at is 101, from is 53 and to is 155, which gives 47
    // a, " needle ", 47 b, with "…" on both sides.
    from = at > 48 ? at - 48 : 0;
    to = std::min(flat.size(), at + word.size() + 48);
  }
  std::string out = from > 0 ? "…" : "";
  out += Encode(std::u32string_view(flat).substr(from, to - from));
  if (to < flat.size()) out += "…";
  return out;
}

}  // namespace

// Goes through Decode and Lower rather than Fold, but both map invalid bytes to U+FFFD and lower
// the same way.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return Lower(Decode(a)) == Lower(Decode(b));
}

Json SearchEntry::ToJson() const {
  auto list = [](const std::vector<std::string>& v) {
    Json out = Json::Array();
    for (const std::string& s : v) out.PushBack(Json(s));
    return out;
  };
  // canvasId is null only when canvas_id is empty (the root); text and the folded fields are not
  // written.
  Json out = Json::Object({{"id", id},
                           {"kind", kind},
                           {"title", title},
                           {"canvasId", canvas_id.empty() ? Json() : Json(canvas_id)},
                           {"ancestorIds", list(ancestor_ids)},
                           {"path", list(path)},
                           {"tags", list(tags)},
                           {"updatedAt", updated_at}});
  if (snippet) out.Set("snippet", *snippet);
  return out;
}

std::vector<SearchEntry> BuildSearchEntries(const Json& root, const NotesSnapshot& notes,
                                            bool with_cards) {
  std::vector<SearchEntry> out;
  // The root entry keeps empty canvas_id, ancestors and path, while its children get the root's id
  // and name through the Place passed to Walk.
  SearchEntry home;
  home.id = std::string(Str(root["id"]));
  home.kind = "canvas";
  home.title = std::string(Str(root["name"]));
  out.push_back(home);
  Walk(root, Place{home.id, {home.id}, {home.title}}, notes, with_cards, &out);
  // The folding runs after the walk, so the root entry is folded too.
  for (SearchEntry& e : out) {
    e.folded_title = Fold(e.title);
    e.folded_text = Fold(e.text);
  }
  return out;
}

std::vector<std::string> Hashtags(std::string_view text) {
  const std::u32string s = Decode(text);
  std::vector<std::string> tags;
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != U'#') continue;
    // A "#" counts only at the start or after white space or one of ( [ { , ; so "a#b" and "c.#d"
    // give nothing.
    if (i > 0 && !IsSpace(s[i - 1]) &&
        std::u32string_view(U"([{,;").find(s[i - 1]) == std::u32string_view::npos) {
      continue;
    }
    if (i + 1 >= s.size() || !IsTagChar(s[i + 1])) continue;
    size_t end = i + 1;
    while (end < s.size() && (IsTagChar(s[end]) || s[end] == U'/' || s[end] == U'-')) ++end;
    size_t last = end;
    while (last > i + 1 && (s[last - 1] == U'/' || s[last - 1] == U'-')) --last;
    std::u32string tag = Lower(s.substr(i + 1, last - i - 1));
    // A run of digits and "_" alone is dropped: "#2024" gives nothing, "#2024x" is kept.
    if (std::any_of(tag.begin(), tag.end(), IsLetter)) {
      std::string utf8 = Encode(tag);
      // Duplicates are dropped after lower-casing, so "#Plan and #plan" yields "plan" once, in
      // first-seen order.
      if (seen.insert(utf8).second) tags.push_back(std::move(utf8));
    }
    // The scan resumes after the whole run, including any trimmed tail.
    i = end - 1;
  }
  return tags;
}

// std::map yields tags in byte order, and the stable sort by count keeps that order among equal
// counts: {a:2, b:2, c:1}.
std::vector<TagCount> TagCounts(const std::vector<SearchEntry>& entries) {
  std::map<std::string, int64_t> counts;
  for (const SearchEntry& e : entries) {
    for (const std::string& t : e.tags) ++counts[t];
  }
  std::vector<TagCount> out;
  for (auto& [tag, count] : counts) out.push_back({tag, count});
  std::stable_sort(out.begin(), out.end(),
                   [](const TagCount& a, const TagCount& b) { return a.count > b.count; });
  return out;
}

std::vector<SearchEntry> SearchEntries(const std::vector<SearchEntry>& entries,
                                       std::string_view query, const SearchOptions& options) {
  std::vector<std::u32string> words;
  std::vector<std::string> tag_filters;
  for (std::u32string& w : Words(Lower(Decode(query)))) {
    // A word is never empty, so w[0] exists; a lone "#" stays a search word.
    if (w[0] == U'#' && w.size() > 1) {
      tag_filters.push_back(Encode(std::u32string_view(w).substr(1)));
    } else {
      words.push_back(std::move(w));
    }
  }
  // The filters combine with AND. "within" tests ancestor_ids, and each tag filter is a prefix, so
  // "#gard" keeps an entry tagged "garden".
  auto kept = [&](const SearchEntry& e) {
    if (!options.skip_id.empty() && e.id == options.skip_id) return false;
    if (!options.kinds.empty() &&
        std::find(options.kinds.begin(), options.kinds.end(), e.kind) == options.kinds.end()) {
      return false;
    }
    if (!options.within.empty() && std::find(e.ancestor_ids.begin(), e.ancestor_ids.end(),
                                             options.within) == e.ancestor_ids.end()) {
      return false;
    }
    for (const std::string& f : tag_filters) {
      if (std::none_of(e.tags.begin(), e.tags.end(),
                       [&](const std::string& t) { return t.starts_with(f); })) {
        return false;
      }
    }
    return true;
  };

  // Folded words as UTF-8: per-character folding keeps the encoding, so byte search on folded
  // UTF-8 finds exactly the character matches.
  std::vector<std::string> folded_words;
  for (const std::u32string& w : words) folded_words.push_back(Encode(w));
  struct Scored {
    int score;
    const SearchEntry* entry;
    const std::u32string* text_only;  // the first word found only in the text, if any
  };
  std::vector<Scored> scored;
  // With no words every kept entry scores 0, so the sort orders them newest first; with no filter
  // at all only notes are kept.
  if (words.empty()) {
    const bool filtered = !options.kinds.empty() || !options.within.empty() || !tag_filters.empty();
    for (const SearchEntry& e : entries) {
      if (kept(e) && (filtered || e.kind == "note")) scored.push_back({0, &e, nullptr});
    }
  } else {
    std::string title_buffer;
    std::string text_buffer;
    for (const SearchEntry& e : entries) {
      if (!kept(e)) continue;
      const std::string* title = &e.folded_title;
      // Entries made without BuildSearchEntries have empty folded fields; they are folded here
      // into a buffer that is reused across entries.
      if (title->empty() && !e.title.empty()) {
        title_buffer = Fold(e.title);
        title = &title_buffer;
      }
      // The text is folded only when some word misses the title, and at most once per entry.
      const std::string* text = nullptr;  // folded on first need
      int score = 0;
      const std::u32string* text_only = nullptr;
      bool dropped = false;
      // For "plan", title "Quarterly plan" holds it but does not start with it, so that entry
      // scores 2, while "Ideas", whose text begins "Plant", scores 1 and gets a snippet.
      for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = folded_words[i];
        if (title->starts_with(w)) {
          score += 3;
        } else if (title->find(w) != std::string::npos) {
          score += 2;
        } else {
          if (text == nullptr) {
            text = &e.folded_text;
            if (text->empty() && !e.text.empty()) {
              text_buffer = Fold(e.text);
              text = &text_buffer;
            }
          }
          if (text->find(w) == std::string::npos) {
            dropped = true;
            break;
          }
          score += 1;
          // Points into words, which lives until this function returns.
          if (text_only == nullptr) text_only = &words[i];
        }
      }
      if (!dropped) scored.push_back({score, &e, text_only});
    }
  }
  // Equal score and time keep the walk order because the sort is stable.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.entry->updated_at > b.entry->updated_at;
  });
  // Only what is answered is copied, and only its snippets are cut.
  std::vector<SearchEntry> out;
  for (const Scored& hit : scored) {
    // A limit of 0 returns nothing.
    if (out.size() >= options.limit) break;
    SearchEntry& e = out.emplace_back(*hit.entry);
    // The snippet is cut from the unfolded text and found again there with the lower-cased word.
    if (hit.text_only != nullptr) e.snippet = Snippet(e.text, *hit.text_only);
  }
  return out;
}

// Slot 1 holds the list with cards and slot 0 the list without. The returned reference stays valid
// until that slot is rebuilt.
const std::vector<SearchEntry>& SearchEntryCache::Get(const Json& root, const NotesSnapshot& notes,
                                                      bool with_cards) {
  Slot& slot = slots_[with_cards ? 1 : 0];
  // SameAs compares node identity, not content, so an equal copy rebuilt elsewhere still triggers
  // a rebuild.
  if (!slot.built || !slot.root.SameAs(root) || !slot.notes.SameAs(notes)) {
    slot.entries = BuildSearchEntries(root, notes, with_cards);
    slot.root = root;
    slot.notes = notes;
    slot.built = true;
  }
  return slot.entries;
}

}  // namespace orvane
