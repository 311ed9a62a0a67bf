// Tasks: every check-list item of every note. Tasks are not stored on their own; they are
// derived from a note's content whenever its index entry is built (`tasks` of the entry,
// present only when the note has at least one) and gathered across the workspace from the
// note index for the tasks panel.
//
// A date written in a task's text ("YYYY-MM-DD", a whole word, a real calendar date) is its
// due date. Dates are compared as text, which orders "YYYY-MM-DD" chronologically.
//
// Thread-safety: pure functions over the values passed in; any thread.
#ifndef ORVANE_ENGINE_CANVAS_TASKS_H_
#define ORVANE_ENGINE_CANVAS_TASKS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/json.h"
#include "engine/core/status.h"
#include "engine/storage/document_store.h"

namespace orvane {

struct NoteTask {
  int64_t index = 0;  // among the note's check-list items, 0-based, document order
  std::string text;   // trimmed
  bool checked = false;
  std::optional<std::string> due;  // "YYYY-MM-DD"

  bool operator==(const NoteTask&) const = default;
  // {index, text, checked, due?}: the form kept in a note index entry.
  Json ToJson() const;
  // The task of an index entry's `tasks` element; nullopt when it is not of that form
  // (an object with an integral `index`, a string `text`, a boolean `checked` and, when
  // present, a string `due`).
  static std::optional<NoteTask> FromJson(const Json& json);
};

// The tasks of a note. When `blocks` is an array (the editor's document): every block of type
// "checkListItem", depth-first in document order (a block, then its children), its text the
// trimmed InlineText of its content (text runs, link texts, wiki-link labels), checked when
// its `checked` property is true. Otherwise (a note known only as Markdown): every line of
// `markdown` of the form: optional leading white space, "-", "*" or "+", a space, "[", one of
// " ", "x", "X", "]", an optional space, then the rest; checked unless the bracket holds a
// space; the text is the rest, trimmed. Each task's `due` is DueDate of its text.
std::vector<NoteTask> ExtractTasks(const Json& blocks, std::string_view markdown);

// The `tasks` of a stored note's index entry: the tasks of its `blocks` (or its `markdown`
// when it has no blocks) as an array, or null when it has none. Fits NoteTaskExtractor.
Json NoteTasks(const Json& note);

// The due date written in `text`: its first run of four digits, "-", two digits, "-", two
// digits that stands as a whole word (no letter, digit or "_" touching either end), when that
// run is a real calendar date (month 1-12, day within that month of that year, leap years
// Gregorian); otherwise none. Only the first such run counts: "2026-02-30, 2026-03-01" has
// no due date.
std::optional<std::string> DueDate(std::string_view text);

enum class TaskDue { kNone, kOverdue, kToday, kUpcoming };

// `date` against `today` (both "YYYY-MM-DD"): before is overdue, equal today, after upcoming.
TaskDue DueState(std::string_view date, std::string_view today);

// Today's local date ("YYYY-MM-DD") by `clock`, as due states compare against.
std::string TodayKey(Clock* clock);

// "overdue", "today", "upcoming" or "none".
std::string_view TaskDueName(TaskDue due);

// Where a note card lies in the workspace; shared by the listed tasks of that note.
struct TaskNote {
  std::string note_id;
  std::string note_title;                 // NoteTitle of the card's name and the note's text
  std::string canvas_id;                  // the canvas holding the note card (the root's id too)
  std::vector<std::string> ancestor_ids;  // the root down to that canvas, study canvases too
  std::vector<std::string> path;          // their names, study canvases left out

  bool operator==(const TaskNote&) const = default;
};

// A task as the tasks panel lists it. `note` is never null in lists made by CollectTasks.
struct ListedTask {
  NoteTask task;
  std::shared_ptr<const TaskNote> note;

  // Equal tasks of equal notes (compared by content).
  bool operator==(const ListedTask& other) const;
  // {index, text, checked, due?, noteId, noteTitle, canvasId, ancestorIds, path}.
  Json ToJson() const;
};

// The badge a listed task shows: its due state against `today`, and kNone for a checked
// task or one without a due date.
TaskDue BadgeState(const ListedTask& task, std::string_view today);

// The tasks of every note card under `root`, from the `tasks` of the note's entry in
// `notes`. The walk is the one search entries follow: a canvas's cards in list order, then
// its folders (study canvases included) in list order, each depth-first. A note card whose
// entry is missing or has no `tasks` adds nothing; malformed task elements are skipped.
std::vector<ListedTask> CollectTasks(const Json& root, const NotesSnapshot& notes);

// Open tasks before checked ones; then by due date, tasks without one after every date; ties
// keep their order (collection order).
std::vector<ListedTask> SortTasks(std::vector<ListedTask> tasks);

// The message of a task that cannot be toggled because its note changed since it was listed;
// {{text}} is the listed text.
inline constexpr std::string_view kTaskChangedMessage =
    "“{{text}}” changed in its note since it was listed. Try again.";

// `blocks` with the check-list item number `index` (as ExtractTasks counts them) checked when
// `listed_checked` is false and unchecked when it is true. Fails with kNotFound and
// kTaskChangedMessage (text filled in) when there is no such item or its trimmed text is no
// longer `listed_text`; nothing else of the blocks changes.
Result<Json> ToggleTaskInBlocks(Json blocks, int64_t index, std::string_view listed_text,
                                bool listed_checked);

// The title of the note new tasks of a canvas are added to (not localised).
inline constexpr std::string_view kTasksNoteTitle = "Tasks";

// `blocks` (an array; anything else reads as none) with a final empty paragraph (no content
// and no children) dropped and `new_blocks`' elements appended: adding a task to a note
// whose editor left a blank line at its end does not leave that line above the task.
Json AppendTaskBlocks(Json blocks, const Json& new_blocks);

}  // namespace orvane

#endif  // ORVANE_ENGINE_CANVAS_TASKS_H_
