// Workload generator for benchmarks: a workspace of N cards of every kind over nested
// folders, with connections, ink strokes and comment threads, and M notes.
//
// Repeatable: the same options give the same records (ids come from a seeded generator).
#ifndef ORVANE_BENCH_WORKLOAD_H_
#define ORVANE_BENCH_WORKLOAD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace orvane::bench {

struct WorkloadOptions {
  int cards = 1000;  // cards of every kind, folders not counted
  int notes = 200;   // NoteRecords; note cards get one each until this runs out
  // Cards per canvas; folders are added as needed, four per canvas, breadth first.
  int cards_per_canvas = 200;
  uint64_t seed = 1;
  int64_t now_ms = 1'760'000'000'000;
};

struct Workload {
  Json document;            // {documentId, version 1, root}
  std::vector<Json> notes;  // NoteRecords
  int canvases = 0;         // the root included
  int cards = 0;
  // Ids of a few cards spread over the tree (for edits in benchmarks).
  std::vector<std::string> sample_card_ids;
};

Workload MakeWorkload(const WorkloadOptions& options);

// The stored form of the document: {id "default", documentId, version 1, root, updatedAt}.
Json WorkspaceRecordOf(const Workload& w, int64_t updated_at_ms);

// The workload of `cards` cards (and cards / 5 notes) with the other options at their
// defaults, made once per process and kept; and its workspace record's JSON text.
const Workload& CachedWorkload(int cards);
const std::string& CachedRecordText(int cards);

}  // namespace orvane::bench

#endif  // ORVANE_BENCH_WORKLOAD_H_
