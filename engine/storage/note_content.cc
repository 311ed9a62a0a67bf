#include "engine/storage/note_content.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "engine/storage/note_text.h"

namespace orvane {
namespace {

constexpr std::string_view kAssetPrefix = "asset:";
constexpr size_t kAssetIdLength = 64;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether the 64 characters at `pos` of `s` are lower-case hex digits.
bool HexIdAt(std::string_view s, size_t pos) {
  if (pos + kAssetIdLength > s.size()) return false;
  for (size_t i = pos; i < pos + kAssetIdLength; ++i) {
    if (!IsLowerHex(s[i])) return false;
  }
  return true;
}

// Calls `visit` for every inline item of `content` in flattened order (see InlineText).
template <typename Visit>
void ForEachInline(const Json& content, const Visit& visit) {
  if (content.is_array()) {
    for (const Json& item : content.items()) {
      if (!item.is_object()) continue;
      visit(item);
      const Json& nested = item["content"];
      if (nested.is_array()) ForEachInline(nested, visit);
    }
    return;
  }
  // Table content: {rows: [{cells: [cell, ...]}]}, a cell being a list of inline items or an
  // object holding them as `content`.
  if (content.is_object() && content["rows"].is_array()) {
    for (const Json& row : content["rows"].items()) {
      for (const Json& cell : row["cells"].items()) {
        ForEachInline(cell.is_array() ? cell : cell["content"], visit);
      }
    }
  }
}

// Calls `visit` for every block of `blocks`, depth-first: a block, then its children.
template <typename Visit>
void ForEachBlock(const Json& blocks, const Visit& visit) {
  for (const Json& block : blocks.items()) {
    if (!block.is_object()) continue;
    visit(block);
    ForEachBlock(block["children"], visit);
  }
}

// Adds `id` to `out` unless `seen` has it.
void AddDistinct(std::string_view id, std::unordered_set<std::string>* seen,
                 std::vector<std::string>* out) {
  if (seen->insert(std::string(id)).second) out->emplace_back(id);
}

// Appends the text of one inline item (see InlineText) and, when `links` is given, records
// the target of a wiki link.
void AppendItem(const Json& item, std::string* text, std::unordered_set<std::string>* seen,
                std::vector<std::string>* links) {
  const Json* own = nullptr;
  const Json* type = nullptr;
  const Json* props = nullptr;
  // One pass over the item's members instead of a lookup for each.
  for (const Json::Member& m : item.members()) {
    if (m.first == "text") {
      own = &m.second;
    } else if (m.first == "type") {
      type = &m.second;
    } else if (m.first == "props") {
      props = &m.second;
    }
  }
  const bool wiki_link = type != nullptr && type->AsString() == "wikiLink";
  if (text != nullptr) {
    if (own != nullptr && own->is_string()) {
      text->append(own->AsString());
    } else if (wiki_link && props != nullptr) {
      text->append((*props)["label"].AsString());
    }
  }
  if (links != nullptr && wiki_link && props != nullptr) {
    const Json& target = (*props)["targetId"];
    if (target.is_string() && !target.AsString().empty()) {
      AddDistinct(target.AsString(), seen, links);
    }
  }
}

// NotePlainText into `text` and NoteLinks into `links` (either may be null) in one walk.
void WalkNoteText(const Json& blocks, std::string* text, std::vector<std::string>* links) {
  std::unordered_set<std::string> seen;
  bool first = true;
  ForEachBlock(blocks, [&](const Json& block) {
    const size_t before = text != nullptr ? text->size() : 0;
    if (text != nullptr && !first) text->push_back('\n');
    const size_t start = text != nullptr ? text->size() : 0;
    ForEachInline(block["content"],
                  [&](const Json& item) { AppendItem(item, text, &seen, links); });
    if (text == nullptr) return;
    if (text->size() == start) {
      text->resize(before);  // a block without text adds no line
    } else {
      first = false;
    }
  });
  if (text != nullptr) {
    // Trimmed in place: the text may be long, and a copy of it is fresh memory.
    const std::string_view trimmed = JsTrim(*text);
    if (trimmed.size() != text->size()) {
      const size_t from = static_cast<size_t>(trimmed.data() - text->data());
      const size_t length = trimmed.size();
      text->erase(0, from);
      text->resize(length);
    }
  }
}

}  // namespace

std::string InlineText(const Json& content) {
  std::string text;
  ForEachInline(content, [&](const Json& item) { AppendItem(item, &text, nullptr, nullptr); });
  return text;
}

std::string NotePlainText(const Json& blocks) {
  std::string text;
  WalkNoteText(blocks, &text, nullptr);
  return text;
}

std::vector<std::string> NoteLinks(const Json& blocks) {
  std::vector<std::string> links;
  WalkNoteText(blocks, nullptr, &links);
  return links;
}

NoteTextAndLinks NotePlainTextAndLinks(const Json& blocks) {
  NoteTextAndLinks out;
  WalkNoteText(blocks, &out.plain_text, &out.links);
  return out;
}

std::string NotePreview(std::string_view markdown, size_t limit) {
  const std::string_view trimmed = JsTrim(markdown);
  // The first `limit` units: all of the text exactly when it has at most `limit` (a long
  // note's length is never counted in full).
  std::string_view head = Utf16Prefix(trimmed, limit);
  if (head.size() == trimmed.size()) return std::string(trimmed);
  const size_t line_break = head.rfind('\n');
  // The cut must not shorten the preview below half the limit; positions are UTF-16 units.
  if (line_break != std::string_view::npos && Utf16Length(head.substr(0, line_break)) > limit / 2) {
    head = head.substr(0, line_break);
  }
  // Trailing white space only: `head` starts where the trimmed text starts.
  const std::string_view inner = JsTrim(head);
  if (inner.empty()) return std::string();
  return std::string(
      head.substr(0, static_cast<size_t>(inner.data() - head.data()) + inner.size()));
}

bool IsAssetReference(std::string_view url) {
  return url.size() == kAssetPrefix.size() + kAssetIdLength && url.starts_with(kAssetPrefix) &&
         HexIdAt(url, kAssetPrefix.size());
}

std::vector<std::string> NoteAssetIds(const Json& note) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  const Json& blocks = note["blocks"];
  if (blocks.is_array()) {
    ForEachBlock(blocks, [&](const Json& block) {
      const std::string_view url = block["props"]["url"].AsString();
      if (IsAssetReference(url)) AddDistinct(url.substr(kAssetPrefix.size()), &seen, &ids);
    });
    return ids;
  }
  const std::string_view markdown = note["markdown"].AsString();
  for (size_t at = markdown.find(kAssetPrefix); at != std::string_view::npos;
       at = markdown.find(kAssetPrefix, at + 1)) {
    const size_t id_at = at + kAssetPrefix.size();
    if (HexIdAt(markdown, id_at)) AddDistinct(markdown.substr(id_at, kAssetIdLength), &seen, &ids);
  }
  return ids;
}

