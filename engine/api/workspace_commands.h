// The engine's commands for the open space: opening it, reading the document and the notes,
// saving notes, flushing, checkpoints, retries and versions.
//
//   space.open          {}                          -> {"documentId", "status": {"error"}}
//   document.snapshot   {}                          -> the WorkspaceDocument
//   notes.index         {}                          -> {noteId: NoteIndexEntry, ...}
//   notes.get           {"id"}                      -> the NoteRecord or null
//   notes.save          {"id", "blocks", "markdown"} -> null once written
//   session.status      {}                          -> {"error": null or the message}
//   session.flush       {}                          -> null; fails while note writes fail
//   session.checkpoint  {}                          -> null (flush, then an automatic version)
//   session.retrySaves  {}                          -> null
//   versions.list       {}                          -> VersionRecords, newest first
//   versions.take       {"name"?}                   -> the new manual VersionRecord (null when
//                                                      the space has no stored workspace)
//   versions.restore    {"id"}                      -> null once the space is open again
//
// Every command but space.open opens the default space first when nothing is open. Events:
// "document.patch" and "session.status" (engine/api/space_controller.h).
//
// Thread-safety: the handlers run on the engine loop (every transport posts requests there).
#ifndef ORVANE_ENGINE_API_WORKSPACE_COMMANDS_H_
#define ORVANE_ENGINE_API_WORKSPACE_COMMANDS_H_

#include <functional>

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"

namespace orvane {

using SessionBody = std::function<void(WorkspaceSession& session, const Json& args, Reply reply)>;

// A command handler that opens the default space when needed, then runs `body` with its
// session (or replies with the opening error).
Handler WithSession(SpaceController* space, SessionBody body);

// REQUIRES: `space` outlives the table's use.
Status RegisterWorkspaceCommands(CommandTable* table, SpaceController* space);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_WORKSPACE_COMMANDS_H_
