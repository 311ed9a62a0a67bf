// The observable stores of an open space: the workspace document and the notes index.
//
// Both hold persistent values: a snapshot is a pointer copy that later changes never alter,
// and a change gives new nodes only to what it changed and the ancestors of that (Json's
// copy-on-write, engine/core/json.h). Taking a snapshot twice without a change in between
// returns the identical value, so other modules tell "anything changed?" by identity: the
// session skips a save when the root is the one it last saved, the undo history skips empty
// steps, the interface mirror is patched with the changed nodes only.
//
// Subscribers hear once per burst of changes (see BurstPublisher): the first change posts one
// delivery task to the executor, which later hands every subscriber the previous and the
// current snapshot.
//
// Thread-safety: not thread-safe. A store lives on the engine loop and every call, delivery
// included, happens there.
#ifndef ORVANE_ENGINE_STORAGE_DOCUMENT_STORE_H_
#define ORVANE_ENGINE_STORAGE_DOCUMENT_STORE_H_

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/burst_publisher.h"

namespace orvane {

// Holds the open WorkspaceDocument {documentId, version, root}.
class DocumentStore {
 public:
  using Listener = BurstPublisher<Json>::Listener;

  // `executor` (the engine loop) must outlive the store. `document` is not checked; callers
  // validate what they load (IsValidDocument).
  DocumentStore(Executor* executor, Json document);
  DocumentStore(const DocumentStore&) = delete;
  DocumentStore& operator=(const DocumentStore&) = delete;

  // The current document; a snapshot (sharing every node with the store).
  Json Snapshot() const { return document_; }
  // The current document without taking a reference; valid until the next change.
  const Json& document() const { return document_; }

  // Runs `change` on a handle to the current document and publishes the result. Only the
  // nodes `change` mutates (and their ancestors) are new; edit nested records through
  // MutableNodeAtPath (document.h) so that siblings stay shared. A result with the same root
  // node, or with the same content as before (equal JSON text), is not a change: the store
  // keeps the old nodes and nobody is notified. Returns whether the document changed.
  // REQUIRES: `change` does not call back into this store.
  bool Update(const std::function<void(Json& document)>& change);

  // Like Update, but a `change` that fails leaves the document as it was (whatever it had
  // mutated is dropped) and its Status is returned.
  Status TryUpdate(const std::function<Status(Json& document)>& change);

  // Replaces the whole document; not a change when it is the same node or equal content.
  // Returns whether the document changed.
  bool Replace(Json document);

  SubscriptionId Subscribe(Listener listener) { return publisher_.Subscribe(std::move(listener)); }
  void Unsubscribe(SubscriptionId id) { publisher_.Unsubscribe(id); }

 private:
  bool Commit(Json next);

  Json document_;
  BurstPublisher<Json> publisher_;
};

// A persistent map from note id to NoteIndexEntry ({preview, plainText, links, updatedAt,
// tasks?}). Lookups hash into one of a fixed number of buckets and search a sorted bucket;
// a change copies the bucket table's pointers and the one bucket it touches, and shares
// every other bucket and every entry with earlier snapshots.
class NotesSnapshot {
 public:
  NotesSnapshot() = default;  // empty

  // The entry for `id`, or nullptr. Valid as long as this snapshot lives.
  const Json* Find(std::string_view id) const;
  size_t size() const;
  bool empty() const { return size() == 0; }
  // Visits every entry once, in no particular order.
  void ForEach(const std::function<void(std::string_view id, const Json& entry)>& visit) const;

  // The very same snapshot (no content comparison).
  bool SameAs(const NotesSnapshot& other) const { return table_ == other.table_; }

  // Visits what differs from `before`: every id whose entry is new or changed (with the entry)
  // and every id that is gone (with nullptr), each once, in no particular order. Buckets both
  // snapshots share are skipped unread, so a change costs its bucket, not the index.
  void ForEachChangeFrom(
      const NotesSnapshot& before,
      const std::function<void(std::string_view id, const Json* entry)>& visit) const;

 private:
  friend class NotesIndex;
  static constexpr size_t kBuckets = 256;
  using Entry = std::pair<std::string, Json>;
  using Bucket = std::vector<Entry>;  // sorted by id
  struct Table {
    std::array<std::shared_ptr<const Bucket>, kBuckets> buckets;  // nullptr: empty bucket
    size_t size = 0;
  };
  static size_t BucketOf(std::string_view id);

  explicit NotesSnapshot(std::shared_ptr<const Table> table) : table_(std::move(table)) {}
  std::shared_ptr<const Table> table_;
};

// The notes index of an open space: note id -> NoteIndexEntry, observable like the document.
class NotesIndex {
 public:
  using Listener = BurstPublisher<NotesSnapshot>::Listener;

  // `executor` (the engine loop) must outlive the index. Starts empty.
  explicit NotesIndex(Executor* executor);
  NotesIndex(const NotesIndex&) = delete;
  NotesIndex& operator=(const NotesIndex&) = delete;

  NotesSnapshot Snapshot() const { return current_; }
  const Json* Find(std::string_view id) const { return current_.Find(id); }
  size_t size() const { return current_.size(); }

  // Adds or replaces the entry for `id`. Returns false (and changes nothing) when the entry
  // there already has the same content.
  bool Set(std::string_view id, Json entry);
  // Removes the entry for `id`; returns whether there was one.
  bool Erase(std::string_view id);
  // Makes the index hold exactly `entries` (a later duplicate id wins). Entries whose content
  // did not change keep their nodes; returns whether anything changed.
  bool Replace(std::vector<std::pair<std::string, Json>> entries);

  SubscriptionId Subscribe(Listener listener) { return publisher_.Subscribe(std::move(listener)); }
  void Unsubscribe(SubscriptionId id) { publisher_.Unsubscribe(id); }

 private:
  void Commit(std::shared_ptr<const NotesSnapshot::Table> table);

  NotesSnapshot current_;
  BurstPublisher<NotesSnapshot> publisher_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_DOCUMENT_STORE_H_
