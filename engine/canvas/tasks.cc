/*
 * Extracts check-list tasks from notes, gives them due dates, lists them across a tree of
 * canvases, and toggles or appends them in a note's blocks. A note's tasks come from its block
 * tree when it has one, walked depth-first with each block before its children. Otherwise they
 * come from Markdown lines of the form "- [ ] text". A task's index is its place in that walk.
 * CollectTasks walks nested canvases, reads each block note's stored task JSON from a
 * NotesSnapshot and attaches one shared TaskNote that says where the note lives.
 * ToggleTaskInBlocks repeats the extraction walk to find a task by index, so the two walks must
 * keep the same order.
 */
#include "engine/canvas/tasks.h"

#include <algorithm>
#include <utility>

#include "engine/canvas/card_text.h"
#include "engine/storage/document.h"
#include "engine/storage/note_content.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// Non-string values read as an empty view, so a missing or mistyped field never equals a non-empty
// type name.
std::string_view Str(const Json& v) { return v.is_string() ? v.AsString() : std::string_view(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A word character as a regular expression's \b sees it (ASCII only: bytes of other
// characters are never part of a word).
bool IsWordByte(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Assumes every character is a digit. For example, "12" gives 1 * 10 + 2 = 12.
int Digits(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// February has 29 days in years divisible by 4, except years divisible by 100 but not by 400. The
// month is checked first so kDays is never indexed outside 0..11.
bool IsRealDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

// The text is trimmed first, and the due date is searched for in the trimmed text.
NoteTask MakeTask(int64_t index, std::string_view text, bool checked) {
  NoteTask t;
  t.index = index;
  t.text = std::string(JsTrim(text));
  t.checked = checked;
  t.due = DueDate(t.text);
  return t;
}

// Indices count tasks in pre-order: a block's own item, then its children, then its next sibling.
// A block that is not an object is skipped together with its children. A checked prop that is not
// a bool reads as unchecked.
std::vector<NoteTask> BlockTasks(const Json& blocks) {
  std::vector<NoteTask> out;
  // Explicit stack of block lists: nesting is as deep as the stored document allows.
  std::vector<std::pair<const Json*, size_t>> stack = {{&blocks, 0}};
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next >= list->size()) {
      stack.pop_back();
      continue;
    }
    const Json& block = (*list)[next++];
    if (!block.is_object()) continue;
    if (Str(block["type"]) == "checkListItem") {
      const Json& checked = block["props"]["checked"];
      out.push_back(MakeTask(static_cast<int64_t>(out.size()), InlineText(block["content"]),
                             checked.is_bool() && checked.AsBool()));
    }
    const Json& children = block["children"];
    // Pushing the child list makes it the next list read, before the rest of the current list.
    if (children.is_array() && !children.empty()) stack.emplace_back(&children, 0);
  }
  return out;
}

// The check-list item of one Markdown line: whether it is checked and the rest of the line.
std::optional<std::pair<bool, std::string_view>> MarkdownItem(std::string_view line) {
  // Leading white space as JavaScript's \s reads it; JsTrim finds where it ends.
  const std::string_view trimmed = JsTrim(line);
  // A blank line is not an item.
  if (trimmed.empty()) return std::nullopt;
  // JsTrim returns a view into line, so the pointer difference is the offset of the first
  // non-space character.
  std::string_view s = line.substr(static_cast<size_t>(trimmed.data() - line.data()));
  // The five characters are the marker, a space and the bracketed box. "- [ ]" on its own is an
  // item with empty text.
  if (s.size() < 5) return std::nullopt;
  if ((s[0] != '-' && s[0] != '*' && s[0] != '+') || s[1] != ' ' || s[2] != '[' || s[4] != ']') {
    return std::nullopt;
  }
  if (s[3] != ' ' && s[3] != 'x' && s[3] != 'X') return std::nullopt;
  // x or X means checked. One space after the closing bracket is dropped, so "* [x] buy" gives
  // (true, "buy").
  const bool checked = s[3] != ' ';
  s.remove_prefix(5);
  if (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return std::make_pair(checked, s);
}

std::vector<NoteTask> MarkdownTasks(std::string_view markdown) {
  std::vector<NoteTask> out;
  size_t start = 0;
  // The loop runs while start <= size, so a last line without a newline is still read. Empty input
  // is read as one empty line, which gives no item.
  while (start <= markdown.size()) {
    size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    if (auto item = MarkdownItem(markdown.substr(start, end - start))) {
      out.push_back(MakeTask(static_cast<int64_t>(out.size()), item->second, item->first));
    }
    start = end + 1;
  }
  return out;
}

Json Strings(const std::vector<std::string>& v) {
  Json out = Json::Array();
  for (const std::string& s : v) out.PushBack(Json(s));
  return out;
}

// Where a note sits: its canvas id, the ids of the canvases from the root down, and the names
// shown as its path.
struct Place {
  std::string canvas_id;
  std::vector<std::string> ancestor_ids;
  std::vector<std::string> path;
};

}  // namespace

// due is written only when present, and FromJson accepts it missing.
Json NoteTask::ToJson() const {
  Json out = Json::Object({{"index", index}, {"text", text}, {"checked", checked}});
  if (due) out.Set("due", *due);
  return out;
}

// Returns nothing if any field has the wrong type. A missing due is allowed, but a due that is not
// a string is not.
std::optional<NoteTask> NoteTask::FromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const Json& index = json["index"];
  const Json& text = json["text"];
  const Json& checked = json["checked"];
  const Json* due = json.Find("due");
  if (!index.is_integral() || !text.is_string() || !checked.is_bool() ||
      (due != nullptr && !due->is_string())) {
    return std::nullopt;
  }
  NoteTask t;
  t.index = index.AsInt();
  t.text = std::string(text.AsString());
  t.checked = checked.AsBool();
  if (due != nullptr) t.due = std::string(due->AsString());
  return t;
}

// Blocks win whenever they are an array, even an empty one. The Markdown is read only when they
// are not.
std::vector<NoteTask> ExtractTasks(const Json& blocks, std::string_view markdown) {
  return blocks.is_array() ? BlockTasks(blocks) : MarkdownTasks(markdown);
}

// When there are no tasks this returns a default Json, not an empty array.
Json NoteTasks(const Json& note) {
  std::vector<NoteTask> tasks = ExtractTasks(note["blocks"], Str(note["markdown"]));
  if (tasks.empty()) return Json();
  Json out = Json::Array();
  out.Reserve(tasks.size());
  for (const NoteTask& t : tasks) out.PushBack(t.ToJson());
  return out;
}

// Scans each start position for a 10-character YYYY-MM-DD shape. A shape with a letter, digit or
// underscore right before or right after it is skipped, as a \b-bounded pattern would skip it.
std::optional<std::string> DueDate(std::string_view text) {
  constexpr size_t kLength = 10;  // YYYY-MM-DD
  for (size_t i = 0; i + kLength <= text.size(); ++i) {
    if (i > 0 && IsWordByte(text[i - 1])) continue;
    const std::string_view d = text.substr(i, kLength);
    bool shape = d[4] == '-' && d[7] == '-';
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) shape = shape && IsDigit(d[k]);
    if (!shape) continue;
    if (i + kLength < text.size() && IsWordByte(text[i + kLength])) continue;
    // The first whole-word match decides, valid or not.
    if (!IsRealDate(Digits(d.substr(0, 4)), Digits(d.substr(5, 2)), Digits(d.substr(8, 2)))) {
      return std::nullopt;
    }
    return std::string(d);
  }
  return std::nullopt;
}

