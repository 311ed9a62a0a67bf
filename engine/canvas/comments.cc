/*
 * Edits the comment threads kept in a canvas's Json record: adding, replying, deleting, moving and
 * resolving threads, finding where a pin shows, collecting threads across nested canvases, merging
 * two devices' thread lists against a common base, and turning comments stored on items into
 * threads. Lookups are linear scans by id (ThreadIndex, CardOn, ById). Mutators find the index on
 * the const view first and only then reach the slot through MutableFind. Missing or non-numeric
 * coordinates read as 0 and missing strings as empty. The "threads" key is created with the first
 * thread and erased when the last one goes.
 */
#include "engine/canvas/comments.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/canvas/geometry.h"
#include "engine/canvas/sections.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// Non-strings read as empty and non-finite or non-numeric values as 0, so callers can read fields
// without checking their types.
std::string_view Str(const Json& v) { return v.is_string() ? v.AsString() : std::string_view(); }

double Num(const Json& v) { return v.is_finite_number() ? v.AsDouble() : 0; }

// A card's position sits under xynode.position; when it is absent the card counts as being at (0,
// 0).
Point PositionOf(const Json& item) {
  const Json& p = item["xynode"]["position"];
  return Point{Num(p["x"]), Num(p["y"])};
}

// The item `id` among the canvas's own items (not nested ones), or nullptr.
const Json* CardOn(const Json& canvas, std::string_view id) {
  // Only the top-level items are scanned, so an anchor resolves only against cards on the thread's
  // own canvas.
  for (const Json& item : canvas["items"].items()) {
    if (Str(item["id"]) == id) return &item;
  }
  return nullptr;
}

// The position of the thread in the canvas's `threads`, or -1.
int64_t ThreadIndex(const Json& canvas, std::string_view thread_id) {
  const Json& threads = canvas["threads"];
  for (size_t i = 0; i < threads.size(); ++i) {
    if (Str(threads[i]["id"]) == thread_id) return static_cast<int64_t>(i);
  }
  return -1;
}

// Precondition: `index` is valid within "threads". Erasing the array once it is empty keeps the
// rule that "threads" is absent rather than empty.
void RemoveThreadAt(Json* canvas, size_t index) {
  Json* threads = canvas->MutableFind("threads");
  threads->EraseAt(index);
  if (threads->empty()) canvas->Erase("threads");
}

// The comment draws its own id from the generator, separate from its thread's id; a null `random`
// falls back to the secure generator.
Json MakeComment(std::string_view text, const Json& author, int64_t time_ms, Random* random) {
  return Json::Object({{"id", NewUuid(random != nullptr ? random : SecureRandom::Get())},
                       {"text", std::string(JsTrim(text))},
                       {"author", author},
                       {"createdAt", time_ms}});
}

// The box edges are inclusive: a point exactly on the border counts as inside.
bool Holds(const Box& box, Point p) {
  return p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
}

// The card a pin dropped at `point` attaches to, or null.
Json CardUnder(const Json& items, Point point) {
  // Walks from last to first because later items lie above earlier ones, so the topmost card is
  // found first. Arrows and sections are skipped here, and sections are tried only afterwards,
  // through SmallestSectionAt. The result is a copy, so it stays usable while MoveThread changes
  // the canvas.
  const std::span<const Json> list = items.items();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const std::string_view type = ItemType(*it);
    if (type == kTypeArrow || type == kTypeSection) continue;
    const std::optional<Box> box = ItemBounds(*it);
    // Items without bounds (ItemBounds returns none) can never take the pin.
    if (box && Holds(*box, point)) return *it;
  }
  return SmallestSectionAt(items, point);
}

const Json* ById(const Json& list, std::string_view id) {
  for (const Json& e : list.items()) {
    if (Str(e["id"]) == id) return &e;
  }
  return nullptr;
}

// The ids of `lists`' elements, each once, in order of first appearance.
std::vector<std::string_view> Ids(std::initializer_list<const Json*> lists) {
  std::vector<std::string_view> ids;
  for (const Json* list : lists) {
    for (const Json& e : list->items()) {
      const std::string_view id = Str(e["id"]);
      // Keeps the position of an id's first appearance, so local's order comes first and a
      // repeated id is listed once.
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  return ids;
}

// Example: base {a, b}, local {a}, remote {a, b}. a is on both sides and is kept; b is in base but
// only on one side, so it is treated as deleted and dropped.
Json MergeComments(const Json& base, const Json& local, const Json& remote) {
  std::vector<Json> kept;
  for (std::string_view id : Ids({&local, &remote})) {
    const Json* l = ById(local, id);
    const Json* r = ById(remote, id);
    const bool in_base = ById(base, id) != nullptr;
    // A comment is kept when it is new on its side or still on both sides; the local copy is the
    // one kept when both exist.
    if (!in_base || (l != nullptr && r != nullptr)) kept.push_back(l != nullptr ? *l : *r);
  }
  // The sort is stable, so comments with equal createdAt keep the id order (local's first).
  std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) {
    return a["createdAt"].AsDouble() < b["createdAt"].AsDouble();
  });
  return Json::Array(std::move(kept));
}

