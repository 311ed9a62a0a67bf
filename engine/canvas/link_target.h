// Where a link inside a note leads: the canvas or note an id names in the open space, with the
// title to show for it. Wiki links are made only to notes and canvases, but any item's id
// resolves, so a link keeps working when its target changes kind.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_LINK_TARGET_H_
#define ORVANE_ENGINE_CANVAS_LINK_TARGET_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.h"
#include "engine/storage/document_store.h"

namespace orvane {

struct LinkTarget {
  std::string id;
  enum class Kind { kCanvas, kNote } kind = Kind::kNote;
  std::string title;
  // The canvas to show: a canvas target's own id, else the canvas holding the item.
  std::string canvas_id;

  // {"id", "kind": "canvas" | "note", "title", "canvasId"}
  Json ToJson() const;
  bool operator==(const LinkTarget&) const = default;
};

// The target of `id` in the tree under `root` (the document's root canvas): the root or a
// folder at any depth is a canvas target titled with its name; any other item is a note target
// titled NoteTitle(its name, the note's plain text in `notes`), shown on the canvas holding it.
// None for an id found nowhere (a broken link).
std::optional<LinkTarget> ResolveLinkTarget(const Json& root, const NotesSnapshot& notes,
                                            std::string_view id);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_LINK_TARGET_H_
