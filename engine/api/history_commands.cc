/*
 * Registers the history commands: the list of versions grouped by day and by editing session,
 * change counts between versions, a preview of one canvas with its changes marked, the history of
 * one item, and restoring one item from a version. Handlers start on the loop executor; decoding
 * version contents, counting, building previews and feeding the item history run on the worker
 * executor, and each result is posted back to the loop, where the session and HistoryCache are
 * used. Jobs with several storage round trips are shared objects that keep themselves alive
 * through the `self` their callbacks capture. Each job looks up the session again after every
 * wait, because the space may close in between.
 */
#include "engine/api/history_commands.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/canvas_edit.h"
#include "engine/api/workspace_commands.h"
#include "engine/history/change_description.h"
#include "engine/history/version_compare.h"
#include "engine/storage/document.h"
#include "engine/storage/versions.h"

namespace orvane {

namespace {

// Integers JavaScript holds exactly (Number.MAX_SAFE_INTEGER).
constexpr double kMaxSafeInteger = 9007199254740991;
// Pairs one history.counts call may ask for.
constexpr size_t kMaxCountPairs = 60;
// Version contents kept while the panel walks the list: consecutive pairs share a version.
constexpr size_t kCachedViews = 4;

using ViewPtr = std::shared_ptr<const VersionView>;

// An integer argument limited to ±(2^53 - 1), so ids pass through JavaScript numbers unchanged; it
// is optional exactly when it is not required.
ArgSpec VersionIdArg(std::string name, bool required, std::string help) {
  return ArgSpec{std::move(name), ArgType::kInteger, required, !required, std::move(help)}
      .Range(-kMaxSafeInteger, kMaxSafeInteger)
      .Label("The version id");
}

// What the panel has read, kept on the engine loop for the open space. Versions never change
// once taken, so entries stay valid until the space changes.
class HistoryCache {
 public:
  // Drops everything when `space` (the open store) is not the one the cache was filled from.
  void Use(const void* space) {
    // The cache is keyed by the store's address: the same store keeps its entries, and any other
    // store clears the counts and views first.
    if (space == space_) return;
    space_ = space;
    counts_.clear();
    views_.clear();
  }
  const ChangeCounts* Counts(int64_t newer, int64_t older) const {
    // The key is ordered, so (5, 3) and (3, 5) are separate entries.
    auto it = counts_.find({newer, older});
    return it == counts_.end() ? nullptr : &it->second;
  }
  void PutCounts(int64_t newer, int64_t older, ChangeCounts counts) {
    counts_[{newer, older}] = counts;
  }
  ViewPtr View(int64_t id) {
    // A linear scan is enough because the list never holds more than kCachedViews entries; a hit
    // is spliced to the front without copying the view.
    for (auto it = views_.begin(); it != views_.end(); ++it) {
      if (it->first != id) continue;
      views_.splice(views_.begin(), views_, it);
      return views_.front().second;
    }
    return nullptr;
  }
  void PutView(int64_t id, ViewPtr view) {
    // Looking the id up also moves an existing entry to the front, so a duplicate is never added.
    if (View(id) != nullptr) return;
    views_.emplace_front(id, std::move(view));
    // The least recently used view, at the back, is dropped: with 4 entries cached, adding a fifth
    // id evicts the view used longest ago.
    if (views_.size() > kCachedViews) views_.pop_back();
  }

