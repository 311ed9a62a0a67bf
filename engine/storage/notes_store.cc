/*
 * Keeps the notes index in step with note writes and books the outcome of every write. Save and
 * Restore set the index entry at once, then Write gives the record a rising sequence number, notes
 * it in last_write_seq_ and in_flight_, and hands it to storage. Settle books the reply into
 * failed_, last_error_ and the waiters of WaitForWrites. LoadIndex, RetryFailedSaves and
 * CollectGarbage compare these sequence numbers to decide whether a write queued after they
 * started must win over what they read. Every storage reply passes through Guard, so none of it
 * runs once the destructor has reset alive_.
 */
#include "engine/storage/notes_store.h"

#include <unordered_set>
#include <utility>

#include "engine/core/bounds.h"
#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"
#include "engine/storage/orphan_sweep.h"

namespace orvane {
namespace {

// Keeps the order of `strings`; an empty list gives an empty array, so `links` is still an array.
Json StringArray(const std::vector<std::string>& strings) {
  Json out = Json::Array();
  out.Reserve(strings.size());
  for (const std::string& s : strings) out.PushBack(Json(s));
  return out;
}

Status MissingIdError() { return InvalidArgument("A note needs an id to be saved."); }

Status ClosedError() { return Status(ErrorKind::kUnavailable, std::string(kNotesClosedMessage)); }

}  // namespace

Json MakeNoteIndexEntry(const Json& note, const NoteTaskExtractor& extract_tasks) {
  // A missing or non-array `blocks` below decides whether plain text comes from the blocks or from
  // the Markdown.
  const Json& blocks = note["blocks"];
  std::string_view markdown = note["markdown"].AsString();
  Json entry = Json::Object();
  entry.Set("preview", NotePreview(markdown));
  // A stored derived field wins over recomputing it, so an entry built from a record Save wrote
  // matches what Save computed.
  if (note["plainText"].is_string()) {
    entry.Set("plainText", note["plainText"]);
  } else {
    entry.Set("plainText", blocks.is_array() ? NotePlainText(blocks) : MarkdownPlainText(markdown));
  }
  if (note["links"].is_array()) {
    entry.Set("links", note["links"]);
  } else {
    // NoteLinks also gets non-array blocks: in the tests, a record with null blocks and no `links`
    // ends up with an empty array.
    entry.Set("links", StringArray(NoteLinks(blocks)));
  }
  // A missing or non-numeric updatedAt becomes 0, so the entry always has a number in this field
  // for SyncIndex to compare.
  entry.Set("updatedAt", note["updatedAt"].is_number() ? note["updatedAt"] : Json(0));
  if (extract_tasks) {
    Json tasks = extract_tasks(note);
    // A null or empty array from the extractor leaves `tasks` out entirely, rather than storing an
    // empty list.
    if (tasks.is_array() && !tasks.empty()) entry.Set("tasks", std::move(tasks));
  }
  return entry;
}

template <typename F>
auto NotesStore::Guard(F fn) {
  // Holds only a weak reference to alive_, so the wrapper neither keeps the flag alive nor reaches
  // `this` after destruction. The wrapper always returns void and discards whatever `fn` returns.
  return [weak = std::weak_ptr<bool>(alive_), fn = std::move(fn)](auto&&... args) mutable {
    if (weak.expired()) return;
    fn(std::forward<decltype(args)>(args)...);
  };
}

NotesStore::NotesStore(EventLoop* loop, std::shared_ptr<WorkspaceStorage> storage, Clock* clock,
                       NoteTaskExtractor extract_tasks)
    : loop_(loop),
      storage_(std::move(storage)),
      clock_(clock),
      extract_tasks_(std::move(extract_tasks)),
      index_(loop),
      alive_(std::make_shared<bool>(true)) {}

// Resetting alive_ expires the weak reference of every pending callback before the members those
// callbacks would use are destroyed.
NotesStore::~NotesStore() { alive_.reset(); }

void NotesStore::SetOnSaveStatusChange(std::function<void()> callback) {
  on_save_status_change_ = std::move(callback);
}

void NotesStore::SetOnDidSave(std::function<void()> callback) {
  on_did_save_ = std::move(callback);
}

void NotesStore::PostGuarded(std::function<void()> task) { loop_->Post(Guard(std::move(task))); }

void NotesStore::LoadIndex(Done done) {
  // Writes numbered from start_seq on were queued after this read, so their index entries may be
  // newer than what the read returns.
  const uint64_t start_seq = next_seq_;
  storage_->AllNotes(
      Guard([this, start_seq, done = std::move(done)](Result<std::vector<Json>> notes) {
        if (!notes.ok()) {
          done(notes.status());
          return;
        }
        std::vector<std::pair<std::string, Json>> entries;
        entries.reserve(notes->size());
        for (const Json& note : *notes) {
          // A record without a string id cannot be keyed in the index, so it is skipped.
          if (!note["id"].is_string()) continue;
          entries.emplace_back(std::string(note["id"].AsString()),
                               MakeNoteIndexEntry(note, extract_tasks_));
        }
        // A note saved while the read was queued may have been read before its write: the entry
        // its save set is the newer one. (Replace lets a later duplicate win.)
        for (const auto& [id, seq] : last_write_seq_) {
          if (seq < start_seq) continue;
          if (const Json* entry = index_.Find(id)) entries.emplace_back(id, *entry);
        }
        // The error path above returns before touching the index. Here the whole index is swapped,
        // which drops entries of notes no longer stored.
        index_.Replace(std::move(entries));
        done(Status::Ok());
      }));
}

void NotesStore::SyncIndex(std::span<const Json> notes) {
  std::vector<std::pair<std::string, Json>> entries;
  entries.reserve(notes.size());
  for (const Json& note : notes) {
    if (!note["id"].is_string()) continue;
    std::string id(note["id"].AsString());
    // An unchanged updatedAt and plainText keeps the existing entry as it is, without recomputing
    // preview, links or tasks. For example, a pulled note whose Markdown alone changed keeps its
    // old preview.
    const Json* current = index_.Find(id);
    if (current != nullptr && (*current)["updatedAt"] == note["updatedAt"] &&
        (*current)["plainText"] == note["plainText"]) {
      entries.emplace_back(std::move(id), *current);
    } else {
      Json entry = MakeNoteIndexEntry(note, extract_tasks_);
      entries.emplace_back(std::move(id), std::move(entry));
    }
  }
  index_.Replace(std::move(entries));
}

void NotesStore::Get(std::string id, Callback<std::optional<Json>> done) {
  // Guard drops the reply if the store is gone by then; otherwise the storage result is forwarded
  // to `done` as it came.
  storage_->GetNote(std::move(id), Guard(std::move(done)));
}

void NotesStore::GetMany(std::vector<std::string> ids, Callback<std::vector<Json>> done) {
  storage_->GetNotes(std::move(ids), Guard(std::move(done)));
}

void NotesStore::Save(std::string id, Json blocks, std::string markdown, Done done) {
  // Refusals are posted rather than called directly, so `done` never runs before Save returns, as
  // with every other reply.
  if (id.empty()) {
    PostGuarded([done = std::move(done)] { done(MissingIdError()); });
    return;
  }
  if (closed_) {
    PostGuarded([done = std::move(done)] { done(ClosedError()); });
    return;
  }
  // One walk over the blocks for both derived values.
  NoteTextAndLinks derived = NotePlainTextAndLinks(blocks);
  // Both lengths are counted in UTF-16 units. A Markdown of kMaxNoteLength + 1 ASCII characters is
  // refused here, before anything is indexed or written.
  if (Utf16Units(markdown) > kMaxNoteLength || Utf16Units(derived.plain_text) > kMaxNoteLength) {
    PostGuarded([done = std::move(done)] { done(TooLongError("The note", kMaxNoteLength)); });
    return;
  }
  // updatedAt comes from the store's clock, not from the caller, and this record never carries
  // orphanedAt.
  Json note = Json::Object({{"id", id},
                            {"blocks", std::move(blocks)},
                            {"markdown", Json(markdown)},
                            {"plainText", Json(derived.plain_text)},
                            {"links", StringArray(derived.links)},
                            {"updatedAt", clock_->NowMs()}});
  // The entry is set before the write so the canvas does not wait. It stays set even if the write
  // fails, while the record waits in failed_ for a retry.
  index_.Set(id, MakeNoteIndexEntry(note, extract_tasks_));
  // This callback is not wrapped in Guard: Write runs it only inside its own guarded reply, and
  // only while alive_ has not expired.
  Write(std::move(note), [this, done = std::move(done)](Status status) {
    if (status.ok() && on_did_save_) on_did_save_();
    done(std::move(status));
  });
}

void NotesStore::Restore(Json note, Done done) {
  if (!note["id"].is_string() || note["id"].AsString().empty()) {
    PostGuarded([done = std::move(done)] { done(MissingIdError()); });
    return;
  }
  if (closed_) {
    PostGuarded([done = std::move(done)] { done(ClosedError()); });
    return;
  }
  // The version's own timestamp and orphan mark are replaced, so the record is written as a fresh,
  // unmarked note.
  note.Set("updatedAt", clock_->NowMs());
  note.Erase("orphanedAt");
  // The id is read for the index before `note` is moved into Write below.
  index_.Set(note["id"].AsString(), MakeNoteIndexEntry(note, extract_tasks_));
  Write(std::move(note), [this, done = std::move(done)](Status status) {
    if (status.ok() && on_did_save_) on_did_save_();
    done(std::move(status));
  });
}

void NotesStore::Write(Json note, Done done) {
  std::string id(note["id"].AsString());
  // Sequence numbers start at 1 and only grow; they order writes by the time they were queued.
  const uint64_t seq = next_seq_++;
  // Overwritten even while an older write of the same note is still in flight, so this map names
  // the newest queued write.
  last_write_seq_[id] = seq;
  in_flight_.emplace(seq, id);
  // The batch gets a copy because the record itself is kept in the reply, where Settle may need to
  // store it in failed_.
  std::vector<Json> batch = {note};
  storage_->PutNotes(std::move(batch), Guard([this, id = std::move(id), seq, note = std::move(note),
                                              done = std::move(done)](Status status) {
                       // Copied before Settle because, once a waiter destroys the store, the
                       // member alive_ no longer exists to be checked.
                       std::weak_ptr<bool> alive = alive_;
                       Settle(id, seq, note, status);
                       // A waiter's callback may have destroyed the store.
                       if (!alive.expired()) done(std::move(status));
                     }));
}

void NotesStore::Settle(const std::string& id, uint64_t seq, const Json& note,
                        const Status& status) {
  // Removed first, so a WaitForWrites call made by a waiter below no longer counts this write.
  in_flight_.erase(seq);
  bool changed = false;
  auto failed = failed_.find(id);
  if (!status.ok()) {
    // A newer record already waiting for its retry stays: it is what the note should become.
    if (failed == failed_.end()) {
      failed_.emplace(id, FailedNote{note, seq});
    } else if (failed->second.seq < seq) {
      failed->second = FailedNote{note, seq};
    }
    // Kept even after the note later succeeds; WaitOutcome decides success from failed_ alone.
    last_error_ = status;
    changed = true;
  } else if (failed != failed_.end() && failed->second.seq <= seq) {
    failed_.erase(failed);
    changed = true;
  }
  if (changed && on_save_status_change_) on_save_status_change_();

  // Ready callbacks are collected first and run after the loop, so a callback that calls
  // WaitForWrites or destroys the store does not change waiters_ while it is being iterated.
  std::vector<Done> ready;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    (*it)->pending.erase(seq);
    if ((*it)->pending.empty()) {
      ready.push_back(std::move((*it)->done));
      it = waiters_.erase(it);
    } else {
      ++it;
    }
  }
  std::weak_ptr<bool> alive = alive_;
  for (Done& waiter : ready) {
    // Once a callback has destroyed the store, the remaining ready waiters are dropped without
    // running.
    if (alive.expired()) return;
    // Each waiter gets the outcome as of now, so a failed record of any note, not only of the
    // awaited writes, makes it fail.
    waiter(WaitOutcome());
  }
}

