// The engine's commands for arrows and connections. Each user action is one command and one
// undo step (a no-op makes none); a gesture (drawing an arrow, dragging one of its handles)
// is drawn by the interface and committed once, at its end.
//
//   canvas.addArrow          {"canvasId"?, "start", "end", "color"?, "stroke"?, "dash"?,
//                             "heads"?, "bend"?, "curved"?}                -> the new arrow item
//   canvas.moveArrow         {"canvasId"?, "id", "start", "end", "bend"?, "through"?,
//                             "rebind"?}                                    -> {"changed"}
//   canvas.rebindArrow       {"canvasId"?, "id", "ends"?}                   -> {"changed"}
//   canvas.setArrowStyle     {"canvasId"?, "ids", "color"?, "stroke"?, "dash"?, "heads"?,
//                             "curved"?}                             -> {"changed": count}
//   canvas.connect           {"canvasId"?, "source", "target", "sourceHandle"?,
//                             "targetHandle"?}                 -> the new connection, or null
//   canvas.updateConnection  {"canvasId"?, "id", "label"?, "arrow"?}        -> {"changed"}
//   canvas.removeConnections {"canvasId"?, "ids"}                           -> {"changed"}
//   canvas.hangCards         {"canvasId"?, "target", "ids"}        -> {"attached": [ids]}
//   canvas.toggleDependencies {"canvasId"?, "id", "text"?}
//                                            -> {"collapsed", "created": card id or null}
//
// Points ({x, y}) are absolute canvas coordinates. Style values: `color` a hex colour or one of
// ink, red, green, blue, orange; `stroke` thin, bold or extra; `dash` solid, dashed or dotted;
// `heads` none, end or both; anything else is refused with a sentence naming the value. The
// arrows that follow moved, resized, collapsed or removed cards are re-routed by the canvas
// commands that do those things (canvas_commands.h). Changes reach the interface as
// "document.patch" events: a changed arrow is an item, and a canvas whose connections changed
// is listed with its whole `edges` array.
//
// Thread-safety: the handlers run on the engine loop.
#ifndef ORVANE_ENGINE_API_ARROW_COMMANDS_H_
#define ORVANE_ENGINE_API_ARROW_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"

namespace orvane {

// REQUIRES: `space` outlives the table's use.
Status RegisterArrowCommands(CommandTable* table, SpaceController* space);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_ARROW_COMMANDS_H_
