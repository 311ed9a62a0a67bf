// The engine's commands for folders (engine/canvas/folders.h). A change is one command and one
// undo step (a no-op makes none); the queries change nothing.
//
//   canvas.putInFolder      {"canvasId"?, "ids", "name"?, "defaultName"?}
//                                           -> {"folder": {"id", "name"} or null, "moved": [ids]}
//   canvas.moveIntoFolder   {"canvasId"?, "ids", "targetId"}           -> {"moved": [ids]}
//   canvas.moveOut          {"canvasId", "ids"}            -> {"moved": [ids], "parentId"}
//   canvas.folderPreview    {"id"}  -> {"count", "sheets": [{"id", "above", "left", "degrees"}],
//                                       "peek": {"cards": [{"id", "x", "y", "width", "height",
//                                       "tilt"}], "bounds": {"x", "y", "width", "height"}}}
//   canvas.foldersToConfirm {"canvasId"?, "ids"}             -> {"count", "name": first or null}
//
// Each move takes the selection with the members of its sections (sectionMembers), leaves
// locked items where they are, and skips a folder that would go into itself or one of its own
// folders; the other items still move. Connections whose two ends both move go along, the
// others touching a moved card are dropped; a file card takes its study canvas; arrows keep
// their bindings. `moved` lists what left the canvas (study canvases included); empty means
// nothing changed.
//
// putInFolder makes a folder named `name` (default `defaultName`, "Untitled"), numbered when
// the name is taken, at the moving items' top-left corner, and moves them into it keeping
// their layout from (0, 0). moveIntoFolder moves into any canvas of the space (a folder card
// dropped on, or an ancestor named by the breadcrumb): placed right of its content, in a row,
// or as one group when a section moves. A drop onto a folder needs no canvas.moveItems before
// it: the cards are placed anew in the folder, so the drop is one undo step. moveOut moves to
// the parent of the folder `canvasId` and answers the parent's id; it is refused at the root.
//
// folderPreview describes a folder card: its item count (study canvases not counted), the
// sheets peeking out of it and the peek fanned out above it, in units relative to the card's
// top-left corner. foldersToConfirm tells which folders among `ids` would be deleted with
// something in them (deleting those asks first): how many, and the first one's name.
// Deleting is canvas.removeItems: a folder goes with everything in it.
//
// Thread-safety: the handlers run on the engine loop.
#ifndef ORVANE_ENGINE_API_FOLDER_COMMANDS_H_
#define ORVANE_ENGINE_API_FOLDER_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"

namespace orvane {

// REQUIRES: `space` outlives the table's use.
Status RegisterFolderCommands(CommandTable* table, SpaceController* space);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_FOLDER_COMMANDS_H_