 private:
  const void* space_ = nullptr;
  std::map<std::pair<int64_t, int64_t>, ChangeCounts> counts_;
  std::list<std::pair<int64_t, ViewPtr>> views_;  // most recently used first
};

// One Services object is shared by every handler of a table; the cache lives in it and is touched
// only on the loop.
struct Services {
  SpaceController* space;
  Executor* loop;
  Executor* worker;
  HistoryCache cache;
};
using ServicesPtr = std::shared_ptr<Services>;

using ViewDone = std::function<void(Result<ViewPtr>)>;

// Builds the view of `data` on the worker and answers on the loop.
void BuildView(const ServicesPtr& s, Json data, ViewDone done) {
  // The potentially slow VersionView::FromData runs on the worker, and `done` is posted back to
  // the loop so its callers can use the cache and session there.
  s->worker->Post([s, data = std::move(data), done = std::move(done)] {
    auto view = std::make_shared<const VersionView>(VersionView::FromData(data));
    s->loop->Post([view, done] { done(ViewPtr(view)); });
  });
}

// The content of version `id`, from the cache or the store.
void LoadVersion(const ServicesPtr& s, int64_t id, ViewDone done) {
  WorkspaceSession* session = s->space->session();
  // A null session means the space is being reopened, so the request answers kUnavailable.
  if (session == nullptr) return done(Status(ErrorKind::kUnavailable, kReopening));
  // Use is called before the lookup, so a view cached from another store is never returned.
  s->cache.Use(&session->storage());
  if (ViewPtr cached = s->cache.View(id)) return done(cached);
  session->storage().GetVersionData(
      id, [s, id, done = std::move(done)](Result<std::optional<Json>> data) {
        if (!data.ok()) return done(data.status());
        if (!data->has_value()) {
          return done(Status(ErrorKind::kNotFound, std::string(kVersionGoneMessage)));
        }
        BuildView(s, std::move(**data), [s, id, done](Result<ViewPtr> view) {
          // Only successful views are cached; an error is passed on without an entry.
          if (view.ok()) s->cache.PutView(id, *view);
          done(std::move(view));
        });
      });
}

// {root, notes} of the stored workspace and the notes of its note cards.
Result<Json> ReadCurrentTx(StorageTx& tx) {
  // A missing record, or one whose root is not an object, counts as the current space being gone.
  ORVANE_ASSIGN_OR_RETURN(std::optional<Json> record, tx.GetWorkspaceRecord());
  if (!record || !(*record)["root"].is_object()) {
    return Status(ErrorKind::kNotFound, kCurrentSpaceGone);
  }
  const Json root = (*record)["root"];
  // Only the notes of note cards found under the root's items are read, matching the {root, notes}
  // shape of a version's data.
  ORVANE_ASSIGN_OR_RETURN(std::vector<Json> notes, tx.GetNotes(CollectNoteIds(root["items"])));
  return Json::Object({{"root", root}, {"notes", Json::Array(std::move(notes))}});
}

// The space as it is now: flushed, then read like a version.
void LoadCurrent(const ServicesPtr& s, ViewDone done) {
  WorkspaceSession* session = s->space->session();
  if (session == nullptr) return done(Status(ErrorKind::kUnavailable, kReopening));
  // Pending edits are flushed first so the stored record matches the document. The session is
  // fetched again afterwards because it may have closed during the flush, and SaveOutcome reports
  // a save error that a successful flush would hide.
  session->Flush([s, done = std::move(done)](Status flushed) {
    WorkspaceSession* session = s->space->session();
    if (session == nullptr) return done(Status(ErrorKind::kUnavailable, kReopening));
    if (flushed.ok()) flushed = session->SaveOutcome();
    if (!flushed.ok()) return done(flushed);
    session->storage().Run<Json>(ReadCurrentTx, [s, done](Result<Json> data) {
      if (!data.ok()) return done(data.status());
      BuildView(s, std::move(*data), done);
    });
  });
}

// --- history.counts ---

struct CountsJob : std::enable_shared_from_this<CountsJob> {
  // The shared services, the pairs to compare in request order, one answer entry per pair handled
  // so far, and the call's reply.
  ServicesPtr s;
  std::vector<std::pair<int64_t, int64_t>> pairs;
  Json out = Json::Array();
  Reply reply;

  // Pairs are handled one at a time: `out.size()` is the index of the next pair because every Put
  // or Fail appends exactly one entry. With no pairs, the answer is [] at once.
  void Next() {
    const size_t k = out.size();
    if (k == pairs.size()) return reply(out);
    auto [newer, older] = pairs[k];
    WorkspaceSession* session = s->space->session();
    // If the session goes while pairs remain, the whole call fails and the finished entries are
    // dropped.
    if (session == nullptr) return reply(Status(ErrorKind::kUnavailable, kReopening));
    s->cache.Use(&session->storage());
    // A cached result is answered synchronously; Put calls Next again, and the recursion stays
    // within kMaxCountPairs (60) levels.
    if (const ChangeCounts* known = s->cache.Counts(newer, older)) return Put(*known);
    auto self = shared_from_this();
    // The newer version is loaded before the older one; a failure of either becomes an error entry
    // for that pair, and the job goes on to the next pair.
    LoadVersion(s, newer, [self, older](Result<ViewPtr> a) {
      if (!a.ok()) return self->Fail(a.status());
      LoadVersion(self->s, older, [self, a = *a](Result<ViewPtr> b) {
        if (!b.ok()) return self->Fail(b.status());
        // CountChanges runs on the worker, and only the cache write and the answer return to the
        // loop.
        self->s->worker->Post([self, a, b = *b] {
          const ChangeCounts counts = CountChanges(*a, *b);
          self->s->loop->Post([self, counts] {
            // `out` has not grown while this pair was pending, since only this chain appends to
            // it, so the same index still names the pair.
            auto [newer, older] = self->pairs[self->out.size()];
            self->s->cache.PutCounts(newer, older, counts);
            self->Put(counts);
          });
        });
      });
    });
  }

