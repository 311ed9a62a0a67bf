// The engine's canvas commands: each user action on the open space's canvases is one command
// and one undo step (a no-op makes none).
//
//   canvas.addNote      {"canvasId"?, "at"?, "center"?}                  -> the new item
//   canvas.addSticky    {"canvasId"?, "at"?, "center"?, "style"?, "color"?} -> the new item
//   canvas.addText      {"canvasId"?, "at"?, "center"?}                  -> the new item
//   canvas.addCard      {"canvasId"?, "type", "data"?, "name"?, "at"?, "center"?, "width"?,
//                        "height"?}                                     -> the new item
//   canvas.addFolder    {"canvasId"?, "at"?, "center"?, "name"?, "defaultName"?}
//                                                                        -> the new folder
//   canvas.commitText   {"canvasId"?, "id", "text"}                 -> {"changed", "removed"}
//   canvas.setStickyList {"canvasId"?, "ids", "list"}                    -> {"changed": count}
//   canvas.resizeItem   {"canvasId"?, "id", "width", "height", "x"?, "y"?} -> {"changed"}
//   canvas.moveItems    {"canvasId"?, "positions": [{"id", "x", "y"}], "order"?}
//                                                                        -> {"changed"}
//   canvas.removeItems  {"canvasId"?, "ids", "connectionIds"?}           -> {"removed": [ids]}
//   canvas.renameItem   {"canvasId"?, "id", "name"}                      -> {"changed"}
//   canvas.updateCard   {"canvasId"?, "id", "type", "fields"}            -> {"changed"}
//   canvas.setCollapsed {"canvasId"?, "ids", "collapsed"}                -> {"changed": [ids]}
//   canvas.toggleLock   {"canvasId"?, "ids"}                             -> {"changed": [ids]}
//   canvas.setColor     {"canvasId"?, "ids", "color" (null removes)}     -> {"changed": count}
//   canvas.setStickyColor {"canvasId"?, "ids", "color"}                  -> {"changed": count}
//   canvas.setStickyStyle {"canvasId"?, "ids", "style"}                  -> {"changed": count}
//   canvas.setStickyFontSize {"canvasId"?, "ids", "fontSize"}            -> {"changed": count}
//   canvas.setStickyBold {"canvasId"?, "ids", "bold"}                    -> {"changed": count}
//   canvas.cycleStickyAlign {"canvasId"?, "ids"}                         -> {"changed": count}
//   canvas.moveInLayers {"canvasId"?, "id", "direction"}                 -> {"changed"}
//   canvas.duplicate    {"canvasId"?, "ids"}                -> {"ids": {old id: new id, ...}}
//   history.undo        {}                                               -> {"changed"}
//   history.redo        {}                                               -> {"changed"}
//   history.state       {}                                               -> {"canUndo", "canRedo"}
//
// `canvasId` defaults to the root canvas. `at` ({x, y} in canvas units) is a drop point: the
// new card is centred on it. Otherwise `center` (the centre of the visible canvas) gives the
// nearest free spot around it; with neither the card goes right of the content. Either way a
// card that would land on another card's corner cascades away from it. A drag is drawn by the
// interface and committed once, at the drop, by canvas.moveItems; the unlocked cards inside a
// moved section (engine/canvas/sections.h) go with it by the same amount, as they lay when the
// move began. Locked cards are neither moved nor removed, and cards hidden by a folded excerpt
// are not removed. After every change, the canvas's fit sections resize around their contents
// in the same undo step (and cannot be resized by hand). A new section goes beneath every other
// card (first in the list); duplicating a section copies the cards inside it too. Sections
// and folders have their own commands (section_commands.h, folder_commands.h).
//
// Card fields given by a command (a new card's `data`, updateCard's `fields`) go through
// engine/canvas/card_fields.h: the kind's own fields only, each checked and stored in its
// normal form. updateCard changes only what a card's controls own; the sticky toolbar's
// style, font size, bold and alignment have commands of their own that keep those rules.
//
// Arrows bound to cards follow them within the same step (engine/canvas/arrows.h): moving,
// resizing, collapsing and expanding re-route them; removing keeps their bindings, so undo
// finds them attached. Before cards move, arrows left lying on cards without any binding are
// bound, as at the start of a drag; an arrow moved along with cards re-binds its other ends.
// Arrows and connections have their own commands (arrow_commands.h).
//
// Thread-safety: the handlers run on the engine loop.
#ifndef ORVANE_ENGINE_API_CANVAS_COMMANDS_H_
#define ORVANE_ENGINE_API_CANVAS_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"

namespace orvane {

// REQUIRES: `space` outlives the table's use.
Status RegisterCanvasCommands(CommandTable* table, SpaceController* space);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_CANVAS_COMMANDS_H_
