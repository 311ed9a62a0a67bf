// Applying a new canvas tree to the live one while keeping everything that did not change.
//
// Used when an undo or redo step is applied (the step's copy is merged into the live root)
// and when a cloud pull replaces the document. Subscribers of the document store and the
// canvas view compare nodes by identity, so a merge that rebuilt unchanged cards would make
// them redraw and re-save everything.
//
// Thread-safety: a pure function over values; safe from any thread.
#ifndef ORVANE_ENGINE_STORAGE_MERGE_H_
#define ORVANE_ENGINE_STORAGE_MERGE_H_

#include "engine/core/json.h"

namespace orvane {

// Returns `incoming`'s content built from `live`'s nodes wherever they can stay. Two values
// differ when their JSON texts differ.
//
// For a canvas: every member other than `items` (name, studyForFileId, locked, threads, ink,
// pdfInk, xynode and edges, each taken whole) is taken from `incoming` when it differs and
// deleted when `incoming` has none. Items are rebuilt in `incoming`'s order: an incoming item
// whose id and kind match a live item is merged into it (a folder recursively, a card member
// by member, with `xynode` taken whole), any other incoming item is used as it is. When the
// rebuilt list holds exactly the live items in the live order, the live list is kept.
//
// Fields the merge has no rule for (a card's old `comments`, members of a newer program) are
// reconciled like the others, so the result always has `incoming`'s content: a merge never
// leaves stale data behind or drops what `incoming` carries.
//
// Identity guarantees: when nothing differs the result is `live` itself (same identity()); a
// changed object is a copy of the live one with only the differing members replaced, so every
// unchanged member, item and sub-tree keeps its live node. When `live` or `incoming` is not an
// object, the result is `incoming`.
Json MergeCanvasInPlace(const Json& live, const Json& incoming);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_MERGE_H_
