// The one-time import of the older per-canvas store into the workspace document.
//
// The older store kept one row per canvas (`canvases`: id, name, createdAt, updatedAt) and one
// snapshot per canvas (`snapshots`: canvasId, updatedAt, snapshot {nodes, viewport}), whose
// nodes were note cards ("note-card") and folders of them ("folder-node"). Each old canvas
// becomes a folder on a new root canvas; its note cards become `blockNote` cards, their text
// Markdown-only NoteRecords; its folder nodes become folders holding the note cards they
// claimed.
//
// Thread-safety: a pure function; safe from any thread.
#ifndef ORVANE_ENGINE_STORAGE_LEGACY_IMPORT_H_
#define ORVANE_ENGINE_STORAGE_LEGACY_IMPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/random.h"

namespace orvane {

struct LegacyImport {
  // The WorkspaceRecord {id "default", documentId (new), version 1, root, updatedAt now};
  // nullopt when there was no old canvas, and then nothing is to be written.
  std::optional<Json> record;
  // NoteRecords {id, blocks null, markdown, plainText, links [], updatedAt} for every note
  // card whose text is not blank.
  std::vector<Json> notes;
  // Canvas id -> ViewportRecord {x, y, zoom} for every snapshot with a valid viewport.
  std::vector<std::pair<std::string, Json>> viewports;
};

struct LegacyImportInput {
  Json canvases;   // array of canvas rows
  Json snapshots;  // array of snapshot rows
  int64_t now_ms = 0;
  // The interface's word for "Home": the new root canvas's name.
  std::string home_name;
};

// Builds the workspace from the old rows. Malformed rows and nodes are skipped rather than
// refused: the old store was written by the program itself, and losing one damaged node is
// better than losing the whole import. Canvas rows without a string id, and rows or nodes
// whose id was already used, are skipped so that ids stay unique in the tree. `random` makes
// the new documentId (nullptr: the secure generator).
//
// Layout: old canvases, oldest `createdAt` first (rows without a numeric createdAt last, in
// input order), become folders on a 4-column grid of 288 x 248 steps from (0, 0), named by
// their trimmed name or "Untitled canvas". A folder node claims the listed note cards of its
// snapshot that no earlier folder node claimed; claimed cards sit in their folder on a
// 4-column grid with 48 gaps and cells as large as the largest claimed card (at least
// 160 x 226), in the order the folder lists them.
//
// Note cards: id kept; name the trimmed `data.title`, cut to 119 UTF-16 units and "…" when
// longer than 120 (a character split by the cut is dropped whole); coordinates that are not
// finite become 0; width the node's `width`, else `measured.width`, and 160 unless that is a
// number > 0 (height likewise, 226). A note card whose `data.text` is a non-blank string gets
// a NoteRecord timed by the snapshot row's `updatedAt`, else the canvas row's, else now. A
// snapshot stored as JSON text is read as its object.
LegacyImport ImportLegacyCanvases(const LegacyImportInput& input, Random* random);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_LEGACY_IMPORT_H_
