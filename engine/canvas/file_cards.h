// Image and file cards for files the user brings in, made from the importer's replies
// (engine/storage/asset_import.h): their data, their size and where they go.
//
// - An image card is fitted within 480 × 480 keeping the picture's aspect ratio, never larger
//   than the picture itself except to reach the kind's minimum of 80 × 60 (each side then held
//   within its minimum and 480); 480 × 360 when its size is unknown; data {assetId, mimeType, naturalWidth, naturalHeight, alt (the
//   file name without extension), fileName, thumbnailId}.
// - A file card is 320 wide and round(clamp(320·h/w, 120, 420)) + 52 high for a video (from
//   its preview size; 320 × 232 without one), 300 × 96 for audio, 200 wide and
//   round(clamp(200·h/w, 120, 320)) + 52 high for a file whose preview picture was stored, else
//   240 × 88; data {assetId, mimeType, fileName, size, thumbnailId, pageCount (PDFs),
//   duration (when above 0)}.
// - Placement: with a drop point, card i of its group is centred on the point plus
//   (32·i, 32·i); otherwise each goes to the free spot nearest the view's centre for its kind's
//   default size, or right of the content without either. Images come first; the other files
//   start 64 × (number of images) units lower.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_FILE_CARDS_H_
#define ORVANE_ENGINE_CANVAS_FILE_CARDS_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/canvas/geometry.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/status.h"

namespace orvane {

// One card to make for an imported file.
struct FileCard {
  std::string type;  // kTypeImage or kTypeFile
  Json data;
  Size size;
};

// The card for one importer reply. Fails with kInvalidArgument (naming the bad field) for a
// reply that is not one: ids that are not asset ids, an unknown kind, wrong types.
Result<FileCard> FileCardFor(const Json& file);

// Adds a card for every reply in `files` (an array) as above and returns their ids in the
// order made. Checks every reply before adding anything. REQUIRES: canvas->is_object().
Result<std::vector<std::string>> AddFileCards(Json* canvas, const Json& files,
                                              std::optional<Point> at, std::optional<Point> center,
                                              Random* random);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_FILE_CARDS_H_