Status CheckNoteBlocks(const Json& blocks) {
  if (!blocks.is_array()) return InvalidArgument("The note's blocks must be a list of blocks.");
  // (list, where its blocks are: "" for the top level, else "2.1" for block 2.1's children).
  // A block's place is spelled out only for a fault or when it has children to check.
  std::vector<std::pair<const Json*, std::string>> lists = {{&blocks, ""}};
  while (!lists.empty()) {
    const Json* list = lists.back().first;
    const std::string parent = std::move(lists.back().second);
    lists.pop_back();
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& block = (*list)[i];
      const auto place = [&] {
        return parent + (parent.empty() ? "" : ".") + std::to_string(i + 1);
      };
      auto fault = [&](std::string_view what) {
        return InvalidArgument("The note's blocks are malformed: block " + place() + " " +
                               std::string(what) + ".");
      };
      if (!block.is_object()) return fault("is not a block");
      const Json* type = nullptr;
      const Json* id = nullptr;
      const Json* props = nullptr;
      const Json* content = nullptr;
      const Json* children = nullptr;
      // One pass over the block's members instead of a lookup for each.
      for (const Json::Member& m : block.members()) {
        if (m.first == "type") {
          type = &m.second;
        } else if (m.first == "id") {
          id = &m.second;
        } else if (m.first == "props") {
          props = &m.second;
        } else if (m.first == "content") {
          content = &m.second;
        } else if (m.first == "children") {
          children = &m.second;
        }
      }
      if (type == nullptr || !type->is_string() || type->AsString().empty()) {
        return fault("has no type");
      }
      if (id != nullptr && !id->is_string()) return fault("has an id that is not text");
      if (props != nullptr && !props->is_object()) {
        return fault("has properties that are not an object");
      }
      if (content != nullptr && !content->is_null()) {
        if (content->is_array()) {
          for (const Json& item : content->items()) {
            if (!item.is_object() || !item["type"].is_string()) {
              return fault("has text that is not a list of inline items");
            }
          }
        } else if (!content->is_object() || !(*content)["type"].is_string() ||
                   (*content)["type"].AsString() != "tableContent" ||
                   !(*content)["rows"].is_array()) {
          return fault("has content that is neither text nor a table");
        }
      }
      if (children != nullptr) {
        if (!children->is_array()) return fault("has children that are not a list");
        if (!children->empty()) lists.emplace_back(children, place());
      }
    }
  }
  return Status::Ok();
}

std::vector<std::string> NotesAssetIds(std::span<const Json> notes) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const Json& note : notes) {
    for (std::string& id : NoteAssetIds(note)) {
      if (seen.insert(id).second) ids.push_back(std::move(id));
    }
  }
  return ids;
}

}  // namespace orvane
