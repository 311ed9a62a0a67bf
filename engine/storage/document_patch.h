// The change between two snapshots of the open document, for the interface's mirror.
//
// The interface keeps a read-only copy of the document and changes it only by applying these
// patches, so unchanged cards keep their objects there too. A patch is computed by node
// identity (engine/core/json.h): a canvas whose node did not change is skipped with everything
// below it, so the cost follows what changed, not the size of the document.
//
// Patch format (a Json object; every member present, possibly empty):
//   "documentId": the current document's id
//   "canvases":   one entry per canvas (the root or a folder, study canvases included) that is
//                 new or whose node changed: every member of the canvas record except "items"
//                 (so its connections, "edges", come whole with it), plus "parentId" (null for
//                 the root) and "itemIds" (the ids of its items, cards and folders, in
//                 stacking order)
//   "items":      every card (not folder) that is new or whose node changed, as its whole
//                 record, plus "parentId" (the canvas holding it)
//   "removed":    ids of canvases and cards gone from the canvas that held them (removing a
//                 canvas removes what was below it). Something that moved to another canvas is
//                 removed where it was and listed again, with its whole subtree, where it is.
// Applying: drop "removed", then put every canvas and item by id, then order each listed
// canvas's children by "itemIds". A patch with all three lists empty means no change. The
// cost of computing a patch follows the changed canvases, not the size of the document.
//
// Thread-safety: a pure function over values.
#ifndef ORVANE_ENGINE_STORAGE_DOCUMENT_PATCH_H_
#define ORVANE_ENGINE_STORAGE_DOCUMENT_PATCH_H_

#include "engine/core/json.h"

namespace orvane {

// `previous` and `current` are WorkspaceDocuments ({documentId, version, root}); `previous` may
// be null (everything is new).
Json ComputeDocumentPatch(const Json& previous, const Json& current);

// Whether a patch carries no change.
bool IsEmptyPatch(const Json& patch);

// Applies `patch` to `document` and returns the result (what the interface does; the engine
// uses it to check patches). Ids not found are ignored.
Json ApplyDocumentPatch(const Json& document, const Json& patch);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_DOCUMENT_PATCH_H_
