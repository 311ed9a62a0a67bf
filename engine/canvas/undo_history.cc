/*
 * Implements the snapshot stacks: Commit pushes the root from before an action onto the undo
 * deque, trimmed from its oldest end to the limit, and clears redo; Undo and Redo move the current
 * root onto the opposite stack and merge the target back through the store. A gesture holds one
 * start snapshot until it is closed or cancelled. Every stack change ends in Changed, which calls
 * on_step and then each listener.
 */
#include "engine/canvas/undo_history.h"

#include <utility>

#include "engine/storage/merge.h"

namespace orvane {

UndoHistory::UndoHistory(DocumentStore* store) : UndoHistory(store, Options{}) {}

UndoHistory::UndoHistory(DocumentStore* store, Options options)
    : store_(store), options_(std::move(options)) {
  // With a limit of 0 every commit would be popped at once; at least one step is kept.
  if (options_.limit == 0) options_.limit = 1;
}

void UndoHistory::Commit(const Json& before) {
  // Identity check: an action that left the root node untouched makes no step and leaves redo
  // intact.
  if (before.SameAs(Root())) return;
  undo_.push_back(before);
  while (undo_.size() > options_.limit) undo_.pop_front();
  // A new step makes the redone future unreachable.
  redo_.clear();
  Changed();
}

void UndoHistory::Restore(const Json& root) {
  store_->Update([&root](Json& document) {
    document.Set("root", MergeCanvasInPlace(document["root"], root));
  });
}

void UndoHistory::BeginGesture() {
  if (!gesture_start_) gesture_start_ = Root();
}

void UndoHistory::EndGesture(std::string_view event) {
  if (!gesture_start_) return;
  const Json start = std::move(*gesture_start_);
  // Reset before Commit so in_gesture() is false while listeners run.
  gesture_start_.reset();
  if (start.SameAs(Root())) return;
  Commit(start);
  if (!event.empty() && options_.on_gesture) options_.on_gesture(event);
}

void UndoHistory::RevertGesture() {
  if (gesture_start_) Restore(*gesture_start_);
}

void UndoHistory::CancelGesture() {
  if (!gesture_start_) return;
  // RevertGesture reads gesture_start_, so the reset must come after it.
  RevertGesture();
  gesture_start_.reset();
}

bool UndoHistory::Undo() {
  // Refused mid-gesture, since restoring would leave gesture_start_ pointing at a root the
  // document no longer descends from.
  if (gesture_start_ || undo_.empty()) return false;
  Json target = std::move(undo_.back());
  undo_.pop_back();
  // The current root is saved first so Redo can return to it.
  redo_.push_back(Root());
  Restore(target);
  Changed();
  return true;
}

bool UndoHistory::Redo() {
  if (gesture_start_ || redo_.empty()) return false;
  Json target = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(Root());
  Restore(target);
  Changed();
  return true;
}

void UndoHistory::Clear() {
  undo_.clear();
  redo_.clear();
  gesture_start_.reset();
  Changed();
}

uint64_t UndoHistory::Subscribe(Listener listener) {
  const uint64_t id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void UndoHistory::Unsubscribe(uint64_t id) { listeners_.erase(id); }

void UndoHistory::Changed() {
  if (options_.on_step) options_.on_step();
  const State now = state();
  for (const auto& [id, listener] : listeners_) listener(now);
}

}  // namespace orvane
