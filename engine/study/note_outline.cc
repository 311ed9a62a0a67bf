/*
 * Flattens a note's block tree into two views, lines for the note comparison and a heading
 * outline, each with a ToJson overload for output. Both walk the tree with one depth-first helper
 * that skips entries that are not objects. The helper still descends into the children of a block
 * whose visitor produced nothing. Neither view reports errors: a block of an unexpected shape
 * gives no line or takes default values.
 */
#include "engine/study/note_outline.h"

#include <cmath>
#include <string_view>

#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// Calls `visit(block, depth)` for every object block of `blocks`, depth-first.
template <typename Visit>
void ForEachBlock(const Json& blocks, int depth, const Visit& visit) {
  for (const Json& block : blocks.items()) {
    if (!block.is_object()) continue;
    visit(block, depth);
    // Children are walked even when the visitor returned early for this block, so a list item
    // under an empty paragraph still appears, at depth 2 in the tests.
    ForEachBlock(block["children"], depth + 1, visit);
  }
}

bool IsFileKind(std::string_view type) {
  return type == "image" || type == "file" || type == "video" || type == "audio" || type == "pdf";
}

Json NumberJson(double d) {
  // Integral levels are written as integers, as JavaScript would write them.
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) {
    return Json(static_cast<long long>(d));
  }
  return Json(d);
}

}  // namespace

Json ToJson(const NoteBlockLine& line) {
  Json out = Json::Object({{"type", Json(line.type)}, {"depth", Json(line.depth)}});
  if (line.level) out.Set("level", NumberJson(*line.level));
  if (line.checked) out.Set("checked", Json(*line.checked));
  out.Set("text", Json(line.text));
  return out;
}

std::vector<NoteBlockLine> NoteBlockLines(const Json& blocks) {
  std::vector<NoteBlockLine> lines;
  ForEachBlock(blocks, 0, [&](const Json& block, int depth) {
    const Json& props = block["props"];
    std::string text = InlineText(block["content"]);
    // The fallback order is name, then caption: a video named clip.mp4 with caption Cap gives
    // clip.mp4, and a file with an empty name gives Cap.
    if (text.empty()) text = std::string(props["name"].AsString());
    if (text.empty()) text = std::string(props["caption"].AsString());
    const std::string_view type = block["type"].AsString();
    // File kinds keep a line with empty text, so an image with nothing set still appears, while an
    // empty divider gives nothing.
    if (text.empty() && !IsFileKind(type)) return;
    NoteBlockLine line;
    line.type = std::string(type);
    line.depth = depth;
    if (props["level"].is_number()) line.level = props["level"].AsDouble();
    if (props["checked"].is_bool()) line.checked = props["checked"].AsBool();
    line.text = std::move(text);
    lines.push_back(std::move(line));
  });
  return lines;
}

Json ToJson(const HeadingOutlineEntry& entry) {
  return Json::Object(
      {{"id", Json(entry.id)}, {"level", Json(entry.level)}, {"title", Json(entry.title)}});
}

std::vector<HeadingOutlineEntry> HeadingOutline(const Json& blocks) {
  std::vector<HeadingOutlineEntry> outline;
  ForEachBlock(blocks, 0, [&](const Json& block, int) {
    if (block["type"].AsString() != "heading") return;
    HeadingOutlineEntry entry;
    const std::string_view id = block["id"].AsString();
    // outline.size() counts outline entries already taken, not blocks, so a heading after two
    // earlier entries becomes heading-2 however many other blocks lie between them.
    entry.id = id.empty() ? "heading-" + std::to_string(outline.size()) : std::string(id);
    const Json& level = block["props"]["level"];
    // Levels that are fractional, non-numeric or outside 1 to 6 keep the default 1. The tests show
    // 6.0 passing as integral.
    if (level.is_integral()) {
      const double value = level.AsDouble();
      if (value >= 1 && value <= 6) entry.level = static_cast<int>(value);
    }
    const std::string text = InlineText(block["content"]);
    const std::string_view title = JsTrim(text);
    // A title that trims to nothing, such as " \n ", becomes the placeholder.
    entry.title = title.empty() ? "Untitled heading" : std::string(title);
    outline.push_back(std::move(entry));
  });
  return outline;
}

}  // namespace orvane
