// Comment threads pinned to a point of a canvas, kept in the `threads` array of the canvas
// record (the array is removed when it becomes empty).
//
// Thread: {id, x, y, anchor? {id, dx, dy}, comments: [comment, ...] (at least one, in the
// order written; the first opens the thread), resolved?}. `x`, `y` is where the pin was made
// or last dropped; with an anchor whose card still exists on the canvas the pin follows the
// card (its position + (dx, dy)), otherwise it stays at (x, y). `resolved` is present (true)
// only while the thread is resolved.
// Comment: {id, text (trimmed, not empty), author {id?, name, avatarUrl?}, createdAt ms}.
//
// Operations take the canvas (or a thread of it) as a mutable Json and report what they did;
// new ids come from `random`, or the secure generator when it is nullptr;
// the caller makes the undo step. Blank texts are refused by returning nothing.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_COMMENTS_H_
#define ORVANE_ENGINE_CANVAS_COMMENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/storage/document.h"

namespace orvane {

// The author of new comments: {id?, name, avatarUrl?}. Without a signed-in user (empty
// `user_id`) or without a display name the name is "Me"; empty id and avatar are left out.
Json CommentAuthor(std::string_view user_id, std::string_view name, std::string_view avatar_url);

// The thread of `canvas` with id `thread_id`, or nullptr. Valid until the canvas changes.
const Json* FindThread(const Json& canvas, std::string_view thread_id);
// The same, for changing it in place (copy-on-write: the canvas's other values stay shared).
Json* MutableThread(Json* canvas, std::string_view thread_id);

// Appends a new thread at `point` opened by a comment of the trimmed `text`; anchored to the
// card `anchor_id` of this canvas when given and present ({id, dx = point.x - card x,
// dy = point.y - card y}). Returns the thread, or nothing (and no change) when `text` is
// blank. Ids come from `random`.
std::optional<Json> AddThread(Json* canvas, Point point, std::string_view text, const Json& author,
                              std::optional<std::string_view> anchor_id, int64_t time_ms,
                              Random* random = SecureRandom::Get());

// Appends a comment of the trimmed `text` to `thread` and reopens it (removes `resolved`).
// Returns the comment, or nothing (and no change) when `text` is blank.
std::optional<Json> ReplyToThread(Json* thread, std::string_view text, const Json& author,
                                  int64_t time_ms, Random* random = SecureRandom::Get());

// Removes a comment; removing the opening comment (or the only one) removes the whole thread.
// Returns whether anything was removed.
bool DeleteComment(Json* canvas, std::string_view thread_id, std::string_view comment_id);

// Removes a thread; returns whether there was one.
bool DeleteThread(Json* canvas, std::string_view thread_id);

// Sets the thread's point to `point` and re-anchors it to the card under that point: the
// topmost card (last in the canvas's items) that is not an arrow or a section and whose box
// (ItemBounds; study canvases have none) holds the point, else the smallest section holding
// it; without one the anchor is removed. Returns whether the thread exists.
bool MoveThread(Json* canvas, std::string_view thread_id, Point point);

// Marks the thread resolved, or open again.
void SetResolved(Json* thread, bool resolved);

// Where the thread's pin shows: its anchor card's position + (dx, dy) while that card is on
// `canvas`, else the thread's (x, y).
Point ThreadPosition(const Json& canvas, const Json& thread);

struct ThreadEntry {
  Json thread;
  std::string canvas_id;
  std::vector<std::string> path;  // canvas names from the root; study canvases add none
  Json anchor_card;               // the anchor's card on that canvas; null when none
  Point position;                 // ThreadPosition on that canvas
  int64_t last_at = 0;            // the latest `createdAt` of the thread's comments
};

// Every thread of every canvas under `root` (the root included), the canvases walked
// depth-first (a canvas's threads, then its folders in list order, study canvases included),
// sorted by `last_at`, newest first; equal times keep walk order.
std::vector<ThreadEntry> AllThreads(const Json& root);

// Reconciles the `threads` of one canvas edited on two devices since their common `base`
// (each a threads array, or null for none). Comments of a thread are merged by id: one is kept
// when it is new on its side (not in base) or still on both sides, the local copy winning, and
// sorted by `createdAt`. For each thread id of `local` then `remote` (local order first):
//  1. a thread of base missing on one side stays deleted unless the side that still has it has
//     more comments than base had (a reply wins over a deletion);
//  2. its comments are the merge of base's and each side's (base's for a side that lacks it);
//     none left drops it;
//  3. `x`, `y`, `anchor` and `resolved`: with both sides, remote's value when it differs from
//     base's (as JSON; absent counts as a value), else local's; with one side, that side's.
// Returns the merged array, or null when no thread is left.
Json MergeThreads(const Json& base, const Json& local, const Json& remote);

// Converts comments older documents kept on the cards themselves (item fields `comments`, an
// array, and `commentsResolved`, a flag): an item with a non-empty `comments` gets a thread at
// (its x + width, its y), width being its stored width, else its measured width, else 0,
// anchored to it with dx = width and dy = 0, holding copies of the comments, resolved when
// `commentsResolved` was set. Both fields are removed from every item that has either.
// Returns whether the canvas changed. Thread ids come from `random`.
bool MigrateLegacyComments(Json* canvas, Random* random = SecureRandom::Get());

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_COMMENTS_H_
