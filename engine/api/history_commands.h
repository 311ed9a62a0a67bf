// The engine's commands for the history panel: the version list grouped by day and editing
// session, change counts between versions, a version's canvas with its changes marked, the
// history of one card or folder, and the restore of one item.
//
//   history.versions    {"namedOnly"?}
//       -> {"days": [{"day", "sessions": [{"versions": [VersionRecord, ...], "first", "last"}]}],
//           "foldable"}
//       Newest first. A day is the records' `day`; inside a day a version joins the current
//       session when it was taken at most 30 minutes before the session's oldest version so
//       far. `first`/`last`: the session's oldest and newest `createdAt`. `foldable`: some
//       session holds more than one version. namedOnly: only `manual` versions.
//   history.counts      {"pairs": [{"newer", "older"}]}
//       -> [{"newer", "older", "counts": {added, edited, moved, removed}} or with "error"]
//       The counts of version `newer` against version `older` (a version and the next older
//       one, or a session's newest version and the version before the session), in order.
//       Computed off the engine loop (the content is read on the storage thread and compared
//       on the worker) and kept by version pair while the space is open; the panel asks five
//       pairs at a time and updates its list after each answer.
//   history.preview     {"id"?, "canvasId"?, "olderId"?}
//       -> {"exists", "canvas", "path": [{id, name}], "titles": {id: title}, "marks": {id: mark},
//           "removed": [items], "counts" or null}
//       Version `id` (absent or null: the space now, after a flush) as a read-only canvas,
//       `canvasId` (default the root), without its study canvases: `exists` false (and canvas
//       null) when the folder did not exist in that version. `path`: the canvases from the root
//       down to it. `titles`: the display titles of its items and of the removed ones. With
//       `olderId`, `marks` ("added", "edited", "moved"), `removed` (the older canvas's items
//       that are gone) and `counts` compare with that version; without, none.
//   history.item        {"id"}
//       -> {"id", "kind", "title", "canRestore", "revisions": [{"version" (the VersionRecord, or
//           null for now), "createdAt", "exists", "item", "note", "changes": [Change]}]}
//       The history of card or folder `id` ("root": the root canvas) over every version and
//       the space now, newest first, with the changes of each revision (engine/history/
//       change_description.h). A folder's `item` is given without its `items` (the panel
//       previews it with history.preview). Empty `revisions`: no version holds the item.
//   versions.restoreItem {"versionId", "itemId"} -> {"changed"}
//       Puts one note card, sticky note or PDF back as it was in a version: flush, a
//       "before-restore" version, RestoreItem as one undo step, the version's note written back
//       for a note card, flush, a "restore" version.
//
// Texts are English, as every engine message. Each change also carries `key` and `values`
// (engine/history/change_description.h) so that the interface can show it from its own
// translation tables; change counts are numbers for the same reason.
//
// Thread-safety: the handlers run on the engine loop; comparisons run on `worker`.
#ifndef ORVANE_ENGINE_API_HISTORY_COMMANDS_H_
#define ORVANE_ENGINE_API_HISTORY_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"
#include "engine/core/event_loop.h"

namespace orvane {

// Inside one day, a version taken at most this long before a session's oldest version so far
// belongs to that session.
inline constexpr int64_t kHistorySessionGapMs = 1'800'000;

// The message when the current state cannot be read.
inline constexpr char kCurrentSpaceGone[] = "The current space no longer exists.";

// Groups VersionRecords (newest first) by day and session: the `days` of history.versions.
Json GroupVersions(const std::vector<Json>& versions);

// REQUIRES: `space`, `loop` (the engine loop) and `worker` (may be the loop in tests) outlive
// the table's use.
Status RegisterHistoryCommands(CommandTable* table, SpaceController* space, Executor* loop,
                               Executor* worker);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_HISTORY_COMMANDS_H_
