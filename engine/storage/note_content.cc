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

bool IsWikiLink(const Json& item) { return item["type"].AsString() == "wikiLink"; }

// Adds `id` to `out` unless `seen` has it.
void AddDistinct(std::string_view id, std::unordered_set<std::string>* seen,
                 std::vector<std::string>* out) {
  if (seen->insert(std::string(id)).second) out->emplace_back(id);
}

}  // namespace

std::string InlineText(const Json& content) {
  std::string text;
  ForEachInline(content, [&](const Json& item) {
    const Json& own = item["text"];
    if (own.is_string()) {
      text.append(own.AsString());
    } else if (IsWikiLink(item)) {
      text.append(item["props"]["label"].AsString());
    }
  });
  return text;
}

std::string NotePlainText(const Json& blocks) {
  std::string out;
  bool first = true;
  ForEachBlock(blocks, [&](const Json& block) {
    std::string text = InlineText(block["content"]);
    if (text.empty()) return;
    if (!first) out.push_back('\n');
    out.append(text);
    first = false;
  });
  return std::string(JsTrim(out));
}

std::vector<std::string> NoteLinks(const Json& blocks) {
  std::vector<std::string> links;
  std::unordered_set<std::string> seen;
  ForEachBlock(blocks, [&](const Json& block) {
    ForEachInline(block["content"], [&](const Json& item) {
      if (!IsWikiLink(item)) return;
      const Json& target = item["props"]["targetId"];
      if (target.is_string() && !target.AsString().empty()) {
        AddDistinct(target.AsString(), &seen, &links);
      }
    });
  });
  return links;
}

std::string NotePreview(std::string_view markdown, size_t limit) {
  const std::string_view trimmed = JsTrim(markdown);
  if (Utf16Length(trimmed) <= limit) return std::string(trimmed);
  std::string_view head = Utf16Prefix(trimmed, limit);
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
  // (list, where its blocks are: "" for the top level, else "2.1" for block 2.1's children)
  std::vector<std::pair<const Json*, std::string>> lists = {{&blocks, ""}};
  while (!lists.empty()) {
    auto [list, parent] = std::move(lists.back());
    lists.pop_back();
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& block = (*list)[i];
      const std::string where =
          "block " + parent + (parent.empty() ? "" : ".") + std::to_string(i + 1);
      auto fault = [&](std::string_view what) {
        return InvalidArgument("The note's blocks are malformed: " + where + " " +
                               std::string(what) + ".");
      };
      if (!block.is_object()) return fault("is not a block");
      const Json* type = block.Find("type");
      if (type == nullptr || !type->is_string() || type->AsString().empty()) {
        return fault("has no type");
      }
      if (const Json* id = block.Find("id"); id != nullptr && !id->is_string()) {
        return fault("has an id that is not text");
      }
      if (const Json* props = block.Find("props"); props != nullptr && !props->is_object()) {
        return fault("has properties that are not an object");
      }
      if (const Json* content = block.Find("content"); content != nullptr && !content->is_null()) {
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
      if (const Json* children = block.Find("children"); children != nullptr) {
        if (!children->is_array()) return fault("has children that are not a list");
        if (!children->empty()) lists.emplace_back(children, where.substr(6));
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
