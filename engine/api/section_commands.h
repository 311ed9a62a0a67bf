// The engine's commands for sections (engine/canvas/sections.h). A change is one command and
// one undo step (a no-op makes none); the queries change nothing.
//
//   canvas.wrapInSection  {"canvasId"?, "ids"?, "at"?, "center"?, "name"?, "defaultName"?}
//                                                               -> the new section, as stored
//   canvas.sectionMembers {"canvasId"?, "ids"}                  -> {"ids": [ids with members]}
//   canvas.sectionAt      {"canvasId"?, "x", "y"}               -> {"id": section id or null}
//   canvas.sectionsInside {"canvasId"?, "x", "y", "width", "height"} -> {"ids": [section ids]}
//
// wrapInSection frames the items `ids` that have a box (40 units around them, 56 above), or
// makes an empty 720 x 480 frame: centred on `at` (a drop point), else at the free spot nearest
// `center` (the view's centre), else at (0, 0). The section goes beneath every other card
// (first in the canvas's items), named `name` trimmed, else `defaultName` (the interface's
// word, default "Section"). Fit sections are refreshed in the same step, so a frame around an
// excerpt is a fit section at once. Nothing is moved: locked cards may be wrapped.
//
// sectionMembers answers the ids followed by the unlocked members of every section among
// them (each once): what a selection command works on "with members". sectionAt is the
// smallest section under a point (a click on empty canvas inside it selects it); sectionsInside
// the sections lying wholly inside a selection band.
//
// Sections move with their members through canvas.moveItems, and fit sections follow every
// change of their canvas (canvas_commands.h).
//
// Thread-safety: the handlers run on the engine loop.
#ifndef ORVANE_ENGINE_API_SECTION_COMMANDS_H_
#define ORVANE_ENGINE_API_SECTION_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"

namespace orvane {

// REQUIRES: `space` outlives the table's use.
Status RegisterSectionCommands(CommandTable* table, SpaceController* space);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_SECTION_COMMANDS_H_