  // The entry names the pair at the current index, that is, the one being answered.
  Json Entry() const {
    auto [newer, older] = pairs[out.size()];
    return Json::Object({{"newer", newer}, {"older", older}});
  }
  void Put(const ChangeCounts& counts) {
    Json entry = Entry();
    entry.Set("counts", ToJson(counts));
    out.PushBack(std::move(entry));
    Next();
  }
  // The error is kept in the pair's entry instead of failing the call, so the other pairs still
  // answer.
  void Fail(const Status& status) {
    Json entry = Entry();
    entry.Set("error", status.message());
    out.PushBack(std::move(entry));
    Next();
  }
};

// --- history.preview ---

Json CanvasWithoutStudy(const Json& canvas) {
  // The canvas is copied without its study canvases, which the preview does not show.
  Json out = canvas;
  out.Set("items", WithoutStudyCanvases(canvas["items"]));
  return out;
}

// Runs on the worker. When the canvas is not in the shown version, the answer has exists false, a
// null canvas, empty titles and no marks.
Json PreviewAnswer(const VersionView& shown, const VersionView* older, const std::string& id) {
  Json out = Json::Object();
  std::optional<FoundNode> found = FindCanvas(shown.root, id);
  out.Set("exists", found.has_value());
  out.Set("canvas", found ? CanvasWithoutStudy(found->node) : Json());
  Json path = Json::Array();
  // The path lists the canvases from the root to `id` as {id, name} pairs.
  for (const Json& c : CanvasPath(shown.root, id)) {
    path.PushBack(Json::Object({{"id", c["id"]}, {"name", c["name"]}}));
  }
  out.Set("path", path);
  Json titles = Json::Object();
  if (found) {
    for (const Json& item : found->node["items"].items()) {
      if (IsStudyCanvas(item)) continue;
      // Each shown item gets its title from the shown version, with its note when it has one.
      titles.Set(item["id"].AsString(), ItemTitle(item, shown.NoteOf(item)));
    }
  }
  Json marks = Json::Object();
  Json removed = Json::Array();
  Json counts;
  // Marks need both an older version and the canvas in the shown one.
  if (older != nullptr && found) {
    const CanvasMarks m = MarkCanvas(id, shown, *older);
    for (const auto& [item_id, mark] : m.marks) marks.Set(item_id, ItemMarkName(mark));
    for (const Json& item : m.removed) {
      // Removed items exist only in the older version, so their titles and notes are taken from
      // it.
      titles.Set(item["id"].AsString(), ItemTitle(item, older->NoteOf(item)));
      removed.PushBack(item);
    }
    // Counts stay null when the canvas is not in the older version, even though marks may still be
    // set.
    if (FindCanvas(older->root, id)) counts = ToJson(m.counts);
  }
  out.Set("titles", titles);
  out.Set("marks", marks);
  out.Set("removed", removed);
  out.Set("counts", counts);
  return out;
}

// --- history.item ---

// The part of a version an item's history needs: the item (a folder with everything in it),
// its parent canvas without the parent's other items, and the notes of the note cards among
// them. The root's history keeps the whole version.
Json SlimVersion(const Json& data, std::string_view id) {
  // The root's history needs the whole version, so the data is returned unchanged.
  if (id == kRootCanvasId) return data;
  const Json& root = data["root"];
  std::optional<FoundNode> found = FindItem(root, id);
  Json slim_root = root;
  slim_root.Set("items", Json::Array());
  std::vector<std::string> note_ids;
  if (found) {
    // A path of length 1 puts the item directly under the root. Otherwise its parent canvas,
    // holding only this item, becomes the slim root's single item.
    if (found->path.size() == 1) {
      slim_root.Set("items", Json::Array({found->node}));
    } else {
      Json parent = found->parent;
      parent.Set("items", Json::Array({found->node}));
      slim_root.Set("items", Json::Array({parent}));
    }
    // A canvas keeps the notes of the note cards inside it, a block note keeps its own note, and
    // any other item keeps none.
    if (IsCanvasRecord(found->node)) {
      note_ids = CollectNoteIds(found->node["items"]);
    } else if (ItemType(found->node) == kTypeBlockNote) {
      note_ids.emplace_back(id);
    }
  }
  Json notes = Json::Array();
  // Notes keep their order in `data`, and a note is added once even when `note_ids` names it
  // twice.
  for (const Json& note : data["notes"].items()) {
    for (const std::string& want : note_ids) {
      if (note["id"].AsString() == want) {
        notes.PushBack(note);
        break;
      }
    }
  }
  return Json::Object({{"root", slim_root}, {"notes", notes}});
}

// Reads the versions oldest first, one per transaction (so saves are not held up behind a
// long history), and feeds each to the history builder on the worker, which keeps only the last
// kept state: the history of a large space never holds every version at once.
struct ItemJob : std::enable_shared_from_this<ItemJob> {
  ServicesPtr s;
  std::string id;
  Reply reply;
  // Built with an empty id here; Start replaces it with the builder for the real id.
  ItemHistoryBuilder builder{""};
  // The list arrives newest first and is popped from the back, so the oldest version is read
  // first.
  std::vector<Json> records;       // newest first; read from the back
  Json revisions = Json::Array();  // oldest first
  Json newest;                     // the newest state that holds the item, and its note
  Json newest_note;