TaskDue DueState(std::string_view date, std::string_view today) {
  // YYYY-MM-DD strings sort in date order, so plain string comparison orders the days. today must
  // use the same form.
  if (date < today) return TaskDue::kOverdue;
  if (date == today) return TaskDue::kToday;
  return TaskDue::kUpcoming;
}

std::string TodayKey(Clock* clock) { return LocalDayKey(clock->NowMs()); }

std::string_view TaskDueName(TaskDue due) {
  switch (due) {
    case TaskDue::kOverdue:
      return "overdue";
    case TaskDue::kToday:
      return "today";
    case TaskDue::kUpcoming:
      return "upcoming";
    case TaskDue::kNone:
      break;
  }
  return "none";
}

// Notes are compared by value, not by pointer. A null note equals only another null note.
bool ListedTask::operator==(const ListedTask& other) const {
  if (!(task == other.task)) return false;
  if (note == nullptr || other.note == nullptr) return note == other.note;
  return *note == *other.note;
}

// A null note writes the fields of a default TaskNote.
Json ListedTask::ToJson() const {
  Json out = task.ToJson();
  const TaskNote empty;
  const TaskNote& n = note != nullptr ? *note : empty;
  out.Set("noteId", n.note_id);
  out.Set("noteTitle", n.note_title);
  out.Set("canvasId", n.canvas_id);
  out.Set("ancestorIds", Strings(n.ancestor_ids));
  out.Set("path", Strings(n.path));
  return out;
}