// An empty array, for lists that are absent.
const Json& NoList() {
  // Allocated once and never freed, so the reference stays valid even during static destruction.
  static const Json* const empty = new Json(Json::Array());
  return *empty;
}

// Non-arrays, including the null that stands for "no threads", read as an empty list, so lookups
// and loops need no checks.
const Json& ListOr(const Json& threads) { return threads.is_array() ? threads : NoList(); }

}  // namespace

// Example: ("u1", "  ", "") gives {id: "u1", name: "Me"}; with an empty user id the name and
// avatar are ignored and only {name: "Me"} is left.
Json CommentAuthor(std::string_view user_id, std::string_view name, std::string_view avatar_url) {
  Json author = Json::Object();
  if (!user_id.empty()) author.Set("id", user_id);
  author.Set("name", user_id.empty() || IsBlank(name) ? std::string_view("Me") : name);
  if (!user_id.empty() && !avatar_url.empty()) author.Set("avatarUrl", avatar_url);
  return author;
}

const Json* FindThread(const Json& canvas, std::string_view thread_id) {
  const int64_t i = ThreadIndex(canvas, thread_id);
  // Indexes again through the const view once ThreadIndex has confirmed that the thread is there.
  return i < 0 ? nullptr : &canvas["threads"][static_cast<size_t>(i)];
}

Json* MutableThread(Json* canvas, std::string_view thread_id) {
  const int64_t i = ThreadIndex(*canvas, thread_id);
  if (i < 0) return nullptr;
  // MutableFind("threads") is non-null here because ThreadIndex has just found the thread in that
  // array.
  return &canvas->MutableFind("threads")->MutableAt(static_cast<size_t>(i));
}

std::optional<Json> AddThread(Json* canvas, Point point, std::string_view text, const Json& author,
                              std::optional<std::string_view> anchor_id, int64_t time_ms,
                              Random* random) {
  // Checked before any id is drawn, so a blank text leaves both the canvas and the generator
  // untouched.
  if (IsBlank(text)) return std::nullopt;
  Json thread = Json::Object({{"id", NewUuid(random != nullptr ? random : SecureRandom::Get())},
                              {"x", point.x},
                              {"y", point.y}});
  // The anchor is set only when the card is on this canvas. Example: point (130, 90) on a card at
  // (100, 100) stores dx 30 and dy -10.
  if (anchor_id) {
    if (const Json* card = CardOn(*canvas, *anchor_id)) {
      const Point at = PositionOf(*card);
      thread.Set("anchor", Json::Object({{"id", std::string(*anchor_id)},
                                         {"dx", point.x - at.x},
                                         {"dy", point.y - at.y}}));
    }
  }
  thread.Set("comments", Json::Array({MakeComment(text, author, time_ms, random)}));
  // A "threads" value that is not an array is replaced by a new one-element array.
  if (Json* threads = canvas->MutableFind("threads"); threads != nullptr && threads->is_array()) {
    threads->PushBack(thread);
  } else {
    canvas->Set("threads", Json::Array({thread}));
  }
  return thread;
}

std::optional<Json> ReplyToThread(Json* thread, std::string_view text, const Json& author,
                                  int64_t time_ms, Random* random) {
  if (IsBlank(text)) return std::nullopt;
  Json comment = MakeComment(text, author, time_ms, random);
  Json* comments = thread->MutableFind("comments");
  if (comments != nullptr && comments->is_array()) {
    comments->PushBack(comment);
  } else {
    thread->Set("comments", Json::Array({comment}));
  }
  // A reply reopens a resolved thread.
  thread->Erase("resolved");
  return comment;
}

bool DeleteComment(Json* canvas, std::string_view thread_id, std::string_view comment_id) {
  const int64_t t = ThreadIndex(*canvas, thread_id);
  if (t < 0) return false;
  // This reference is only read before the canvas is changed; after either removal the function
  // returns at once.
  const Json& comments = (*canvas)["threads"][static_cast<size_t>(t)]["comments"];
  for (size_t i = 0; i < comments.size(); ++i) {
    if (Str(comments[i]["id"]) != comment_id) continue;
    // The opening comment carries the thread, so removing it, or removing the only comment,
    // removes the whole thread.
    if (i == 0 || comments.size() == 1) {
      RemoveThreadAt(canvas, static_cast<size_t>(t));
    } else {
      MutableThread(canvas, thread_id)->MutableFind("comments")->EraseAt(i);
    }
    return true;
  }
  return false;
}