  // Lists the versions, then reads them one by one through ReadNext and ends with the current
  // state in ReadCurrent.
  void Start() {
    builder = ItemHistoryBuilder(id);
    WorkspaceSession* session = s->space->session();
    if (session == nullptr) return reply(Status(ErrorKind::kUnavailable, kReopening));
    auto self = shared_from_this();
    session->storage().ListVersions([self](Result<std::vector<Json>> list) {
      if (!list.ok()) return self->reply(list.status());
      self->records = std::move(*list);
      self->ReadNext();
    });
  }

  // Only one version is in flight at a time: the next read starts only after Feed's `then` returns
  // to the loop.
  void ReadNext() {
    WorkspaceSession* session = s->space->session();
    if (session == nullptr) return reply(Status(ErrorKind::kUnavailable, kReopening));
    if (records.empty()) return ReadCurrent();
    Json record = std::move(records.back());
    records.pop_back();
    const int64_t version_id = record["id"].AsInt();
    auto self = shared_from_this();
    session->storage().Run<Json>(
        [version_id, id = id](StorageTx& tx) -> Result<Json> {
          ORVANE_ASSIGN_OR_RETURN(std::optional<Json> data, tx.GetVersionData(version_id));
          // A version pruned between listing and reading yields null and is skipped without an
          // entry.
          if (!data) return Json();  // pruned meanwhile
          return SlimVersion(*data, id);
        },
        [self, record](Result<Json> data) {
          if (!data.ok()) return self->reply(data.status());
          if (data->is_null()) return self->ReadNext();
          self->Feed(record, record["createdAt"].AsInt(), std::move(*data),
                     [self] { self->ReadNext(); });
        });
  }

  // After the last stored version, the current state is read after a flush and fed with a null
  // record and the current time, then the answer is sent.
  void ReadCurrent() {
    WorkspaceSession* session = s->space->session();
    if (session == nullptr) return reply(Status(ErrorKind::kUnavailable, kReopening));
    auto self = shared_from_this();
    session->Flush([self](Status flushed) {
      WorkspaceSession* session = self->s->space->session();
      if (session == nullptr) return self->reply(Status(ErrorKind::kUnavailable, kReopening));
      if (flushed.ok()) flushed = session->SaveOutcome();
      if (!flushed.ok()) return self->reply(flushed);
      session->storage().Run<Json>(
          [id = self->id](StorageTx& tx) -> Result<Json> {
            ORVANE_ASSIGN_OR_RETURN(Json data, ReadCurrentTx(tx));
            return SlimVersion(data, id);
          },
          [self](Result<Json> data) {
            if (!data.ok()) return self->reply(data.status());
            self->Feed(Json(), self->s->space->NowMs(), std::move(*data),
                       [self] { self->reply(self->Answer()); });
          });
    });
  }

