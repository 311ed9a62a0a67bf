// Copying one space's data into another store: the one-time carry-over of older data into
// the default space, and duplicating a space (without its versions).
#ifndef ORVANE_ENGINE_STORAGE_COPY_SPACE_H_
#define ORVANE_ENGINE_STORAGE_COPY_SPACE_H_

#include <functional>

#include "engine/core/status.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

// Copies the data of `from` into `to`.
//
// Reads `from` first, each read its own operation: the workspace record (when there is none,
// nothing is copied and `done` gets OK), every note, every asset (ids from AssetOrphanStates,
// then GetAssets) and, when `with_versions`, the version list and each version's content. Then
// writes `to` in one transaction: the workspace record unchanged, the notes, the assets (their
// orphan and cloud states kept), then the versions from the oldest to the newest, each with
// its metadata less `id` and its content {root, notes}, skipping versions whose content is
// missing. `to` assigns new version ids in that order. Whatever `to` held under the same ids
// is replaced; nothing else in it is removed.
//
// On a failed read nothing is written; on a failed write the target's transaction leaves it as
// it was. `done` gets the first error, or OK.
//
// Everything the source holds is in memory at once before the write (versions included).
//
// REQUIRES: `from` and `to` outlive the copy (until `done` ran) and reply on the calling
// thread; `done` callable. Call on that thread (the engine loop).
void CopySpaceData(WorkspaceStorage& from, WorkspaceStorage& to, bool with_versions,
                   std::function<void(Status)> done);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_COPY_SPACE_H_
