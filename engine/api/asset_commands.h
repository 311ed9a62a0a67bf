// The engine's commands for files on canvases: cards for imported files and the thumbnails
// that cards shown without one ask for.
//
//   canvas.addFiles        {"canvasId"?, "at"?, "center"?, "files": [importer replies]}
//                                                          -> {"ids": [new card ids]}
//   assets.ensureThumbnail {"canvasId"?, "id"}             -> {"started": bool}
//
// canvas.addFiles makes one image or file card per reply of the asset importer
// (engine/storage/asset_import.h), placed as engine/canvas/file_cards.h says, all in one undo
// step; the interface selects the returned ids.
//
// assets.ensureThumbnail is background upkeep, never an undo step. The interface calls it when
// it shows an image card without a `thumbnailId` field, or a video file card whose
// `thumbnailId` is absent or null. One job per card at a time (a call while one runs answers
// started: false, as does a card that needs none). The job reads the card's asset from this
// device, makes the thumbnail on the worker (a picture's by media::MakeThumbnail, a video's
// frame by media::VideoPreview), stores it, and writes `thumbnailId` (and a positive
// `duration` for a video) into the card, only if the card still shows the same asset. An
// image that needs no thumbnail gets null; a failure leaves the card as it was, to be tried
// again next time, and is logged as "Making a thumbnail failed" or "Making video thumbnail
// failed".
//
// Thread-safety: the handlers and every job step but the decoding run on the engine loop.
#ifndef ORVANE_ENGINE_API_ASSET_COMMANDS_H_
#define ORVANE_ENGINE_API_ASSET_COMMANDS_H_

#include "engine/api/command_table.h"
#include "engine/api/space_controller.h"
#include "engine/core/event_loop.h"

namespace orvane {

// REQUIRES: `space`, `loop` (the engine loop) and `worker` (decoding; may be the loop in
// tests) outlive the table's use.
Status RegisterAssetCommands(CommandTable* table, SpaceController* space, Executor* loop,
                             Executor* worker);

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_ASSET_COMMANDS_H_
