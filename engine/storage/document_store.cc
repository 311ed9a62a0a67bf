/*
 * Implements both stores by building a fresh value from the current one and never mutating the
 * current one in place. DocumentStore runs the caller's change on a copy that shares the current
 * nodes, then commits it only when it differs by node identity or by content. NotesIndex keeps a
 * table of 256 hashed buckets, each a vector of entries sorted by id; a write copies the table's
 * pointers and the one bucket it touches. A private Commit in each store swaps the new value in
 * and hands it to the BurstPublisher, so snapshots already given out keep seeing the old value.
 * NotesSnapshot's lookup, iteration and diff only read a table.
 */
#include "engine/storage/document_store.h"

#include <algorithm>
#include <functional>

namespace orvane {

// --- DocumentStore ---

DocumentStore::DocumentStore(Executor* executor, Json document)
    : document_(std::move(document)), publisher_(executor, document_) {}

// The change works on a copy, so document_ stays untouched until Commit decides that the result is
// a real change.
bool DocumentStore::Update(const std::function<void(Json& document)>& change) {
  // `next` shares the root with document_, so the first mutation at any depth copies exactly
  // the nodes from there up to the root.
  Json next = document_;
  change(next);
  return Commit(std::move(next));
}

// When the change fails, its edits stay on `next`, which is then dropped. On success, Commit's
// result is ignored, so Ok is also returned when the change left the content equal.
Status DocumentStore::TryUpdate(const std::function<Status(Json& document)>& change) {
  Json next = document_;
  Status status = change(next);
  if (!status.ok()) return status;
  Commit(std::move(next));
  return Status::Ok();
}

bool DocumentStore::Replace(Json document) { return Commit(std::move(document)); }

// Only a real change reaches Publish, so updates that change nothing never start a burst of
// deliveries.
bool DocumentStore::Commit(Json next) {
  // Equal content keeps the old nodes: the comparison stops at every shared node, so it only
  // walks what the change touched.
  if (next.SameAs(document_) || next == document_) return false;
  document_ = std::move(next);
  publisher_.Publish(document_);
  return true;
}

// --- NotesSnapshot ---

namespace {

using Entry = std::pair<std::string, Json>;

// A comparator for lower_bound between an entry and a bare id, so a search needs no Entry built
// from the id.
bool EntryLess(const Entry& e, std::string_view id) { return e.first < id; }

}  // namespace

// Find, ForEachChangeFrom and every writer pick a bucket with this same hash-mod-256, so an id
// always lands in one bucket.
size_t NotesSnapshot::BucketOf(std::string_view id) {
  return std::hash<std::string_view>{}(id) % kBuckets;
}

const Json* NotesSnapshot::Find(std::string_view id) const {
  if (!table_) return nullptr;
  const Bucket* bucket = table_->buckets[BucketOf(id)].get();
  if (bucket == nullptr) return nullptr;
  // The bucket is sorted by id, so lower_bound finds the first entry not below `id`, and only an
  // exact match counts.
  auto it = std::lower_bound(bucket->begin(), bucket->end(), id, EntryLess);
  if (it == bucket->end() || it->first != id) return nullptr;
  return &it->second;
}

// The count is kept in the table by Set, Erase and Replace rather than summed over the buckets.
size_t NotesSnapshot::size() const { return table_ ? table_->size : 0; }

void NotesSnapshot::ForEach(
    const std::function<void(std::string_view id, const Json& entry)>& visit) const {
  if (!table_) return;
  for (const auto& bucket : table_->buckets) {
    if (!bucket) continue;
    for (const Entry& e : *bucket) visit(e.first, e.second);
  }
}

// The table pointers are compared bucket by bucket, and a bucket that both snapshots share is
// skipped without being read. kEmpty stands in for a null bucket, so one merge handles added,
// emptied and changed buckets alike.
void NotesSnapshot::ForEachChangeFrom(
    const NotesSnapshot& before,
    const std::function<void(std::string_view id, const Json* entry)>& visit) const {
  static const Bucket kEmpty;
  for (size_t b = 0; b < kBuckets; ++b) {
    const Bucket* old_bucket = before.table_ ? before.table_->buckets[b].get() : nullptr;
    const Bucket* new_bucket = table_ ? table_->buckets[b].get() : nullptr;
    if (old_bucket == new_bucket) continue;
    const Bucket& olds = old_bucket ? *old_bucket : kEmpty;
    const Bucket& news = new_bucket ? *new_bucket : kEmpty;
    // Both sorted by id: one merge pass.
    auto o = olds.begin();
    auto n = news.begin();
    while (o != olds.end() || n != news.end()) {
      // Example: old [a, c] and new [a, b]. The a's match and are compared; b sorts below c, so it
      // is reported new; then the new side runs out, so c is reported gone.
      if (n == news.end() || (o != olds.end() && o->first < n->first)) {
        visit(o->first, nullptr);
        ++o;
      } else if (o == olds.end() || n->first < o->first) {
        visit(n->first, &n->second);
        ++n;
      } else {
        // Same id on both sides: the entry is reported only when it is neither the same node nor
        // equal in content.
        if (!n->second.SameAs(o->second) && n->second != o->second) visit(n->first, &n->second);
        ++o;
        ++n;
      }
    }
  }
}

// --- NotesIndex ---

NotesIndex::NotesIndex(Executor* executor) : publisher_(executor, NotesSnapshot()) {}

bool NotesIndex::Set(std::string_view id, Json entry) {
  using Table = NotesSnapshot::Table;
  using Bucket = NotesSnapshot::Bucket;
  const Table* old = current_.table_.get();
  const size_t b = NotesSnapshot::BucketOf(id);
  const Bucket* old_bucket = old ? old->buckets[b].get() : nullptr;

  // Only this one bucket is copied, never the other buckets or their entries.
  auto bucket = old_bucket ? std::make_shared<Bucket>(*old_bucket) : std::make_shared<Bucket>();
  auto it = std::lower_bound(bucket->begin(), bucket->end(), id, EntryLess);
  bool added = false;
  if (it != bucket->end() && it->first == id) {
    // Returning here, before the table is copied, leaves current_ as it was, so nothing is
    // published.
    if (it->second.SameAs(entry) || it->second == entry) return false;
    it->second = std::move(entry);
  } else {
    bucket->insert(it, Entry(std::string(id), std::move(entry)));
    added = true;
  }
  // Copying the table copies 256 shared pointers; the size grows only when the id was not there
  // before.
  auto table = old ? std::make_shared<Table>(*old) : std::make_shared<Table>();
  table->buckets[b] = std::move(bucket);
  if (added) ++table->size;
  Commit(std::move(table));
  return true;
}

bool NotesIndex::Erase(std::string_view id) {
  using Table = NotesSnapshot::Table;
  using Bucket = NotesSnapshot::Bucket;
  // With no table or no bucket there is nothing to erase, and the early returns copy nothing.
  const Table* old = current_.table_.get();
  if (old == nullptr) return false;
  const size_t b = NotesSnapshot::BucketOf(id);
  const Bucket* old_bucket = old->buckets[b].get();
  if (old_bucket == nullptr) return false;
  auto found = std::lower_bound(old_bucket->begin(), old_bucket->end(), id, EntryLess);
  if (found == old_bucket->end() || found->first != id) return false;

  auto table = std::make_shared<Table>(*old);
  // Erasing the last entry stores nullptr, keeping the rule that an empty bucket is null.
  if (old_bucket->size() == 1) {
    table->buckets[b] = nullptr;
  } else {
    auto bucket = std::make_shared<Bucket>(*old_bucket);
    // The entry is found in the old bucket, so its offset there picks the same entry in the copy.
    bucket->erase(bucket->begin() + (found - old_bucket->begin()));
    table->buckets[b] = std::move(bucket);
  }
  --table->size;
  Commit(std::move(table));
  return true;
}

bool NotesIndex::Replace(std::vector<std::pair<std::string, Json>> entries) {
  using Table = NotesSnapshot::Table;
  using Bucket = NotesSnapshot::Bucket;
  std::array<Bucket, NotesSnapshot::kBuckets> fresh;
  // Entries are moved out of the argument into the bucket each id hashes to.
  for (auto& e : entries) fresh[NotesSnapshot::BucketOf(e.first)].push_back(std::move(e));

  const Table* old = current_.table_.get();
  auto table = std::make_shared<Table>();
  bool changed = false;
  for (size_t b = 0; b < NotesSnapshot::kBuckets; ++b) {
    Bucket& bucket = fresh[b];
    // Sort by id keeping the input order of duplicates, then keep the last of each id.
    std::stable_sort(bucket.begin(), bucket.end(),
                     [](const Entry& x, const Entry& y) { return x.first < y.first; });
    Bucket unique;
    unique.reserve(bucket.size());
    for (Entry& e : bucket) {
      if (!unique.empty() && unique.back().first == e.first) {
        unique.back().second = std::move(e.second);
      } else {
        unique.push_back(std::move(e));
      }
    }
    const std::shared_ptr<const Bucket> old_bucket = old ? old->buckets[b] : nullptr;
    // A bucket can stay shared only when it holds as many entries as before and, below, every id
    // is found there with equal content; the ids are unique, so that means the same set.
    bool same_bucket = unique.size() == (old_bucket ? old_bucket->size() : 0);
    for (Entry& e : unique) {
      const Json* previous = nullptr;
      if (old_bucket) {
        auto it = std::lower_bound(old_bucket->begin(), old_bucket->end(), e.first, EntryLess);
        if (it != old_bucket->end() && it->first == e.first) previous = &it->second;
      }
      if (previous && (previous->SameAs(e.second) || *previous == e.second)) {
        e.second = *previous;  // keep the node subscribers already know
      } else {
        same_bucket = false;
      }
    }
    if (same_bucket) {
      // Keeping the old pointer lets ForEachChangeFrom skip the bucket; when no bucket changes,
      // the old table stays current.
      table->buckets[b] = old_bucket;
    } else {
      changed = true;
      // A bucket left empty stays nullptr in the new table.
      if (!unique.empty()) table->buckets[b] = std::make_shared<const Bucket>(std::move(unique));
    }
    table->size += table->buckets[b] ? table->buckets[b]->size() : 0;
  }
  // Nothing differs, so the built table is dropped and no snapshot is published.
  if (!changed) return false;
  Commit(std::move(table));
  return true;
}

void NotesIndex::Commit(std::shared_ptr<const NotesSnapshot::Table> table) {
  current_ = NotesSnapshot(std::move(table));
  publisher_.Publish(current_);
}

}  // namespace orvane
