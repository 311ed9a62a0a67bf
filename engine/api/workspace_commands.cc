/*
 * Registers the workspace commands on a command table: opening the space, the mirror snapshot,
 * note reading, saving and Markdown conversion, search, tasks, tags, link suggestions and targets,
 * save status and saving, and versions. Most handlers are wrapped by WithSession, which opens the
 * default space through the SpaceController before the body runs against the open session, so an
 * opening error becomes the command's reply. Bodies that wait on storage look up space->session()
 * again in their callbacks and answer kUnavailable when no session is open by then. The two cached
 * search commands share one SearchEntryCache made per registration, and registration returns the
 * first error any Register gives.
 */
#include "engine/api/workspace_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/api/canvas_edit.h"
#include "engine/canvas/card_text.h"
#include "engine/canvas/items.h"
#include "engine/canvas/link_target.h"
#include "engine/canvas/search.h"
#include "engine/canvas/tasks.h"
#include "engine/core/random.h"
#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"
#include "engine/storage/notes_store.h"
#include "engine/storage/versions.h"
#include "engine/study/markdown_reader.h"
#include "engine/study/markdown_writer.h"

namespace orvane {

namespace {

// The history panel's input takes at most this many characters (UTF-16 units).
constexpr size_t kMaxVersionNameLength = 120;
// Integers JavaScript holds exactly (Number.MAX_SAFE_INTEGER).
constexpr double kMaxSafeInteger = 9007199254740991;

// An empty optional becomes a default Json, which goes out as the null answer of notes.get for a
// note with no content and of versions.take when TakeVersion yields no version.
Json Unwrap(const std::optional<Json>& value) { return value ? *value : Json(); }

}  // namespace

// Every call of the handler asks OpenDefault first; an open already under way is waited for, so
// the body and arguments are copied into the callback that may run later. A failed open goes
// straight to the reply, and only after an OK open is space->session() dereferenced for the body.
Handler WithSession(SpaceController* space, SessionBody body) {
  return [space, body = std::move(body)](const Json& args, Reply reply) {
    space->OpenDefault([space, body, args, reply](Status opened) {
      if (!opened.ok()) return reply(opened);
      body(*space->session(), args, reply);
    });
  };
}

Status RegisterWorkspaceCommands(CommandTable* table, SpaceController* space) {
  // The search commands run on the engine loop; their entries are made again only after the
  // document or the notes changed.
  auto search_cache = std::make_shared<SearchEntryCache>();
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"space.open",
       "Opens the default space (if needed) and answers its document id and save status.",
       {}},
      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
        // Answers with the session's document id and its save status in the same shape as the
        // "session.status" event.
        reply(Json::Object(
            {{"documentId", s.document_id()}, {"status", SessionStatusJson(s.status())}}));
      })));

  ORVANE_RETURN_IF_ERROR(
      table->Register({"document.snapshot",
                       "The open document: {documentId, version, root, seq}, where seq is the "
                       "number of the last document.patch it includes.",
                       {}},
                      WithSession(space, [space](WorkspaceSession&, const Json&, Reply reply) {
                        // SnapshotForMirror requires an open session, which WithSession
                        // guarantees; its seq lets a mirror apply only the later patches.
                        reply(space->SnapshotForMirror());
                      })));

  ORVANE_RETURN_IF_ERROR(
      table->Register({"notes.index", "Every note's index entry by note id.", {}},
                      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
                        Json out = Json::Object();
                        // Copies each entry of a snapshot of the notes index into a fresh object
                        // keyed by note id.
                        s.notes().index().Snapshot().ForEach(
                            [&out](std::string_view id, const Json& entry) { out.Set(id, entry); });
                        reply(out);
                      })));

  ORVANE_RETURN_IF_ERROR(
      table->Register({"notes.get",
                       "Reads one note; null when the note card has no content yet.",
                       {IdArgSpec("id", true, "the note card's id")}},
                      WithSession(space, [](WorkspaceSession& s, const Json& args, Reply reply) {
                        // The read is asynchronous; a storage error is forwarded as is, and a note
                        // with no stored content answers null.
                        s.notes().Get(std::string(args["id"].AsString()),
                                      [reply](Result<std::optional<Json>> note) {
                                        if (!note.ok()) return reply(note.status());
                                        reply(Unwrap(*note));
                                      });
                      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"notes.save",
       "Saves a note's blocks; its Markdown, plain text, links and preview are derived from "
       "them here, so every front end stores the same note for the same blocks.",
       {IdArgSpec("id", true, "the note card's id"),
        {"blocks", ArgType::kArray, true, false, "the note's blocks"}}},
      WithSession(space, [](WorkspaceSession& s, const Json& args, Reply reply) {
        // Blocks are checked before anything reaches the store, and the Markdown is derived from
        // the same blocks here, so the stored Markdown always follows the saved blocks.
        if (Status blocks = CheckNoteBlocks(args["blocks"]); !blocks.ok()) return reply(blocks);
        // The store refuses a note too long to keep (its Markdown or its plain text).
        s.notes().Save(std::string(args["id"].AsString()), args["blocks"],
                       BlocksToMarkdown(args["blocks"]), [reply](Status st) {
                         if (!st.ok()) return reply(st);
                         reply(Json());
                       });
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"notes.markdownToBlocks",
       "The blocks of Markdown text, wiki links included: {blocks}. A note that exists only as "
       "Markdown opens in the editor with these.",
       {ArgSpec{"markdown", ArgType::kString, true, false, "the Markdown text"}
            .MaxLength(kMaxNoteLength)
            .Label("The note")}},
      [](const Json& args, Reply reply) {
        // A pure conversion with no session, so it is not wrapped by WithSession and works while
        // no space is open; the argument spec caps the input at kMaxNoteLength.
        reply(Json::Object({{"blocks", MarkdownToBlocks(args["markdown"].AsString())}}));
      }));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"notes.blocksToMarkdown",
       "The Markdown of note blocks, as a note with these blocks stores it: {markdown}.",
       {{"blocks", ArgType::kArray, true, false, "the blocks"}}},
      [](const Json& args, Reply reply) {
        // Runs the same block check as notes.save, so the Markdown answered is the one a save of
        // these blocks would store.
        if (Status blocks = CheckNoteBlocks(args["blocks"]); !blocks.ok()) return reply(blocks);
        reply(Json::Object({{"markdown", BlocksToMarkdown(args["blocks"])}}));
      }));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"search.entries",
       "Notes, folders and (with `cards`) cards matching a query, best first: [{id, kind, title, "
       "canvasId, ancestorIds, path, tags, updatedAt, snippet?}].",
       {ArgSpec{"query", ArgType::kString, true, false, "the words, and #tags"}
            .MaxLength(kMaxQueryLength)
            .Label("The search"),
        {"cards", ArgType::kBool, false, false, "every card, not only notes and folders"},
        ArgSpec{"kinds", ArgType::kArray, false, false, "only these kinds"}.Strings().MaxItems(16),
        IdArgSpec("within", false, "only what lies inside this canvas"),
        ArgSpec{"limit", ArgType::kInteger, false, false, "at most this many (default 50)"}
            .Range(1, 1000)
            .Label("The limit")}},
      WithSession(space, [search_cache](WorkspaceSession& s, const Json& args, Reply reply) {
        // Options not given keep their defaults; the limit's spec range of 1 to 1000 keeps the
        // cast to size_t away from negative values.
        SearchOptions options;
        if (args["limit"].is_number()) options.limit = static_cast<size_t>(args["limit"].AsInt());
        if (args["within"].is_string()) options.within = std::string(args["within"].AsString());
        if (args["kinds"].is_array()) {
          for (const Json& k : args["kinds"].items()) options.kinds.emplace_back(k.AsString());
        }
        // The cache rebuilds entries only when the root, the notes snapshot or the cards flag
        // differ; the reference points into the shared cache, so it is read within this call only.
        const std::vector<SearchEntry>& entries = search_cache->Get(
            s.store().document()["root"], s.notes().index().Snapshot(), args["cards"].AsBool());
        Json out = Json::Array();
        // SearchEntries filters and ranks the cached entries by the query and the options, best
        // first.
        for (const SearchEntry& e : SearchEntries(entries, args["query"].AsString(), options)) {
          out.PushBack(e.ToJson());
        }
        reply(out);
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"tasks.list",
       "Every check-list item of every note card in the space, in the tasks list's order (open "
       "before done, then by due date, undated last): {today, tasks: [{index, text, checked, "
       "due?, noteId, noteTitle, canvasId, ancestorIds, path, badge}]}; `badge` is overdue, "
       "today or upcoming for an open dated task (against `today`, the local date), else none.",
       {}},
      WithSession(space, [space](WorkspaceSession& s, const Json&, Reply reply) {
        // The day comes from the engine's clock, so a test's manual clock decides it; the same
        // `today` sets every badge and is answered alongside them.
        const std::string today = LocalDayKey(space->NowMs());
        Json tasks = Json::Array();
        // Tasks are collected from the current document and notes index, then sorted open before
        // done, by due date, undated last.
        for (const ListedTask& t :
             SortTasks(CollectTasks(s.store().document()["root"], s.notes().index().Snapshot()))) {
          Json entry = t.ToJson();
          entry.Set("badge", TaskDueName(BadgeState(t, today)));
          tasks.PushBack(std::move(entry));
        }
        reply(Json::Object({{"today", today}, {"tasks", std::move(tasks)}}));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"tasks.toggle",
       "Ticks or unticks a listed task by editing its note (a normal note save). Refused, with "
       "nothing changed, when the note no longer has that item with that text.",
       {IdArgSpec("noteId", true, "the note"),
        ArgSpec{"index", ArgType::kInteger, true, false, "the task's `index`"}.Range(0, 1e9).Label(
            "The task's position"),
        ArgSpec{"text", ArgType::kString, true, false, "the task's text as listed"}
            .MaxLength(kMaxNoteLength)
            .Label("The task's text"),
        {"checked", ArgType::kBool, true, false, "the task's state as listed"}}},
      WithSession(space, [space](WorkspaceSession& s, const Json& args, Reply reply) {
        const std::string id(args["noteId"].AsString());
        // The note is read first; by the time the read answers, the session may have been closed
        // or replaced, so the callback takes the current one from the controller instead of using
        // `s`.
        s.notes().Get(id, [space, id, args, reply](Result<std::optional<Json>> note) {
          if (!note.ok()) return reply(note.status());
          WorkspaceSession* session = space->session();
          if (session == nullptr) return reply(Status(ErrorKind::kUnavailable, kReopening));
          // A note known only as Markdown is edited as the blocks the editor would open.
          Json blocks;
          // With no stored note, blocks stays a default Json and ToggleTaskInBlocks receives that
          // as is.
          if (note->has_value()) {
            const Json& n = **note;
            blocks =
                n["blocks"].is_array() ? n["blocks"] : MarkdownToBlocks(n["markdown"].AsString());
          }
          // The toggle is refused when the item at `index` no longer has the listed text; that
          // error is the reply and nothing is saved.
          Result<Json> toggled =
              ToggleTaskInBlocks(std::move(blocks), args["index"].AsInt(), args["text"].AsString(),
                                 args["checked"].AsBool());
          if (!toggled.ok()) return reply(toggled.status());
          // The Markdown is derived again from the toggled blocks so the saved blocks and Markdown
          // agree.
          std::string markdown = BlocksToMarkdown(*toggled);
          session->notes().Save(id, std::move(*toggled), std::move(markdown), [reply](Status st) {
            if (!st.ok()) return reply(st);
            reply(Json());
          });
        });
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"tasks.add",
       "Adds an open task to the canvas's note titled \"Tasks\", or to a new note of that "
       "title placed after the canvas's content (its card one undo step): {noteId, created}, "
       "or null (and no change) when the text is blank.",
       {kCanvasIdArg, ArgSpec{"text", ArgType::kString, true, false, "the task"}
                          .MaxLength(kMaxCardTextLength)
                          .Label("The task")}},
      WithSession(space, [space](WorkspaceSession& s, const Json& args, Reply reply) {
        // Leading and trailing space is trimmed first; a blank task answers null and changes
        // nothing.
        const std::string_view text = JsTrim(args["text"].AsString());
        if (text.empty()) return reply(Json());
        const std::string canvas_id = CanvasIdOf(args);
        // The canvas is looked up in the current document; a missing one is refused as kNotFound.
        std::optional<FoundNode> canvas = FindCanvas(s.store().document()["root"], canvas_id);
        if (!canvas) return reply(Status(ErrorKind::kNotFound, kCanvasGone));
        // The task is made by reading a Markdown check-list line, e.g. text "  buy milk " trims to
        // "buy milk" and is read from "- [ ] buy milk", so it takes the same shape as an item
        // typed in a note.
        const Json task_blocks = MarkdownToBlocks("- [ ] " + std::string(text));
        const NotesSnapshot notes = s.notes().index().Snapshot();
        std::string target;
        // Only the canvas's own items are searched; canvas records and items of other types are
        // skipped, and the first note card whose title, from its name and the index's plain text,
        // equals kTasksNoteTitle is chosen.
        for (const Json& item : canvas->node["items"].items()) {
          if (IsCanvasRecord(item) || ItemType(item) != kTypeBlockNote) continue;
          const Json* entry = notes.Find(item["id"].AsString());
          // A note card absent from the index is titled from its name with empty plain text.
          const std::string_view plain = entry != nullptr ? (*entry)["plainText"].AsString() : "";
          if (NoteTitle(item["name"].AsString(), plain) == kTasksNoteTitle) {
            target = std::string(item["id"].AsString());
            break;
          }
        }
        // An existing tasks note gets the task appended; the return keeps the new-note path below
        // from running.
        if (!target.empty()) {
          return s.notes().Get(
              target, [space, target, task_blocks, reply](Result<std::optional<Json>> note) {
                if (!note.ok()) return reply(note.status());
                WorkspaceSession* session = space->session();
                if (session == nullptr) return reply(Status(ErrorKind::kUnavailable, kReopening));
                Json blocks;
                if (note->has_value()) {
                  const Json& n = **note;
                  blocks = n["blocks"].is_array() ? n["blocks"]
                                                  : MarkdownToBlocks(n["markdown"].AsString());
                }
                // The task is appended to the note's blocks, and the reply reports created false
                // with that note's id.
                blocks = AppendTaskBlocks(std::move(blocks), task_blocks);
                std::string markdown = BlocksToMarkdown(blocks);
                session->notes().Save(
                    target, std::move(blocks), std::move(markdown), [target, reply](Status st) {
                      if (!st.ok()) return reply(st);
                      reply(Json::Object({{"noteId", target}, {"created", false}}));
                    });
              });
        }
        // A new note, saved before its card exists so the card never shows an empty note.
        const std::string id = NewUuid(SecureRandom::Get());
        // The new note starts with a heading of the tasks title, followed by the task.
        Json blocks = AppendTaskBlocks(MarkdownToBlocks("# " + std::string(kTasksNoteTitle) + "\n"),
                                       task_blocks);
        std::string markdown = BlocksToMarkdown(blocks);
        s.notes().Save(id, std::move(blocks), std::move(markdown),
                       [space, id, canvas_id, reply](Status st) {
                         if (!st.ok()) return reply(st);
                         // The card is added only after the note save succeeded, and only if a
                         // session is still open at that point.
                         if (space->session() == nullptr) {
                           return reply(Status(ErrorKind::kUnavailable, kReopening));
                         }
                         // The note card is added with the id of the saved note, as the single
                         // undo step the command describes; an edit error becomes the reply.
                         Result<Json> card =
                             EditCanvas<Json>(space, canvas_id, [&](Json* canvas) -> Result<Json> {
                               AddOptions options;
                               options.id = id;
                               return AddNoteCard(canvas, options, nullptr);
                             });
                         if (!card.ok()) return reply(card.status());
                         reply(Json::Object({{"noteId", id}, {"created", true}}));
                       });
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"search.tags",
       "The hashtags of every note and card with the number carrying each, most used first, "
       "then alphabetically: [{tag, count}].",
       {}},
      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
        Json out = Json::Array();
        // Tag counts are built from a fresh set of entries over notes and cards, not from the
        // shared cache.
        for (const TagCount& t : TagCounts(BuildSearchEntries(s.store().document()["root"],
                                                              s.notes().index().Snapshot(),
                                                              /*with_cards=*/true))) {
          out.PushBack(Json::Object({{"tag", t.tag}, {"count", t.count}}));
        }
        reply(out);
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"notes.linkSuggestions",
       "What typing [[ and `query` in a note offers: {items: [{id, kind, title, subtext}] (at most "
       "12 notes and folders, the note being edited left out), create: a title to make a new note "
       "with, or null}.",
       {ArgSpec{"query", ArgType::kString, true, false, "what was typed after [["}
            .MaxLength(kMaxQueryLength)
            .Label("The search"),
        IdArgSpec("noteId", false, "the note being edited")}},
      WithSession(space, [search_cache](WorkspaceSession& s, const Json& args, Reply reply) {
        // Entries without cards, so only notes and folders are offered; the note being edited is
        // skipped and at most 12 are listed.
        const std::vector<SearchEntry>& entries = search_cache->Get(
            s.store().document()["root"], s.notes().index().Snapshot(), /*with_cards=*/false);
        SearchOptions options;
        options.skip_id = std::string(args["noteId"].AsString());
        options.limit = 12;
        const std::string_view query = args["query"].AsString();
        // The create title is the trimmed query, offered only when it is non-blank and no listed
        // title equals it ignoring case, e.g. " Plans " with a result titled "plans" answers
        // create null, and with none answers "Plans".
        const std::string title(JsTrim(query));
        bool titled = false;
        Json items = Json::Array();
        for (const SearchEntry& e : SearchEntries(entries, query, options)) {
          titled = titled || SameIgnoringCase(e.title, title);
          std::string subtext;
          // The subtext is the entry's snippet when it has one, else its path joined by " / ",
          // e.g. path ["Home", "Work"] gives "Home / Work".
          if (e.snippet) {
            subtext = *e.snippet;
          } else {
            for (const std::string& name : e.path)
              (subtext += subtext.empty() ? "" : " / ") += name;
          }
          items.PushBack(Json::Object(
              {{"id", e.id}, {"kind", e.kind}, {"title", e.title}, {"subtext", subtext}}));
        }
        reply(Json::Object(
            {{"items", items}, {"create", title.empty() || titled ? Json() : Json(title)}}));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"notes.linkTargets",
       "Where links to these ids lead: {id: {id, kind, title, canvasId}, or null when the id "
       "names nothing in the space (a broken link)}.",
       {IdsArgSpec("the ids links point to")}},
      WithSession(space, [](WorkspaceSession& s, const Json& args, Reply reply) {
        // Each id is resolved against the same root and notes snapshot; one that names nothing
        // answers null, and a repeated id sets the same key again.
        const Json& root = s.store().document()["root"];
        NotesSnapshot notes = s.notes().index().Snapshot();
        Json out = Json::Object();
        for (const Json& id : args["ids"].items()) {
          std::optional<LinkTarget> target = ResolveLinkTarget(root, notes, id.AsString());
          out.Set(id.AsString(), target ? target->ToJson() : Json());
        }
        reply(out);
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"session.status", "The save status: {error: null, or the latest save failure}.", {}},
      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
        reply(SessionStatusJson(s.status()));
      })));

  ORVANE_RETURN_IF_ERROR(
      table->Register({"session.flush", "Writes every pending change now.", {}},
                      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
                        // The flush's status is the reply, null on success.
                        s.Flush([reply](Status st) {
                          if (!st.ok()) return reply(st);
                          reply(Json());
                        });
                      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"session.checkpoint", "Flushes, then keeps an automatic version if anything changed.", {}},
      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
        // The checkpoint's status becomes the reply; an OK answers null.
        s.Checkpoint(std::nullopt, [reply](Status st) {
          if (!st.ok()) return reply(st);
          reply(Json());
        });
      })));

  ORVANE_RETURN_IF_ERROR(
      table->Register({"session.retrySaves", "Retries every failed save now.", {}},
                      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
                        // The retry's status becomes the reply; an OK answers null.
                        s.RetrySaves([reply](Status st) {
                          if (!st.ok()) return reply(st);
                          reply(Json());
                        });
                      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"versions.list", "Every saved version, newest first.", {}},
      WithSession(space, [](WorkspaceSession& s, const Json&, Reply reply) {
        // The list is read in a storage transaction; a failing ListVersions returns its error,
        // which goes to the reply unchanged.
        s.storage().Run<Json>(
            [](StorageTx& tx) -> Result<Json> {
              ORVANE_ASSIGN_OR_RETURN(std::vector<Json> versions, tx.ListVersions());
              return Json::Array(std::move(versions));
            },
            [reply](Result<Json> list) { reply(std::move(list)); });
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"versions.take",
       "Saves a named version of the space as it is now (after a flush).",
       {{"name", ArgType::kString, false, true, "the version's name (at most 120 characters)"}}},
      WithSession(space, [space](WorkspaceSession& s, const Json& args, Reply reply) {
        // A name that is not a string leaves the version unnamed.
        std::optional<std::string> name;
        if (args["name"].is_string()) name = std::string(args["name"].AsString());
        // Length is counted in UTF-16 units to match the history panel, e.g. a name of 61
        // characters each outside the Basic Multilingual Plane counts 122 units and is refused.
        if (name && Utf16Length(*name) > kMaxVersionNameLength) {
          return reply(InvalidArgument("A version name has at most 120 characters."));
        }
        WorkspaceSession* session = &s;
        s.Flush([space, session, name, reply](Status flushed) {
          // The version is read from storage: it holds the latest edits only if they are there.
          if (flushed.ok()) flushed = session->SaveOutcome();
          if (!flushed.ok()) return reply(flushed);
          // The version is marked "manual", stamped with the engine clock and credited to the
          // session's history actor.
          VersionOptions options{.reason = "manual",
                                 .now_ms = space->NowMs(),
                                 .name = name,
                                 .author = session->history_actor()};
          // TakeVersion's error is forwarded; otherwise the version it gives, or null when it
          // gives none, is the reply.
          TakeVersion(session->storage(), options, [reply](Result<std::optional<Json>> taken) {
            if (!taken.ok()) return reply(taken.status());
            reply(Unwrap(*taken));
          });
        });
      })));

  return table->Register(
      {"versions.restore",
       "Restores the whole space to a version; what it replaces is kept as a version first.",
       {ArgSpec{"id", ArgType::kInteger, true, false, "the version's id"}
            .Range(-kMaxSafeInteger, kMaxSafeInteger)
            .Label("The version id")}},
      [space](const Json& args, Reply reply) {
        // Not wrapped by WithSession because the restore goes through the controller, which closes
        // and reopens the session; it still opens the space first, so the author comes from the
        // session open at the start. The id's range keeps it within integers JavaScript holds
        // exactly.
        int64_t id = args["id"].AsInt();
        space->OpenDefault([space, id, reply](Status opened) {
          if (!opened.ok()) return reply(opened);
          // Only RestoreVersion's status decides the reply; on failure nothing is replaced and its
          // error is answered.
          space->RestoreVersion(id, space->session()->history_actor(), [reply](Status st) {
            if (!st.ok()) return reply(st);
            reply(Json());
          });
        });
      });
}

}  // namespace orvane
