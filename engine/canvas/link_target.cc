/*
 * Resolves a link's id against the document tree and the notes snapshot. The root canvas is
 * matched by its own id. Any other item is looked up with FindItem; an item whose "kind" is
 * "canvas" becomes a canvas target, and anything else becomes a note target titled by NoteTitle
 * and shown on its parent canvas. ToJson writes the four fields as the header describes.
 */
#include "engine/canvas/link_target.h"

#include "engine/canvas/card_text.h"
#include "engine/storage/document.h"

namespace orvane {

Json LinkTarget::ToJson() const {
  return Json::Object({{"id", id},
                       {"kind", kind == Kind::kCanvas ? "canvas" : "note"},
                       {"title", title},
                       {"canvasId", canvas_id}});
}

std::optional<LinkTarget> ResolveLinkTarget(const Json& root, const NotesSnapshot& notes,
                                            std::string_view id) {
  // An empty id resolves to nothing, so an empty id can never match the root or an item.
  if (id.empty()) return std::nullopt;
  if (root["id"].is_string() && root["id"].AsString() == id) {
    return LinkTarget{std::string(id), LinkTarget::Kind::kCanvas,
                      std::string(root["name"].AsString()), std::string(id)};
  }
  std::optional<FoundNode> found = FindItem(root, id);
  if (!found) return std::nullopt;
  const Json& item = found->node;
  const std::string_view name = item["name"].is_string() ? item["name"].AsString() : "";
  if (item["kind"].is_string() && item["kind"].AsString() == "canvas") {
    return LinkTarget{std::string(id), LinkTarget::Kind::kCanvas, std::string(name),
                      std::string(id)};
  }
  // Stays empty when the snapshot has no entry for the id or its "plainText" is not a string, and
  // NoteTitle then works from the name alone.
  std::string_view plain_text;
  if (const Json* entry = notes.Find(id); entry != nullptr && (*entry)["plainText"].is_string()) {
    plain_text = (*entry)["plainText"].AsString();
  }
  // The canvas to show is the found parent's id, so n3 inside folder f1 resolves with canvasId
  // "f1".
  return LinkTarget{std::string(id), LinkTarget::Kind::kNote, NoteTitle(name, plain_text),
                    std::string(found->parent["id"].AsString())};
}

}  // namespace orvane
