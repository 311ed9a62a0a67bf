/*
 * Compares two notes as block lines: BlockLineDiff runs the WalkLcs table walk over whole lines,
 * gathers each run of unequal lines between matches, and hands that run to PairBySimilarity, which
 * decides which old and new lines are edits of each other, diffed word by word, and which are
 * plain removals or additions. BlockDiff and ParagraphDiff only flatten their input first. The
 * summary, JSON and added-or-removed helpers read the resulting entries, and StyleFingerprint
 * reduces a block tree to its styling through the mutual recursion of ReduceNode and ReduceList.
 */
#include "engine/history/block_diff.h"

#include <array>

namespace orvane {

namespace {

BlockDiffEntry Entry(BlockChange change, const NoteBlockLine& line) {
  BlockDiffEntry e;
  e.change = change;
  e.line = line;
  return e;
}

// A property or style value that styling ignores.
bool Ignored(const Json& value) {
  // These values are treated as no styling, so {"x": false} and {} reduce alike.
  return value.is_null() || (value.is_bool() && !value.AsBool()) ||
         (value.is_string() && (value.AsString() == "default" || value.AsString() == "left"));
}

Json KeptMembers(const Json& object) {
  Json out = Json::Object();
  for (const auto& [key, value] : object.members()) {
    if (!Ignored(value)) out.Set(key, value);
  }
  return out;
}

Json ReduceList(const Json& nodes);

// The styling of one node, or null when it is dropped.
Json ReduceNode(const Json& node) {
  // Non-object items carry no styling and are dropped.
  if (!node.is_object()) return Json();
  const std::string_view type = node["type"].AsString();
  if (type == "text") {
    Json styles = KeptMembers(node["styles"]);
    // A run's text is never kept, so a text edit alone leaves the fingerprint unchanged; a run
    // with no kept style vanishes entirely.
    if (styles.empty()) return Json();
    return Json::Object({{"type", "text"}, {"styles", std::move(styles)}});
  }
  Json out = Json::Object();
  out.Set("type", node["type"]);
  Json props = KeptMembers(node["props"]);
  Json content = ReduceList(node["content"]);
  Json children = ReduceList(node["children"]);
  // Only bare paragraphs vanish; a bare node of any other type keeps its type, so turning it into
  // a plain paragraph still changes the fingerprint.
  if (type == "paragraph" && props.empty() && content.empty() && children.empty()) return Json();
  if (!props.empty()) out.Set("props", std::move(props));
  if (!content.empty()) out.Set("content", std::move(content));
  if (!children.empty()) out.Set("children", std::move(children));
  return out;
}

Json ReduceList(const Json& nodes) {
  Json out = Json::Array();
  for (const Json& node : nodes.items()) {
    Json reduced = ReduceNode(node);
    if (!reduced.is_null()) out.PushBack(std::move(reduced));
  }
  return out;
}

std::vector<NoteBlockLine> ParagraphLines(std::string_view text) {
  std::vector<NoteBlockLine> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    NoteBlockLine line;
    line.type = "paragraph";
    // For the last line nl is npos, which substr reads as "to the end"; e.g. "a\n\nb" gives the
    // lines "a" and "b", the empty middle line skipped below.
    line.text = std::string(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    // An empty paragraph has no line of its own, as NoteBlockLines would give it.
    if (!line.text.empty()) lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

std::string_view BlockChangeName(BlockChange change) {
  switch (change) {
    case BlockChange::kSame:
      return "same";
    case BlockChange::kAdded:
      return "added";
    case BlockChange::kRemoved:
      return "removed";
    case BlockChange::kEdited:
      return "edited";
  }
  // Reached only for a value outside the listed enumerators.
  return "same";
}

bool SameBlockLine(const NoteBlockLine& a, const NoteBlockLine& b) {
  return a.type == b.type && a.depth == b.depth && a.level == b.level && a.checked == b.checked &&
         a.text == b.text;
}

std::vector<BlockDiffEntry> BlockLineDiff(const std::vector<NoteBlockLine>& a,
                                          const std::vector<NoteBlockLine>& b) {
  std::vector<BlockDiffEntry> out;
  // Past this limit the table walk, which compares every old line with every new one, is skipped
  // and the diff becomes a plain replacement.
  if (a.size() * b.size() > kMaxWordPairs) {
    for (const NoteBlockLine& line : a) out.push_back(Entry(BlockChange::kRemoved, line));
    for (const NoteBlockLine& line : b) out.push_back(Entry(BlockChange::kAdded, line));
    return out;
  }
  std::vector<size_t> removed;
  std::vector<size_t> added;
  // Turns the pending run of unequal lines into entries in the order PairBySimilarity returns; its
  // indices point into removed and added, which in turn point into a and b. It runs before every
  // kSame entry and once at the end, so no run is lost and entries stay in document order.
  const auto flush_run = [&] {
    std::vector<std::string_view> old_texts;
    std::vector<std::string_view> new_texts;
    for (size_t i : removed) old_texts.push_back(a[i].text);
    for (size_t j : added) new_texts.push_back(b[j].text);
    for (const PairedStep& p : PairBySimilarity(old_texts, new_texts)) {
      if (p.removed >= 0 && p.added >= 0) {
        // An edited entry holds the new line, the old line beside it, and their word segments.
        BlockDiffEntry e = Entry(BlockChange::kEdited, b[added[p.added]]);
        e.previous = a[removed[p.removed]];
        e.segments = WordDiff(e.previous.text, e.line.text);
        out.push_back(std::move(e));
      } else if (p.removed >= 0) {
        out.push_back(Entry(BlockChange::kRemoved, a[removed[p.removed]]));
      } else {
        out.push_back(Entry(BlockChange::kAdded, b[added[p.added]]));
      }
    }
    removed.clear();
    added.clear();
  };
  for (const WalkStep& step :
       WalkLcs(a.size(), b.size(), [&](size_t i, size_t j) { return SameBlockLine(a[i], b[j]); })) {
    switch (step.change) {
      case SegmentChange::kSame:
        flush_run();
        // A kSame entry carries the new side's line.
        out.push_back(Entry(BlockChange::kSame, b[step.b]));
        break;
      case SegmentChange::kAdded:
        added.push_back(step.b);
        break;
      case SegmentChange::kRemoved:
        removed.push_back(step.a);
        break;
    }
  }
  // Flushes the run after the last match, e.g. lines appended at the end of the note.
  flush_run();
  return out;
}

std::vector<BlockDiffEntry> BlockDiff(const Json& old_blocks, const Json& new_blocks) {
  return BlockLineDiff(NoteBlockLines(old_blocks), NoteBlockLines(new_blocks));
}

std::vector<BlockDiffEntry> ParagraphDiff(std::string_view old_text, std::string_view new_text) {
  return BlockLineDiff(ParagraphLines(old_text), ParagraphLines(new_text));
}

Json BlockDiffToJson(const std::vector<BlockDiffEntry>& diff) {
  Json out = Json::Array();
  out.Reserve(diff.size());
  for (const BlockDiffEntry& e : diff) {
    Json entry = Json::Object({{"change", BlockChangeName(e.change)}, {"line", ToJson(e.line)}});
    if (e.change == BlockChange::kEdited) {
      entry.Set("previous", ToJson(e.previous));
      entry.Set("segments", SegmentsToJson(e.segments));
    }
    out.PushBack(std::move(entry));
  }
  return out;
}

std::string BlockSummary(const std::vector<BlockDiffEntry>& diff) {
  std::array<size_t, 3> counts{};  // edited, added, removed
  for (const BlockDiffEntry& e : diff) {
    if (e.change == BlockChange::kEdited) ++counts[0];
    if (e.change == BlockChange::kAdded) ++counts[1];
    if (e.change == BlockChange::kRemoved) ++counts[2];
  }
  static constexpr std::array<std::string_view, 3> kWords = {"edited", "added", "removed"};
  std::string out;
  for (size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(counts[k]);
    out += counts[k] == 1 ? " block " : " blocks ";
    out += kWords[k];
  }
  // An empty diff, or one of only kSame entries, gives "whitespace only".
  return out.empty() ? "whitespace only" : out;
}

bool HasAddedOrRemoved(const std::vector<BlockDiffEntry>& diff) {
  for (const BlockDiffEntry& e : diff) {
    if (e.change == BlockChange::kAdded || e.change == BlockChange::kRemoved) return true;
  }
  return false;
}

// Two block lists with the same styling give the same text, whatever their words.
std::string StyleFingerprint(const Json& blocks) { return ReduceList(blocks).Dump(); }

}  // namespace orvane