// Checked tasks and undated tasks get no badge. The rest are overdue, due today or upcoming.
TaskDue BadgeState(const ListedTask& task, std::string_view today) {
  if (task.task.checked || !task.task.due) return TaskDue::kNone;
  return DueState(*task.task.due, today);
}

// At the root place, the ancestor ids hold the root id and the path holds the root name. Each
// block note's tasks are read from its snapshot entry. Notes with no entry or no tasks are
// skipped, and so are single task records that fail FromJson.
std::vector<ListedTask> CollectTasks(const Json& root, const NotesSnapshot& notes) {
  std::vector<ListedTask> out;
  const std::string root_id(Str(root["id"]));
  // Explicit stack: folders nest as deep as the document allows.
  std::vector<std::pair<const Json*, Place>> stack = {
      {&root, Place{root_id, {root_id}, {std::string(Str(root["name"]))}}}};
  while (!stack.empty()) {
    auto [canvas, here] = std::move(stack.back());
    stack.pop_back();
    std::vector<std::pair<const Json*, Place>> folders;
    const Json& items = (*canvas)["items"];
    for (const Json& item : items.items()) {
      if (IsCanvasRecord(item)) {
        const std::string_view id = Str(item["id"]);
        Place inner{std::string(id), here.ancestor_ids, here.path};
        inner.ancestor_ids.emplace_back(id);
        // Study canvases are added to the ancestor ids but add no name to the path.
        if (!IsStudyCanvas(item)) inner.path.emplace_back(Str(item["name"]));
        folders.emplace_back(&item, std::move(inner));
        continue;
      }
      if (ItemType(item) != kTypeBlockNote) continue;
      const std::string_view id = Str(item["id"]);
      const Json* entry = notes.Find(id);
      if (entry == nullptr) continue;
      const Json& tasks = (*entry)["tasks"];
      if (!tasks.is_array() || tasks.empty()) continue;
      // One TaskNote per note, shared by all of that note's listed tasks.
      auto note = std::make_shared<const TaskNote>(
          TaskNote{std::string(id), NoteTitle(Str(item["name"]), Str((*entry)["plainText"])),
                   here.canvas_id, here.ancestor_ids, here.path});
      for (const Json& t : tasks.items()) {
        std::optional<NoteTask> task = NoteTask::FromJson(t);
        if (task) out.push_back(ListedTask{std::move(*task), note});
      }
    }
    // Depth-first in list order: the first folder is walked next.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) stack.push_back(std::move(*it));
  }
  return out;
}