  // Adds one version on the worker, then runs `then` on the loop.
  void Feed(Json record, int64_t created_at, Json data, std::function<void()> then) {
    auto self = shared_from_this();
    // The builder is used only on the worker, and each Feed waits for the previous one, so the
    // versions are added in order.
    s->worker->Post([self, record = std::move(record), created_at, data = std::move(data),
                     then = std::move(then)] {
      std::optional<ItemRevision> r =
          self->builder.Add(HistoryVersion{record, created_at, VersionView::FromData(data)});
      // Only the versions for which Add returns a revision appear in the answer.
      if (r) self->Keep(*r);
      self->s->loop->Post(then);
    });
  }

  void Keep(const ItemRevision& r) {
    Json item = r.state.item;
    // `newest` keeps the last non-null state, so an item deleted in a later version still has the
    // kind, title and restore check of its last state.
    if (!item.is_null()) {
      newest = item;
      newest_note = r.state.note;
    }
    // A folder is previewed with history.preview; its contents would only weigh the answer.
    if (IsCanvasRecord(item)) item.Erase("items");
    revisions.PushBack(Json::Object({{"version", r.record},
                                     {"createdAt", r.created_at},
                                     {"exists", r.state.exists()},
                                     {"item", item},
                                     {"note", r.state.note},
                                     {"changes", ToJson(r.changes)}}));
  }

  Json Answer() const {
    Json newest_first = Json::Array();
    // Reverses to newest first; `k-- > 0` stops cleanly at size 0 without the index wrapping
    // around.
    for (size_t k = revisions.size(); k-- > 0;) newest_first.PushBack(revisions[k]);
    return Json::Object(
        {{"id", id},
         {"kind", KindName(newest)},
         {"title", ItemTitle(newest, newest_note.is_null() ? nullptr : &newest_note)},
         {"canRestore", !newest.is_null() && CanRestoreItem(newest)},
         {"revisions", newest_first}});
  }
};

// --- versions.restoreItem ---

struct RestoreItemJob : std::enable_shared_from_this<RestoreItemJob> {
  ServicesPtr s;
  int64_t version_id = 0;
  std::string item_id;
  Reply reply;
  Json old_item;
  Json old_note;
  Json version_root;
  bool changed = false;

  // When the session is gone, this answers the reply itself, so callers just return on null.
  WorkspaceSession* Session() {
    WorkspaceSession* session = s->space->session();
    if (session == nullptr) reply(Status(ErrorKind::kUnavailable, kReopening));
    return session;
  }

  void Start() {
    WorkspaceSession* session = Session();
    if (session == nullptr) return;
    auto self = shared_from_this();
    // The version's data is read once: the item is found and checked, and a block note's text is
    // taken from the version's notes before anything changes.
    session->storage().GetVersionData(version_id, [self](Result<std::optional<Json>> data) {
      if (!data.ok()) return self->reply(data.status());
      if (!data->has_value()) {
        return self->reply(Status(ErrorKind::kNotFound, std::string(kVersionGoneMessage)));
      }
      self->version_root = (**data)["root"];
      std::optional<FoundNode> found = FindItem(self->version_root, self->item_id);
      if (!found) {
        return self->reply(Status(ErrorKind::kNotFound, "That item is not in this version."));
      }
      if (!CanRestoreItem(found->node)) {
        return self->reply(
            InvalidArgument("Only notes, sticky notes and PDFs can be restored one by one."));
      }
      self->old_item = found->node;
      if (ItemType(found->node) == kTypeBlockNote) {
        for (const Json& note : (**data)["notes"].items()) {
          // The loop does not stop at a match, so the last note with this id wins.
          if (note["id"].AsString() == self->item_id) self->old_note = note;
        }
      }
      // A version of the state before the restore is taken first, so what the restore replaces
      // stays in history.
      self->Keep(kVersionBeforeRestore, [self] { self->Apply(); });
    });
  }