Status NotesStore::WaitOutcome() const {
  if (failed_.empty()) return Status::Ok();
  // A whitespace-only message counts as missing. DatabaseError(" ") yields the fixed message with
  // the same kind, while "  database is locked " is returned as it is.
  if (last_error_.has_value() && !IsBlank(last_error_->message())) return *last_error_;
  // kUnavailable is used only when failed_ is non-empty but no error was recorded.
  ErrorKind kind = last_error_.has_value() ? last_error_->kind() : ErrorKind::kUnavailable;
  return Status(kind, std::string(kNoteChangesNotSavedMessage));
}

void NotesStore::RetryFailedSaves(std::function<void()> done) {
  std::vector<Json> rewrites;
  for (const auto& [id, failed] : failed_) {
    // A newer write of the note is queued: rewriting the older record after it would undo it.
    auto last = last_write_seq_.find(id);
    if (last != last_write_seq_.end() && last->second > failed.seq) continue;
    // Copied: the record stays in failed_ until a rewrite of it succeeds.
    rewrites.push_back(failed.note);
  }
  if (rewrites.empty()) {
    // With nothing to rewrite, `done` is still posted, never called inline.
    PostGuarded(std::move(done));
    return;
  }
  // The counter and the callback are shared by all rewrites. Each rewrite decrements the counter
  // whatever its status, and the last one runs `done` exactly once.
  auto remaining = std::make_shared<size_t>(rewrites.size());
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  for (Json& note : rewrites) {
    Write(std::move(note), [remaining, finish](const Status&) {
      if (--*remaining == 0) (*finish)();
    });
  }
}