bool DeleteThread(Json* canvas, std::string_view thread_id) {
  const int64_t t = ThreadIndex(*canvas, thread_id);
  if (t < 0) return false;
  RemoveThreadAt(canvas, static_cast<size_t>(t));
  return true;
}

bool MoveThread(Json* canvas, std::string_view thread_id, Point point) {
  if (ThreadIndex(*canvas, thread_id) < 0) return false;
  // The card is found on the const view before the thread is made mutable.
  const Json card = CardUnder((*canvas)["items"], point);
  Json* thread = MutableThread(canvas, thread_id);
  thread->Set("x", point.x);
  thread->Set("y", point.y);
  // Example: a point that only the arrow and the sections hold goes to the smallest section, so a
  // point at (350, 380) over a section at (0, 0) is anchored with dx 350 and dy 380.
  if (card.is_null()) {
    thread->Erase("anchor");
  } else {
    const Point at = PositionOf(card);
    thread->Set("anchor",
                Json::Object({{"id", card["id"]}, {"dx", point.x - at.x}, {"dy", point.y - at.y}}));
  }
  return true;
}

void SetResolved(Json* thread, bool resolved) {
  if (resolved) {
    thread->Set("resolved", true);
  } else {
    thread->Erase("resolved");
  }
}

Point ThreadPosition(const Json& canvas, const Json& thread) {
  const Json& anchor = thread["anchor"];
  // An anchor whose card is gone falls back to the stored (x, y), which is not updated while the
  // card moves.
  if (anchor.is_object()) {
    if (const Json* card = CardOn(canvas, Str(anchor["id"]))) {
      const Point at = PositionOf(*card);
      return Point{at.x + Num(anchor["dx"]), at.y + Num(anchor["dy"])};
    }
  }
  return Point{Num(thread["x"]), Num(thread["y"])};
}

std::vector<ThreadEntry> AllThreads(const Json& root) {
  std::vector<ThreadEntry> out;
  struct Place {
    const Json* canvas;
    std::vector<std::string> path;
  };
  // An explicit stack of canvases, each carrying the path of names from the root; the path starts
  // with the root's own name.
  std::vector<Place> stack = {{&root, {std::string(Str(root["name"]))}}};
  while (!stack.empty()) {
    Place here = std::move(stack.back());
    stack.pop_back();
    const Json& canvas = *here.canvas;
    const Json& threads = canvas["threads"];
    // The canvas's cards by id, made once for all its threads (the first card of an id wins,
    // as CardOn's walk finds it).
    std::unordered_map<std::string_view, const Json*> cards;
    // The id map is built only for canvases that have threads.
    if (!threads.empty()) {
      const auto items = canvas["items"].items();
      cards.reserve(items.size());
      for (const Json& item : items) cards.try_emplace(Str(item["id"]), &item);
    }
    const std::string canvas_id(Str(canvas["id"]));
    for (const Json& thread : threads.items()) {
      ThreadEntry e;
      e.thread = thread;
      e.canvas_id = canvas_id;
      e.path = here.path;
      e.position = Point{Num(thread["x"]), Num(thread["y"])};
      const Json& anchor = thread["anchor"];
      if (anchor.is_object()) {
        const auto card = cards.find(Str(anchor["id"]));
        if (card != cards.end()) {
          e.anchor_card = *card->second;
          // ThreadPosition's rule: the card's position plus the anchor's offset.
          const Point at = PositionOf(*card->second);
          e.position = Point{at.x + Num(anchor["dx"]), at.y + Num(anchor["dy"])};
        }
      }
      for (const Json& c : thread["comments"].items()) {
        // A createdAt that is not a number is skipped, so a thread whose comments have none keeps
        // last_at 0.
        if (c["createdAt"].is_number()) e.last_at = std::max(e.last_at, c["createdAt"].AsInt());
      }
      out.push_back(std::move(e));
    }
    std::vector<Place> folders;
    for (const Json& item : canvas["items"].items()) {
      // Only canvas records among the items are descended into; study canvases are walked but add
      // no name to the path.
      if (!IsCanvasRecord(item)) continue;
      Place inner{&item, here.path};
      if (!IsStudyCanvas(item)) inner.path.emplace_back(Str(item["name"]));
      folders.push_back(std::move(inner));
    }
    // Depth-first in list order: the first folder is walked next.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) stack.push_back(std::move(*it));
  }
  // Stable, so entries with equal last_at keep the depth-first walk order.
  std::stable_sort(out.begin(), out.end(), [](const ThreadEntry& a, const ThreadEntry& b) {
    return a.last_at > b.last_at;
  });
  return out;
}

