// The undo history of an open workspace: every user action is one step, a gesture (a drag, a
// resize, a colour preview) is one step committed at its end, and background upkeep that
// writes the document directly is no step at all.
//
// Steps are snapshots of the document's root canvas. Snapshots are persistent values
// (DocumentStore), so taking one is a pointer copy, and "did this action change anything?"
// is a question of identity: an action that left the root node as it was makes no step.
// Undo and redo merge the stored snapshot into the live tree (MergeCanvasInPlace), so cards
// that did not change keep their nodes and the interface redraws only what did.
//
// Thread-safety: lives on the engine loop with its DocumentStore; not thread-safe.
#ifndef ORVANE_ENGINE_CANVAS_UNDO_HISTORY_H_
#define ORVANE_ENGINE_CANVAS_UNDO_HISTORY_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/json.h"
#include "engine/storage/document_store.h"

namespace orvane {

inline constexpr size_t kUndoLimit = 200;

class UndoHistory {
 public:
  struct State {
    bool can_undo = false;
    bool can_redo = false;
    bool operator==(const State&) const = default;
  };
  using Listener = std::function<void(State)>;

  struct Options {
    size_t limit = kUndoLimit;
    // After every committed, undone or redone step and after Clear (the session saves at
    // once and marks the workspace as changed).
    std::function<void()> on_step;
    // The event name a gesture was closed with, when it changed the document.
    std::function<void(std::string_view event)> on_gesture;
  };

  // `store` must outlive the history.
  explicit UndoHistory(DocumentStore* store);
  UndoHistory(DocumentStore* store, Options options);
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Performs `change` as one step: outside any gesture and not nested, the root before it is
  // committed afterwards (nothing when `change` left the root as it was). Inside a gesture or
  // inside another Run it just performs the change. Returns what `change` returns.
  template <typename F>
  auto Run(F&& change) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    const bool outermost = depth_ == 0 && !gesture_start_.has_value();
    const Json before = Root();
    ++depth_;
    if constexpr (std::is_void_v<R>) {
      change();
      --depth_;
      if (outermost) Commit(before);
    } else {
      R result = change();
      --depth_;
      if (outermost) Commit(before);
      return result;
    }
  }

  // Remembers the current root as the gesture's start, unless a gesture is already open.
  void BeginGesture();
  // Closes the gesture; when the root changed since it began, commits the start and reports
  // `event` (when not empty) to on_gesture. No gesture open: nothing.
  void EndGesture(std::string_view event = {});
  // Restores the gesture's start; the gesture stays open.
  void RevertGesture();
  // Restores the gesture's start and closes it.
  void CancelGesture();
  bool in_gesture() const { return gesture_start_.has_value(); }

  // Refused (false) while a gesture is open or when there is nothing to undo (redo).
  bool Undo();
  bool Redo();

  // Forgets every step (a space was reopened or replaced).
  void Clear();

  State state() const { return State{!undo_.empty(), !redo_.empty()}; }
  // Listeners hear after every commit, undo, redo and clear; a listener may not unsubscribe
  // itself while being called.
  uint64_t Subscribe(Listener listener);
  void Unsubscribe(uint64_t id);

 private:
  Json Root() const { return store_->document()["root"]; }
  void Commit(const Json& before);
  void Restore(const Json& root);
  void Changed();

  DocumentStore* store_;
  Options options_;
  std::deque<Json> undo_;
  std::vector<Json> redo_;
  std::optional<Json> gesture_start_;
  size_t depth_ = 0;
  uint64_t next_listener_ = 1;
  std::map<uint64_t, Listener> listeners_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_UNDO_HISTORY_H_