void NotesStore::WaitForWrites(Done done) {
  auto waiter = std::make_shared<Waiter>();
  // Only writes in flight right now are awaited; writes queued after this call do not delay it.
  for (const auto& [seq, id] : in_flight_) waiter->pending.insert(seq);
  if (waiter->pending.empty()) {
    // Nothing to wait for: answer from the book-keeping as it is now, posted like any reply.
    PostGuarded([this, done = std::move(done)] { done(WaitOutcome()); });
    return;
  }
  waiter->done = std::move(done);
  // Settle removes each settled sequence number from every waiter, and releases the waiter when
  // its set is empty.
  waiters_.push_back(std::move(waiter));
}

std::vector<std::string> NotesStore::FailedIds() const {
  std::vector<std::string> ids;
  ids.reserve(failed_.size());
  // failed_ is an ordered map, so the ids come out sorted.
  for (const auto& [id, failed] : failed_) ids.push_back(id);
  return ids;
}

void NotesStore::CollectGarbage(std::vector<std::string> ids_in_use,
                                Callback<NoteSweepCounts> done) {
  struct Outcome {
    NoteSweepCounts counts;
    std::vector<std::string> purged;
  };
  // One timestamp serves as both the new orphan mark and the reference for the purge delay
  // throughout this sweep.
  const int64_t now = clock_->NowMs();
  // Writes numbered from here on were queued after the sweep's transaction, so the storage runs
  // them after its delete.
  const uint64_t start_seq = next_seq_;
  std::unordered_set<std::string> in_use(std::make_move_iterator(ids_in_use.begin()),
                                         std::make_move_iterator(ids_in_use.end()));
  storage_->Run<Outcome>(
      [in_use = std::move(in_use), now](StorageTx& tx) -> Result<Outcome> {
        ORVANE_ASSIGN_OR_RETURN(std::vector<OrphanState> states, tx.NoteOrphanStates());
        OrphanPlan plan = PlanOrphanSweep(std::move(states), in_use, now, kOrphanPurgeDelayMs);
        // Marking, unmarking and deleting share one transaction. In the tests, a failing delete
        // also rolls back the new marks.
        ORVANE_RETURN_IF_ERROR(tx.SetNotesOrphaned(plan.orphan, now));
        ORVANE_RETURN_IF_ERROR(tx.SetNotesOrphaned(plan.restore, std::nullopt));
        ORVANE_RETURN_IF_ERROR(tx.DeleteNotes(plan.purge));
        Outcome outcome;
        outcome.counts.orphaned = static_cast<int64_t>(plan.orphan.size());
        outcome.counts.restored = static_cast<int64_t>(plan.restore.size());
        outcome.counts.purged = static_cast<int64_t>(plan.purge.size());
        // Only purged ids are needed afterwards; orphaned and restored notes keep their index
        // entries.
        outcome.purged = std::move(plan.purge);
        return outcome;
      },
      Guard([this, start_seq, done = std::move(done)](Result<Outcome> outcome) {
        if (!outcome.ok()) {
          done(outcome.status());
          return;
        }
        for (const std::string& id : outcome->purged) {
          auto last = last_write_seq_.find(id);
          // A write queued after the sweep ran after the delete: the note exists again.
          if (last != last_write_seq_.end() && last->second >= start_seq) continue;
          index_.Erase(id);
        }
        done(outcome->counts);
      }));
}

}  // namespace orvane