// Order: unchecked before checked, dated before undated, earlier due date first, then collection
// order. The index tie-break fully decides the order, so std::sort gives the same result a stable
// sort would.
std::vector<ListedTask> SortTasks(std::vector<ListedTask> tasks) {
  // Sorts small keys and moves each task once: tasks are large to move around.
  struct Key {
    bool checked;
    bool undated;
    std::string_view due;
    size_t at;
  };
  // The due views point into tasks, which is not touched until the keys are sorted. Moving starts
  // only after that.
  std::vector<Key> keys;
  keys.reserve(tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    const NoteTask& t = tasks[i].task;
    keys.push_back(Key{t.checked, !t.due.has_value(),
                       t.due ? std::string_view(*t.due) : std::string_view(), i});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.checked != b.checked) return b.checked;
    if (a.undated != b.undated) return b.undated;
    if (a.due != b.due) return a.due < b.due;
    return a.at < b.at;  // collection order
  });
  std::vector<ListedTask> out;
  out.reserve(tasks.size());
  for (const Key& k : keys) out.push_back(std::move(tasks[k.at]));
  return out;
}

// Walks the blocks the way BlockTasks does to find the check-list item at index. After trimming,
// that item must still carry listed_text, or a not-found status holding the text is returned. The
// new value is the opposite of listed_checked, the state the caller showed, not the opposite of
// what is stored.
Result<Json> ToggleTaskInBlocks(Json blocks, int64_t index, std::string_view listed_text,
                                bool listed_checked) {
  // The path (positions in `blocks`, then in `children` down) of the index-th item, found by
  // the same walk as extraction.
  std::vector<size_t> path;
  bool found = false;
  int64_t seen = 0;
  if (blocks.is_array() && index >= 0) {
    std::vector<std::pair<const Json*, size_t>> stack = {{&blocks, 0}};
    while (!stack.empty() && !found) {
      auto& [list, next] = stack.back();
      if (next >= list->size()) {
        stack.pop_back();
        continue;
      }
      const Json& block = (*list)[next++];
      if (!block.is_object()) continue;
      if (Str(block["type"]) == "checkListItem") {
        if (seen == index) {
          found = JsTrim(InlineText(block["content"])) == listed_text;
          if (!found) break;
          // Each level's next has already moved past the block it read, so next - 1 is that
          // block's position, from the top list down to the current block.
          for (const auto& level : stack) path.push_back(level.second - 1);
          break;
        }
        ++seen;
      }
      const Json& children = block["children"];
      if (children.is_array() && !children.empty()) stack.emplace_back(&children, 0);
    }
  }
  if (!found) {
    std::string message(kTaskChangedMessage);
    // 8 is the length of {{text}}. kTaskChangedMessage must contain it, because replace at npos
    // would throw.
    message.replace(message.find("{{text}}"), 8, listed_text);
    return Status(ErrorKind::kNotFound, message);
  }
  Json* block = &blocks.MutableAt(path[0]);
  for (size_t i = 1; i < path.size(); ++i) {
    block = &block->MutableFind("children")->MutableAt(path[i]);
  }
  Json* props = block->MutableFind("props");
  // A missing props, or one that is not an object, is replaced by an empty object before checked
  // is set.
  if (props == nullptr || !props->is_object()) {
    block->Set("props", Json::Object());
    props = block->MutableFind("props");
  }
  props->Set("checked", !listed_checked);
  return blocks;
}

// A non-array becomes an empty list. One trailing empty paragraph, with no content and no
// children, is removed first so the new blocks follow the last real block.
Json AppendTaskBlocks(Json blocks, const Json& new_blocks) {
  if (!blocks.is_array()) blocks = Json::Array();
  if (!blocks.empty()) {
    const Json& last = blocks[blocks.size() - 1];
    if (Str(last["type"]) == "paragraph" && last["content"].empty() && last["children"].empty()) {
      blocks.EraseAt(blocks.size() - 1);
    }
  }
  for (const Json& b : new_blocks.items()) blocks.PushBack(b);
  return blocks;
}

}  // namespace orvane
