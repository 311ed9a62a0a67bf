// Commands over the comment threads of a canvas (engine/canvas/comments.h): adding, replying,
// resolving, moving and deleting, each one undo step (none when nothing changes: blank text,
// an unknown thread), and every thread of the space for the comments panel.
//
// Comments are written by the `author` the interface passes ({id?, name?, avatarUrl?}: the
// signed-in user), else by {name "Me"}; their time is the engine clock's.
//
// Thread-safety: the engine loop only.
#ifndef ORVANE_ENGINE_API_COMMENT_COMMANDS_H_
#define ORVANE_ENGINE_API_COMMENT_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"
#include "engine/core/status.h"

namespace orvane {

Status RegisterCommentCommands(CommandTable* table, SpaceController* space);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_COMMENT_COMMANDS_H_