  // Flushes, then takes a version of `reason`; `then` runs once it is kept.
  void Keep(std::string_view reason, std::function<void()> then) {
    WorkspaceSession* session = Session();
    if (session == nullptr) return;
    auto self = shared_from_this();
    // Pending edits are flushed before the version is taken, so the version includes them.
    session->Flush([self, reason = std::string(reason), then = std::move(then)](Status flushed) {
      WorkspaceSession* session = self->Session();
      if (session == nullptr) return;
      if (flushed.ok()) flushed = session->SaveOutcome();
      if (!flushed.ok()) return self->reply(flushed);
      VersionOptions options{.reason = reason,
                             .now_ms = self->s->space->NowMs(),
                             .name = std::nullopt,
                             .author = session->history_actor()};
      // `then` runs on success whether or not a version was actually taken.
      TakeVersion(session->storage(), options, [self, then](Result<std::optional<Json>> taken) {
        if (!taken.ok()) return self->reply(taken.status());
        then();
      });
    });
  }

  void Apply() {
    if (Session() == nullptr) return;
    // The whole tree is edited from the root, and it is replaced only when RestoreItem reports a
    // change, so an unchanged item makes no undo step.
    Result<bool> edited =
        EditCanvas<bool>(s->space, std::string(kRootCanvasId), [&](Json* root) -> Result<bool> {
          ORVANE_ASSIGN_OR_RETURN(RestoredItem restored,
                                  RestoreItem(*root, old_item, version_root));
          if (restored.changed) *root = restored.root;
          return restored.changed;
        });
    if (!edited.ok()) return reply(edited.status());
    changed = *edited;
    auto self = shared_from_this();
    // After the restore, a second version is taken before the reply with `changed`.
    const auto finish = [self] {
      self->Keep(kVersionRestore, [self] {
        self->reply(Json::Object({{"changed", self->changed}}));
      });
    };
    // With no note to restore (not a block note, or its note was not in the version), the job
    // finishes at once.
    if (old_note.is_null()) return finish();
    // A restored note sets `changed` even when the canvas itself was unchanged.
    Session()->notes().Restore(old_note, [self, finish](Status st) {
      if (!st.ok()) return self->reply(st);
      self->changed = true;
      finish();
    });
  }
};

}  // namespace

// Expects the versions newest first. A day group starts whenever the "day" string changes, and
// that also closes the current session. Within a day, a session ends when a version is older than
// the previous one by more than kHistorySessionGapMs. "last" stays at the session's newest time,
// and "first" moves down to its oldest time.
Json GroupVersions(const std::vector<Json>& versions) {
  Json days = Json::Array();
  Json day;       // the day group being filled
  Json sessions;  // its sessions
  Json session;   // the session being filled
  int64_t oldest = 0;
  const auto close_session = [&] {
    if (session.is_null()) return;
    sessions.PushBack(std::move(session));
    session = Json();
  };
  const auto close_day = [&] {
    close_session();
    if (day.is_null()) return;
    day.Set("sessions", std::move(sessions));
    days.PushBack(std::move(day));
    day = Json();
    sessions = Json();
  };
  for (const Json& v : versions) {
    const int64_t at = v["createdAt"].AsInt();
    if (day.is_null() || day["day"].AsString() != v["day"].AsString()) {
      close_day();
      day = Json::Object({{"day", v["day"]}});
      sessions = Json::Array();
    }
    // With a gap of 5, times 10, 9 and 2 give two sessions: 9 is not below 10 - 5, but 2 is below
    // 9 - 5 = 4.
    if (session.is_null() || at < oldest - kHistorySessionGapMs) {
      close_session();
      session = Json::Object({{"versions", Json::Array()}, {"first", at}, {"last", at}});
    }
    session.MutableFind("versions")->PushBack(v);
    session.Set("first", at);
    oldest = at;
  }
  // The final close pushes the last day; an empty list gives [].
  close_day();
  return days;
}

Status RegisterHistoryCommands(CommandTable* table, SpaceController* space, Executor* loop,
                               Executor* worker) {
  // One Services object, with a single cache, is captured by every handler that needs it and lives
  // as long as they do.
  auto s = std::make_shared<Services>(Services{space, loop, worker, {}});

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"history.versions",
       "Every saved version, newest first, grouped by day and editing session.",
       {{"namedOnly", ArgType::kBool, false, true, "only versions saved by hand"}}},
      WithSession(space, [](WorkspaceSession& session, const Json& args, Reply reply) {
        const bool named_only = args["namedOnly"].AsBool();
        session.storage().ListVersions([named_only, reply](Result<std::vector<Json>> list) {
          if (!list.ok()) return reply(list.status());
          std::vector<Json> shown;
          for (const Json& v : *list) {
            // The filter keeps only versions whose reason is kVersionManual, and it runs before
            // grouping, so sessions are formed from the kept versions only.
            if (!named_only || v["reason"].AsString() == kVersionManual) shown.push_back(v);
          }
          const Json days = GroupVersions(shown);
          bool foldable = false;
          for (const Json& d : days.items()) {
            for (const Json& session : d["sessions"].items()) {
              // `foldable` is true when any session holds more than one version.
              foldable = foldable || session["versions"].size() > 1;
            }
          }
          reply(Json::Object({{"days", days}, {"foldable", foldable}}));
        });
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"history.counts",
       "Change counts {added, edited, moved, removed} of versions against older ones.",
       {ArgSpec{"pairs",
                ArgType::kArray,
                true,
                false,
                "the versions to compare",
                {VersionIdArg("newer", true, "the newer version"),
                 VersionIdArg("older", true, "the older version")}}
            .MaxItems(kMaxCountPairs)
            .Label("The list of version pairs")}},
      WithSession(space, [s](WorkspaceSession&, const Json& args, Reply reply) {
        auto job = std::make_shared<CountsJob>();
        job->s = s;
        job->reply = std::move(reply);
        for (const Json& p : args["pairs"].items()) {
          job->pairs.emplace_back(p["newer"].AsInt(), p["older"].AsInt());
        }
        job->Next();
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"history.preview",
       "One canvas of a version (or of the space now), with its changes against an older "
       "version marked.",
       {VersionIdArg("id", false, "the version shown (default: the space now)"), kCanvasIdArg,
        VersionIdArg("olderId", false, "the version to mark changes against")}},
      WithSession(space, [s](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string canvas_id = CanvasIdOf(args);
        // A non-numeric olderId means there is nothing to mark changes against.
        const std::optional<int64_t> older = args["olderId"].is_number()
                                                 ? std::optional<int64_t>(args["olderId"].AsInt())
                                                 : std::nullopt;
        // The preview is built on the worker and the reply is posted back on the loop.
        auto answer = [s, canvas_id, reply](ViewPtr shown, ViewPtr older_view) {
          s->worker->Post([s, canvas_id, reply, shown, older_view] {
            Json out = PreviewAnswer(*shown, older_view.get(), canvas_id);
            s->loop->Post([reply, out = std::move(out)] { reply(out); });
          });
        };
        // The shown version is loaded first; the older one is loaded only when asked for, and
        // either failure answers the call.
        auto with_shown = [s, older, answer, reply](Result<ViewPtr> shown) {
          if (!shown.ok()) return reply(shown.status());
          if (!older) return answer(*shown, nullptr);
          LoadVersion(s, *older, [answer, reply, shown = *shown](Result<ViewPtr> older_view) {
            if (!older_view.ok()) return reply(older_view.status());
            answer(shown, *older_view);
          });
        };
        // A numeric id loads a stored version; otherwise the current space is used, flushed first.
        if (args["id"].is_number()) {
          LoadVersion(s, args["id"].AsInt(), with_shown);
        } else {
          LoadCurrent(s, with_shown);
        }
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"history.item",
       "The versions in which one card or folder changed, newest first, with what changed.",
       {IdArgSpec("id", true, "the card or folder (\"root\": the root canvas)")}},
      WithSession(space, [s](WorkspaceSession&, const Json& args, Reply reply) {
        auto job = std::make_shared<ItemJob>();
        job->s = s;
        job->id = std::string(args["id"].AsString());
        job->reply = std::move(reply);
        // Each call gets its own job; the callbacks it starts hold it until it replies.
        job->Start();
      })));

  return table->Register(
      {"versions.restoreItem",
       "Puts one note, sticky note or PDF back as it was in a version; what it replaces is kept "
       "as a version first.",
       {VersionIdArg("versionId", true, "the version holding the item"),
        IdArgSpec("itemId", true, "the item")}},
      WithSession(space, [s](WorkspaceSession&, const Json& args, Reply reply) {
        auto job = std::make_shared<RestoreItemJob>();
        job->s = s;
        job->version_id = args["versionId"].AsInt();
        job->item_id = std::string(args["itemId"].AsString());
        job->reply = std::move(reply);
        // Start takes a version before the restore, Apply edits the tree and the note, and the job
        // replies only after the version after the restore is kept.
        job->Start();
      }));
}

}  // namespace orvane