// Example: base t:[a], local without t, remote t:[a, b]. Remote's 2 comments exceed base's 1, so t
// survives. The merge then sees local as base's [a] and remote as [a, b]: a is on both sides and b
// is new, giving [a, b].
Json MergeThreads(const Json& base_threads, const Json& local_threads, const Json& remote_threads) {
  const Json& base = ListOr(base_threads);
  const Json& local = ListOr(local_threads);
  const Json& remote = ListOr(remote_threads);
  Json out = Json::Array();
  for (std::string_view id : Ids({&local, &remote})) {
    const Json* b = ById(base, id);
    const Json* l = ById(local, id);
    const Json* r = ById(remote, id);
    // A thread new on one side has no base entry, so its base comments are the empty list.
    const Json& base_comments = b != nullptr ? (*b)["comments"] : NoList();
    // One side deleted a base thread: it stays deleted unless the side that kept it grew beyond
    // base's comment count.
    if (b != nullptr && (l == nullptr || r == nullptr)) {
      const Json& kept = l != nullptr ? *l : *r;
      if (kept["comments"].size() <= base_comments.size()) continue;
    }
    // A side lacking the thread contributes base's comments, so a base comment the other side kept
    // counts as being on both sides, while one the other side deleted is dropped.
    Json comments = MergeComments(ListOr(base_comments),
                                  ListOr(l != nullptr ? (*l)["comments"] : base_comments),
                                  ListOr(r != nullptr ? (*r)["comments"] : base_comments));
    // Every comment has been deleted on one side or the other, so the thread is dropped.
    if (comments.empty()) continue;
    // The thread's other fields start as local's copy, or remote's when local lacks it.
    Json thread = l != nullptr ? *l : *r;
    thread.Set("comments", std::move(comments));
    if (l != nullptr && r != nullptr) {
      for (std::string_view field : {"x", "y", "anchor", "resolved"}) {
        const Json* rv = r->Find(field);
        const Json* bv = b != nullptr ? b->Find(field) : nullptr;
        // When exactly one of the values is absent the first clause is true, so the comparison
        // only runs when both exist. With no base thread, any remote value counts as a change.
        const bool remote_changed =
            (rv == nullptr) != (bv == nullptr) || (rv != nullptr && !(*rv == *bv));
        if (!remote_changed) continue;  // local's value, already in `thread`
        if (rv != nullptr) {
          thread.Set(field, *rv);
        } else {
          thread.Erase(field);
        }
      }
    }
    out.PushBack(std::move(thread));
  }
  // No threads left returns null, so the caller can drop the key rather than store an empty array.
  if (out.empty()) return Json();
  return out;
}

bool MigrateLegacyComments(Json* canvas, Random* random) {
  const Json& items = (*canvas)["items"];
  std::vector<size_t> touched;
  for (size_t i = 0; i < items.size(); ++i) {
    // A read-only pass first, so a canvas with nothing to convert is never made mutable and false
    // is returned.
    if (items[i].Has("comments") || items[i].Has("commentsResolved")) touched.push_back(i);
  }
  if (touched.empty()) return false;
  std::vector<Json> threads;
  Json* mutable_items = canvas->MutableFind("items");
  for (size_t i : touched) {
    Json& item = mutable_items->MutableAt(i);
    const Json& comments = item["comments"];
    if (comments.is_array() && !comments.empty()) {
      const Json& xynode = item["xynode"];
      double width = 0;
      // The width is the stored one, else the measured one, else 0. Example: a card at (10, 20)
      // with stored width 200 (measured 999 ignored) gets its pin at (210, 20), dx 200.
      if (xynode["width"].is_finite_number()) {
        width = xynode["width"].AsDouble();
      } else if (xynode["measured"]["width"].is_finite_number()) {
        width = xynode["measured"]["width"].AsDouble();
      }
      const Point at = PositionOf(item);
      Json thread =
          Json::Object({{"id", NewUuid(random != nullptr ? random : SecureRandom::Get())},
                        {"x", at.x + width},
                        {"y", at.y},
                        {"anchor", Json::Object({{"id", item["id"]}, {"dx", width}, {"dy", 0}})},
                        {"comments", comments}});
      // Only a true flag marks the new thread resolved; a false or absent flag leaves it open.
      if (item["commentsResolved"].AsBool()) thread.Set("resolved", true);
      threads.push_back(std::move(thread));
    }
    // Both fields are erased even when no thread was made (empty or absent comments), so those
    // items also count as a change.
    item.Erase("comments");
    item.Erase("commentsResolved");
  }
  if (!threads.empty()) {
    Json* list = canvas->MutableFind("threads");
    // A non-array "threads" value is replaced by an empty array, and the new threads follow any
    // existing ones.
    if (list == nullptr || !list->is_array()) {
      canvas->Set("threads", Json::Array());
      list = canvas->MutableFind("threads");
    }
    for (Json& t : threads) list->PushBack(std::move(t));
  }
  // True once any item had either field, even if no thread was created.
  return true;
}

}  // namespace orvane
