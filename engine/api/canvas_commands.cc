/*
 * Registers the canvas editing commands and the undo, redo and history-state commands. Each
 * ArgSpec declares an argument's type, range and limits for the table; handlers check only what
 * the specs cannot express, then make the change inside EditCanvas, whose lambda edits the canvas
 * Json and returns the reply. Helpers place new cards (WantedPosition), unpack `ids` lists
 * (WithIds), and normalise and apply sticky fields (ChangeStickies). One ArrowIndex is shared by
 * the move, resize, remove and collapse commands. canvas.duplicate is the only command that
 * replies after further asynchronous work: it copies notes one by one after its canvas edit.
 */
#include "engine/api/canvas_commands.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/canvas_edit.h"
#include "engine/api/workspace_commands.h"
#include "engine/canvas/arrows.h"
#include "engine/canvas/card_fields.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/card_style.h"
#include "engine/canvas/card_text.h"
#include "engine/canvas/connections.h"
#include "engine/canvas/geometry.h"
#include "engine/canvas/items.h"
#include "engine/canvas/sections.h"
#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {

namespace {

// Specs shared by several registrations below.
const ArgSpec kIdsArg = IdsArgSpec("the items' ids");
const ArgSpec kAtArg =
    PointArgSpec("at", "drop point {x, y}: the card is centred on it", "The drop point");
const ArgSpec kCenterArg = PointArgSpec(
    "center", "centre of the visible canvas {x, y}: the card goes to a free spot near it",
    "The view's centre");
// Optional and nullable, capped at kMaxNameLength.
const ArgSpec kNameArg = ArgSpec{"name", ArgType::kString, false, true, "the card's name"}
                             .MaxLength(kMaxNameLength)
                             .Label("The name");
// Longer than any kind's name: a kind that does not exist is refused by name below.
constexpr size_t kMaxKindLength = 100;

// The names in kStickyColors, for the OneOf checks of canvas.addSticky and canvas.setStickyColor.
std::vector<std::string> StickyColorNames() {
  std::vector<std::string> out;
  for (const NamedColor& c : kStickyColors) out.emplace_back(c.name);
  return out;
}

// A width or height asked for by a command.
ArgSpec SizeArg(std::string name, bool required, std::string help, std::string label) {
  // A required size may not be null, while an optional one may. Both are limited to
  // kMinCardDimension..kMaxCardDimension.
  return ArgSpec{std::move(name), ArgType::kNumber, required, !required, std::move(help)}
      .Range(kMinCardDimension, kMaxCardDimension)
      .Label(std::move(label));
}

// A coordinate asked for by a command.
ArgSpec CoordinateArg(std::string name, std::string help, std::string label) {
  // Optional and nullable, limited to -kMaxCoordinate..kMaxCoordinate.
  return ArgSpec{std::move(name), ArgType::kNumber, false, true, std::move(help)}
      .Range(-kMaxCoordinate, kMaxCoordinate)
      .Label(std::move(label));
}

// Where a new card of `size` goes, before cascading: centred on the drop point, else the free
// spot nearest the view's centre, else none (right of the content).
std::optional<Point> WantedPosition(const Json& args, const Json& canvas, Size size) {
  // `at` wins when both points are given. For `center`, the card's top-left around that point is
  // the starting guess that FindFreeSpot moves clear of the content boxes.
  if (args["at"].is_object()) return TopLeftAround(PointOf(args["at"]), size);
  if (args["center"].is_object()) {
    const Point around = TopLeftAround(PointOf(args["center"]), size);
    return FindFreeSpot(around, size, ContentBoxes(canvas["items"]));
  }
  return std::nullopt;
}

// A command that adds one card: `make` builds it on the canvas at the options' position.
Handler AddCommand(
    SpaceController* space, std::string_view type,
    std::function<Result<Json>(Json* canvas, const Json& args, AddOptions options)> make) {
  // The position is computed from the kind's default size. DefaultItemSize is dereferenced, so
  // `type` must be a known kind; every caller passes a fixed one.
  return WithSession(space, [space, type, make](WorkspaceSession&, const Json& args, Reply reply) {
    const Size size = DefaultItemSize(type)->size;
    reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
      AddOptions options;
      options.position = WantedPosition(args, *canvas, size);
      return make(canvas, args, options);
    }));
  });
}

// Reply shape {"changed": bool}.
Json Changed(bool changed) { return Json::Object({{"changed", changed}}); }

// Example: IdList("changed", {"a", "b"}) gives {"changed": ["a", "b"]}.
Json IdList(std::string_view key, const std::vector<std::string>& ids) {
  Json list = Json::Array();
  for (const std::string& id : ids) list.PushBack(id);
  return Json::Object({{key, std::move(list)}});
}

// A handler for a command with an `ids` argument (the table checked it is an array): its
// strings, or an argument error naming the command.
using IdsBody = std::function<void(const Json& args, std::vector<std::string> ids, Reply reply)>;
Handler WithIds(SpaceController* space, std::string_view command, IdsBody body) {
  // The command name is copied into a std::string because the handler outlives the view. Any
  // element that is not a string, as in ["a", 3], refuses the whole command before `body` runs.
  return WithSession(space, [command = std::string(command), body = std::move(body)](
                                WorkspaceSession&, const Json& args, Reply reply) {
    std::vector<std::string> ids;
    for (const Json& v : args["ids"].items()) {
      if (!v.is_string()) {
        return reply(InvalidArgument("Invalid argument `ids` of command `" + command +
                                     "`: expected an array of strings"));
      }
      ids.emplace_back(v.AsString());
    }
    body(args, std::move(ids), std::move(reply));
  });
}

// The item `id` of the canvas, or nullptr.
const Json* ItemOn(const Json& canvas, std::string_view id) {
  // Linear scan. The returned pointer is valid only until the canvas is changed.
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() == id) return &item;
  }
  return nullptr;
}

// The item `id` of the canvas, made private for changing.
Result<Json*> MutableItem(Json* canvas, std::string_view id) {
  // The index is found through the const view first, and the mutable `items` is fetched only for
  // the match.
  const Json& items = (*canvas)["items"];
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]["id"].AsString() == id) return &canvas->MutableFind("items")->MutableAt(i);
  }
  return Status(ErrorKind::kNotFound, "That card no longer exists.");
}

// Changes each sticky among `ids` by the fields `fields_of` gives for its data (checked and
// in stored form); other items and missing ids are passed over. Answers {changed: count}.
Result<Json> ChangeStickies(Json* canvas, const std::vector<std::string>& ids,
                            const std::function<Json(const Json& data)>& fields_of) {
  // Counts only the stickies UpdateCardData reports as changed. Canvas records and items of other
  // kinds are skipped. A normalisation error returns from the whole edit with that status.
  int64_t changed = 0;
  for (const std::string& id : ids) {
    Result<Json*> item = MutableItem(canvas, id);
    if (!item.ok() || ItemType(**item) != kTypeSticky || IsCanvasRecord(**item)) continue;
    ORVANE_ASSIGN_OR_RETURN(Json fields,
                            NormalizeCardFields(kTypeSticky, fields_of((**item)["xynode"]["data"]),
                                                FieldWrite::kEngine));
    if (UpdateCardData(*item, kTypeSticky, fields)) ++changed;
  }
  return Json::Object({{"changed", changed}});
}

// The style names in kStickyStyles, for the OneOf check of canvas.setStickyStyle.
std::vector<std::string> StickyStyleNames() {
  std::vector<std::string> out;
  for (const StickyStyle& s : kStickyStyles) out.emplace_back(s.style);
  return out;
}

// Saves a copy of each note `old id` under `new id`, one after another, as the note editor
// would; a note card without content yet has nothing to copy.
void CopyNotes(NotesStore* notes, std::vector<std::pair<std::string, std::string>> pairs,
               size_t next, std::function<void(Status)> done) {
  // The steps run one after another: the next Get starts only after the previous Save has called
  // back. The first error goes to `done`. Example with two pairs: Get 0, Save 0, Get 1, Save 1,
  // then done(Ok).
  if (next >= pairs.size()) return done(Status::Ok());
  // Both ids are copied out before `pairs` is moved into the callback's capture.
  const std::string old_id = pairs[next].first;
  const std::string new_id = pairs[next].second;
  notes->Get(old_id, [notes, pairs = std::move(pairs), next, done = std::move(done),
                      new_id](Result<std::optional<Json>> note) mutable {
    if (!note.ok()) return done(note.status());
    auto go_on = [notes, pairs = std::move(pairs), next, done](Status st) mutable {
      if (!st.ok()) return done(st);
      CopyNotes(notes, std::move(pairs), next + 1, std::move(done));
    };
    // A note id with no stored note is skipped and the chain goes on.
    if (!note->has_value()) return go_on(Status::Ok());
    // The copy takes the note's blocks and markdown.
    notes->Save(new_id, (**note)["blocks"], std::string((**note)["markdown"].AsString()),
                std::move(go_on));
  });
}

}  // namespace

// The first failing registration ends registration with its status; the last one's status is
// returned.
Status RegisterCanvasCommands(CommandTable* table, SpaceController* space) {
  // Shared by the commands that move cards, so that following a moved card does not look at
  // every item of a large canvas to find its arrows.
  auto arrows = std::make_shared<ArrowIndex>();
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addNote",
       "Adds a note card, named (a note made from a link typed in another note) or not.",
       {kCanvasIdArg, kAtArg, kCenterArg, kNameArg}},
      AddCommand(space, kTypeBlockNote,
                 [](Json* canvas, const Json& args, AddOptions options) -> Result<Json> {
                   // Trimmed by JsTrim; an absent name trims to an empty string.
                   options.name = std::string(JsTrim(args["name"].AsString()));
                   return AddNoteCard(canvas, options, nullptr);
                 })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addSticky",
       "Adds a sticky note in a style (default classic) and colour (default: the style's).",
       {kCanvasIdArg,
        kAtArg,
        kCenterArg,
        // An unknown style reads as classic, as the remembered style does.
        {"style", ArgType::kString, false, true, "classic, ticket, notebook, pinned, grid, ..."},
        ArgSpec{"color", ArgType::kString, false, true, "yellow, pink, green, blue, purple, ..."}
            .OneOf(StickyColorNames())
            .Label("The sticky colour")}},
      AddCommand(space, kTypeSticky,
                 [space](Json* canvas, const Json& args, const AddOptions& options) {
                   // A colour that is not a sticky colour name, including an absent one, falls
                   // back to the style's default colour.
                   const StickyStyle& style = StickyStyleNamed(args["style"].AsString());
                   const std::string_view color = IsStickyColorName(args["color"].AsString())
                                                      ? args["color"].AsString()
                                                      : style.default_color;
                   // createdAt is taken from the space's clock, in milliseconds.
                   Json data = Json::Object({{"text", ""},
                                             {"color", color},
                                             {"style", style.style},
                                             {"createdAt", space->NowMs()}});
                   return AddCard(canvas, kTypeSticky, std::move(data), options, nullptr);
                 })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addText", "Adds an empty text card.", {kCanvasIdArg, kAtArg, kCenterArg}},
      AddCommand(space, kTypeText, [](Json* canvas, const Json&, const AddOptions& options) {
        // New text cards start empty at size "md".
        return AddCard(canvas, kTypeText, Json::Object({{"text", ""}, {"size", "md"}}), options,
                       nullptr);
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addCard",
       "Adds a card of any kind but notes (canvas.addNote) and folders (canvas.addFolder).",
       {kCanvasIdArg,
        ArgSpec{"type", ArgType::kString, true, false, "link, excerpt, section, arrow, sticky, ..."}
            .MaxLength(kMaxKindLength)
            .Label("The card kind"),
        {"data", ArgType::kObject, false, true, "the kind's payload (default {})"},
        kNameArg,
        kAtArg,
        kCenterArg,
        SizeArg("width", false, "width (default: the kind's)", "The width"),
        SizeArg("height", false, "height (default: the kind's)", "The height")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string type(args["type"].AsString());
        // Notes and folders have their own commands, which set what those kinds need.
        if (type == kTypeBlockNote) {
          return reply(InvalidArgument("Note cards are added with canvas.addNote."));
        }
        if (type == kTypeCanvas) {
          return reply(InvalidArgument("Folders are added with canvas.addFolder."));
        }
        const std::optional<ItemKindSize> kind = DefaultItemSize(type);
        // Refused here, after the note and folder checks; kMaxKindLength keeps the echoed name
        // short.
        if (!kind) return reply(InvalidArgument("Unknown card kind \"" + type + "\"."));
        // The payload keeps the kind's fields and their stored forms, as any other write.
        Result<Json> checked =
            NewCardData(type, args["data"].is_object() ? args["data"] : Json::Object());
        if (!checked.ok()) return reply(checked.status());
        Json data = std::move(*checked);
        // The URL requirement is checked on the normalised data.
        if (type == kTypeLink && !data.Has("url")) {
          return reply(InvalidArgument("A link card needs an http or https address."));
        }
        // A new link card waits for its preview.
        if (type == kTypeLink && !data["status"].is_string()) data.Set("status", "loading");
        // The size is used for placement, but it is passed on as width and height only when the
        // caller gave them; otherwise AddCard keeps its own defaults.
        Size size = kind->size;
        if (args["width"].is_number()) size.width = args["width"].AsDouble();
        if (args["height"].is_number()) size.height = args["height"].AsDouble();
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          AddOptions options;
          options.name = std::string(JsTrim(args["name"].AsString()));
          options.position = WantedPosition(args, *canvas, size);
          if (args["width"].is_number()) options.width = size.width;
          if (args["height"].is_number()) options.height = size.height;
          ORVANE_ASSIGN_OR_RETURN(Json card,
                                  AddCard(canvas, type, std::move(data), options, nullptr));
          // A section lies beneath every other card.
          if (type == kTypeSection) MoveInLayers(canvas, card["id"].AsString(), LayerMove::kBack);
          return card;
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addFolder",
       "Adds a folder, named `name` as given, else the first free `defaultName` (\"New "
       "folder\", \"New folder 2\", ...).",
       {kCanvasIdArg, kAtArg, kCenterArg,
        ArgSpec{"name", ArgType::kString, false, true, "the folder's name"}
            .MaxLength(kMaxNameLength)
            .Label("The name"),
        ArgSpec{"defaultName", ArgType::kString, false, true,
                "the interface's word for a new folder (default \"New folder\")"}
            .MaxLength(kMaxNameLength)
            .Label("The default name")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // `defaultName` is trimmed, and a blank one becomes "New folder". `name` is passed on
        // untrimmed.
        std::string base(JsTrim(args["defaultName"].AsString()));
        if (base.empty()) base = "New folder";
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          AddOptions options;
          options.name = std::string(args["name"].AsString());
          options.position = WantedPosition(args, *canvas, kFolderCardSize);
          return AddFolder(canvas, options, base, nullptr);
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.commitText",
       "Stores the text typed into a sticky or text card; a text card left blank is removed. "
       "With `base`, the text is written only while the stored text is still `base` (or "
       "already `text`); otherwise nothing changes and the reply is {conflict: true, text: "
       "the stored text}, so an edit made meanwhile in another window is never overwritten.",
       {kCanvasIdArg, IdArgSpec("id", true, "the card's id"),
        ArgSpec{"text", ArgType::kString, true, false, "the whole text"}
            .MaxLength(kMaxCardTextLength)
            .Label("The text"),
        ArgSpec{"base", ArgType::kString, false, true,
                "the card's text as the editor's window last saw it"}
            .MaxLength(kMaxCardTextLength)
            .Label("The base text")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string id(args["id"].AsString());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Without `base`, the text is written unconditionally. Example: stored "ab", base "a",
          // text "abc" gives a conflict reply carrying "ab". Stored "abc" equals the text, so it
          // goes through. A missing card skips this loop and is left to CommitCardText.
          if (args["base"].is_string()) {
            for (const Json& item : (*canvas)["items"].items()) {
              if (item["id"].AsString() != id) continue;
              const Json& stored = item["xynode"]["data"]["text"];
              // Stored text that is not a string compares as empty.
              std::string_view now = stored.is_string() ? stored.AsString() : "";
              if (now != args["base"].AsString() && now != args["text"].AsString()) {
                return Json::Object({{"changed", false},
                                     {"removed", false},
                                     {"conflict", true},
                                     {"text", std::string(now)}});
              }
            }
          }
          ORVANE_ASSIGN_OR_RETURN(TextCommit done,
                                  CommitCardText(canvas, id, args["text"].AsString()));
          return Json::Object({{"changed", done != TextCommit::kUnchanged},
                               {"removed", done == TextCommit::kRemoved}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setStickyList",
       "Switches bullet mode of stickies: every line gets (or loses) the \"\u2022 \" prefix.",
       {kCanvasIdArg, kIdsArg, {"list", ArgType::kBool, true, false, "bullets on or off"}}},
      WithIds(space, "canvas.setStickyList",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                // Turning the list off stores null, which removes the `list` field; turning it on
                // stores true.
                const bool on = args["list"].AsBool();
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
                  int64_t changed = 0;
                  for (const std::string& id : ids) {
                    Result<Json*> item = MutableItem(canvas, id);
                    if (!item.ok()) continue;
                    const Json& data = (**item)["xynode"]["data"];
                    // The text is rewritten with SetBullets so that its lines match the flag.
                    const Json fields =
                        Json::Object({{"list", on ? Json(true) : Json()},
                                      {"text", SetBullets(data["text"].AsString(), on)}});
                    if (UpdateCardData(*item, kTypeSticky, fields)) ++changed;
                  }
                  return Json::Object({{"changed", changed}});
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.resizeItem",
       "Gives a card a new size, and position when resized from the left or top (a finished "
       "resize); text and excerpt cards keep no height.",
       {kCanvasIdArg, IdArgSpec("id", true, "the card's id"),
        SizeArg("width", true, "the new width", "The width"),
        SizeArg("height", true, "the new height", "The height"),
        CoordinateArg("x", "the new left edge (a resize from the left)", "The left edge"),
        CoordinateArg("y", "the new top edge (a resize from the top)", "The top edge")}},
      WithSession(space, [space, arrows](WorkspaceSession&, const Json& args, Reply reply) {
        // Width and height are always applied; a new position only when both `x` and `y` are
        // numbers.
        const double width = args["width"].AsDouble();
        const double height = args["height"].AsDouble();
        NodeChange change;
        change.id = std::string(args["id"].AsString());
        change.dimensions = Size{width, height};
        change.set_width = true;
        change.set_height = true;
        change.resizing = true;
        if (args["x"].is_number() || args["y"].is_number()) {
          if (!args["x"].is_number() || !args["y"].is_number()) {
            // Given only one of `x` and `y`, the command is refused before any edit.
            return reply(InvalidArgument(
                "Invalid position of command `canvas.resizeItem`: give both `x` and `y`"));
          }
          change.position = Point{args["x"].AsDouble(), args["y"].AsDouble()};
        }
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          const Json* found = ItemOn(*canvas, change.id);
          if (found == nullptr) return Status(ErrorKind::kNotFound, "That card no longer exists.");
          const Json& item = *found;
          // Locked cards and cards without resize handles keep their size; no card gets smaller
          // than its kind allows.
          const std::optional<Size> min = MinResizeSize(item);
          if (IsLocked(item) || !min) return Changed(false);
          NodeChange clamped = change;
          // Each dimension is raised to its minimum separately. Example: minimum 120×80 and
          // request 50×200 give 120×200.
          clamped.dimensions = Size{std::max(width, min->width), std::max(height, min->height)};
          // When ApplyNodeChanges changes nothing, the arrows are not rerouted.
          if (!ApplyNodeChanges(canvas, {clamped})) return Changed(false);
          // Arrows bound to the card keep their place on it.
          const std::vector<std::string> resized = {change.id};
          RerouteArrows(canvas, resized, arrows.get());
          return Changed(true);
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.moveItems",
       "Moves cards to new positions (a finished drag) and optionally restacks them; the "
       "unlocked members of a moved section go with it.",
       {kCanvasIdArg,
        ArgSpec{"positions",
                ArgType::kArray,
                true,
                false,
                "[{id, x, y}]",
                {ArgSpec{"id", ArgType::kString}.MaxLength(kMaxIdLength).Label("The id"),
                 ArgSpec{"x", ArgType::kNumber}
                     .Range(-kMaxCoordinate, kMaxCoordinate)
                     .Label("The position's x"),
                 ArgSpec{"y", ArgType::kNumber}
                     .Range(-kMaxCoordinate, kMaxCoordinate)
                     .Label("The position's y")}}
            .MaxItems(kMaxIdsPerCommand)
            .Label("The list of positions"),
        ArgSpec{"order", ArgType::kArray, false, true, "ids to put on top, in this order"}
            .MaxItems(kMaxIdsPerCommand)
            .Strings()
            .MaxLength(kMaxIdLength)
            .Label("The order")}},
      WithSession(space, [space, arrows](WorkspaceSession&, const Json& args, Reply reply) {
        // If an id appears twice in `positions`, the later entry wins.
        std::map<std::string, Point, std::less<>> positions;
        for (const Json& p : args["positions"].items()) {
          positions[std::string(p["id"].AsString())] = PointOf(p);
        }
        std::optional<std::vector<std::string>> order;
        if (args["order"].is_array()) {
          order.emplace();
          for (const Json& id : args["order"].items()) {
            if (!id.is_string()) {
              return reply(
                  InvalidArgument("Invalid argument `order` of command `canvas.moveItems`: "
                                  "expected an array of strings"));
            }
            order->emplace_back(id.AsString());
          }
        }
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Arrows left lying on cards are attached before the cards go, as at a drag's start.
          bool changed = BindLooseArrows(canvas, arrows.get());
          // The members of a moved section go with it, as they lay before the move; a member
          // given a position of its own takes that one.
          std::vector<std::string> named;
          named.reserve(positions.size());
          for (const auto& [id, p] : positions) named.push_back(id);
          // A copy of the explicit positions, extended with the moved sections' members.
          std::map<std::string, Point, std::less<>> all = positions;
          FollowSections(MemberOffsets((*canvas)["items"], named), &all);
          std::vector<std::string> moved;
          // `|| changed` comes after the call, so short-circuiting never skips the call.
          changed = ApplyPositions(canvas, all, order, &moved) || changed;
          // Arrows follow the cards they are bound to; arrows that moved themselves keep their
          // bindings to cards that moved with them and re-bind their other ends.
          changed = !RerouteArrows(canvas, moved, arrows.get()).empty() || changed;
          changed = !RebindArrows(canvas, moved, ArrowEnds{}, moved).empty() || changed;
          return Changed(changed);
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.removeItems",
       "Removes cards and folders with their connections, and the connections named in "
       "`connectionIds`, in one step; locked cards and cards hidden by a folded excerpt stay.",
       {kCanvasIdArg, kIdsArg,
        ArgSpec{"connectionIds", ArgType::kArray, false, true,
                "connections to remove too (a selection of cards and connections)"}
            .MaxItems(kMaxIdsPerCommand)
            .Strings()
            .MaxLength(kMaxIdLength)
            .Label("The list of connection ids")}},
      WithIds(space, "canvas.removeItems",
              [space, arrows](const Json& args, std::vector<std::string> ids, Reply reply) {
                std::vector<std::string> connections;
                for (const Json& id : args["connectionIds"].items()) {
                  connections.emplace_back(id.AsString());
                }
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
                  // A folded excerpt's hidden cards cannot be deleted from sight.
                  const auto hidden = HiddenByDependencies(*canvas);
                  // Ids hidden by a folded excerpt are dropped before anything is removed.
                  std::erase_if(ids, [&](const std::string& id) { return hidden.count(id) > 0; });
                  // The named connections are removed before the cards.
                  RemoveConnections(canvas, connections);
                  Json removed = Json::Array();
                  std::vector<std::string> gone;
                  for (const Json& item : RemoveItems(canvas, ids)) {
                    removed.PushBack(item["id"]);
                    gone.emplace_back(item["id"].AsString());
                  }
                  // Bindings to removed cards are kept (undo finds the arrows attached); their
                  // ends stay where they are.
                  RerouteArrows(canvas, gone, arrows.get());
                  // The reply lists only the ids RemoveItems actually took out.
                  return Json::Object({{"removed", std::move(removed)}});
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.renameItem",
       "Renames a card or folder (trimmed; a folder's name may not be blank).",
       {kCanvasIdArg, IdArgSpec("id", true, "the item's id"),
        ArgSpec{"name", ArgType::kString, true, false, "the new name"}
            .MaxLength(kMaxNameLength)
            .Label("The name")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string id(args["id"].AsString());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          Json* items = canvas->MutableFind("items");
          // A canvas without `items` skips the loop and answers not found.
          for (size_t i = 0; items != nullptr && i < items->size(); ++i) {
            if ((*items)[i]["id"].AsString() != id) continue;
            // Trimming and the non-blank rule for folders are left to RenameItem.
            return Changed(RenameItem(&items->MutableAt(i), args["name"].AsString()));
          }
          return Status(ErrorKind::kNotFound, "That card no longer exists.");
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.updateCard",
       "Changes fields of a card's data (null removes a field); only for a card of `type`.",
       {kCanvasIdArg,
        IdArgSpec("id", true, "the card's id"),
        ArgSpec{"type", ArgType::kString, true, false, "the kind the card must be"}
            .MaxLength(kMaxKindLength)
            .Label("The card kind"),
        {"fields", ArgType::kObject, true, false, "the data fields to set"}}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string id(args["id"].AsString());
        const std::string_view type = args["type"].AsString();
        // Only the fields the card's own controls change, each in its stored form.
        Result<Json> fields = NormalizeCardFields(type, args["fields"], FieldWrite::kUpdate);
        if (!fields.ok()) return reply(fields.status());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          ORVANE_ASSIGN_OR_RETURN(Json * item, MutableItem(canvas, id));
          // A missing card answers not found. The type check is left to UpdateCardData.
          return Changed(UpdateCardData(item, type, *fields));
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setCollapsed",
       "Collapses or expands cards of the kinds that can collapse.",
       {kCanvasIdArg, kIdsArg, {"collapsed", ArgType::kBool, true, false, "collapse or expand"}}},
      WithIds(space, "canvas.setCollapsed",
              [space, arrows](const Json& args, std::vector<std::string> ids, Reply reply) {
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
                  const std::vector<std::string> changed =
                      SetCollapsed(canvas, ids, args["collapsed"].AsBool());
                  // Arrows bound to them follow the collapsed (or restored) box.
                  RerouteArrows(canvas, changed, arrows.get());
                  // The reply lists only the items whose collapsed state changed.
                  return IdList("changed", changed);
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.toggleLock",
       "Unlocks the items when all of them are locked, else locks them all.",
       {kCanvasIdArg, kIdsArg}},
      WithIds(space, "canvas.toggleLock",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
                  // Empty `ids` leave all_locked false, so SetLocked is asked to lock nothing.
                  // Example: a is locked and b is not, so both get locked. Ids not on the canvas
                  // do not count.
                  bool all_locked = !ids.empty();
                  for (const Json& item : (*canvas)["items"].items()) {
                    if (std::find(ids.begin(), ids.end(), item["id"].AsString()) != ids.end() &&
                        !IsLocked(item)) {
                      all_locked = false;
                    }
                  }
                  return IdList("changed", SetLocked(canvas, ids, !all_locked));
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setColor",
       "Sets (null: removes) the colour of note cards, sections and folders; others are left.",
       {kCanvasIdArg, kIdsArg,
        ArgSpec{"color", ArgType::kString, true, true, "#rrggbb, or null"}
            .Form(StringForm::kHexColor)
            .Label("The colour")}},
      WithIds(space, "canvas.setColor",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                // Stored as the colour picker writes it: lower case.
                std::optional<std::string> color;
                if (args["color"].is_string()) {
                  color = std::string(args["color"].AsString());
                  for (char& c : *color) {
                    // The byte is cast to unsigned char first, because std::tolower expects values
                    // an unsigned char can hold. Example: "#A1B2C3" becomes "#a1b2c3".
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                  }
                }
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
                  // A null colour is passed as nullopt, which removes the colour.
                  return Json::Object({{"changed", SetCardColor(canvas, ids, color)}});
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setStickyColor",
       "Gives stickies a named sticky colour and clears their custom tint.",
       {kCanvasIdArg, kIdsArg,
        ArgSpec{"color", ArgType::kString, true, false, "a sticky colour name"}
            .OneOf(StickyColorNames())
            .Label("The sticky colour")}},
      WithIds(space, "canvas.setStickyColor",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                // A null tint clears any custom tint while the named colour is set.
                const Json fields = Json::Object({{"color", args["color"]}, {"tint", Json()}});
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
                  int64_t changed = 0;
                  for (const std::string& id : ids) {
                    Result<Json*> item = MutableItem(canvas, id);
                    if (item.ok() && UpdateCardData(*item, kTypeSticky, fields)) ++changed;
                  }
                  return Json::Object({{"changed", changed}});
                }));
              })));

  // What the sticky toolbar does, named by intent: the rules of the stored fields stay here.
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setStickyStyle",
       "Switches stickies to a style; a sticky switched to dated without a creation time takes "
       "the current time, which that style prints.",
       {kCanvasIdArg, kIdsArg,
        ArgSpec{"style", ArgType::kString, true, false, "classic, ticket, notebook, ..."}
            .OneOf(StickyStyleNames())
            .Label("The sticky style")}},
      WithIds(space, "canvas.setStickyStyle",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                const std::string style(args["style"].AsString());
                // The time is read once, so every sticky switched in this call gets the same
                // creation time.
                const int64_t now = space->NowMs();
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) {
                  return ChangeStickies(canvas, ids, [&](const Json& data) {
                    // The sticky's current data is passed in, so a creation time it already has
                    // can be kept.
                    return StickyStyleFields(data, style, now);
                  });
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setStickyFontSize",
       "Sets the font size of stickies (12, 14, 15, 16, 18, 20, 24, 28, 32, 40 or 48); the "
       "default, 20, is stored as no size.",
       {kCanvasIdArg, kIdsArg,
        ArgSpec{"fontSize", ArgType::kNumber, true, false, "the size"}.Label("The font size")}},
      WithIds(space, "canvas.setStickyFontSize",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                const Json fields = Json::Object({{"fontSize", args["fontSize"]}});
                // Checked before anything is looked at, so a wrong size is refused even when
                // no sticky is among the ids.
                Result<Json> checked =
                    NormalizeCardFields(kTypeSticky, fields, FieldWrite::kUpdate);
                if (!checked.ok()) return reply(checked.status());
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) {
                  // ChangeStickies normalises the unnormalised `fields` again for each sticky.
                  return ChangeStickies(canvas, ids, [&](const Json&) { return fields; });
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setStickyBold",
       "Draws stickies' text bold (the default, stored as no flag) or regular.",
       {kCanvasIdArg, kIdsArg, {"bold", ArgType::kBool, true, false, "bold or regular"}}},
      WithIds(space, "canvas.setStickyBold",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                const Json fields = Json::Object({{"bold", args["bold"].AsBool()}});
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) {
                  return ChangeStickies(canvas, ids, [&](const Json&) { return fields; });
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.cycleStickyAlign",
       "Moves each sticky's text alignment one step: left, center, right, left.",
       {kCanvasIdArg, kIdsArg}},
      WithIds(space, "canvas.cycleStickyAlign",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) {
                  return ChangeStickies(canvas, ids, [](const Json& data) {
                    const std::optional<std::string_view> next = NextStickyAlign(data);
                    // No next alignment is stored as null, which removes the `align` field.
                    return Json::Object({{"align", next ? Json(*next) : Json()}});
                  });
                }));
              })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.moveInLayers",
       "Restacks one item: back, front, forward or backward.",
       {kCanvasIdArg, IdArgSpec("id", true, "the item's id"),
        ArgSpec{"direction", ArgType::kString, true, false, "back, front, forward or backward"}
            .OneOf({"back", "front", "forward", "backward"})
            .Label("The direction")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // Maps the names the OneOf spec allows to LayerMove values; an unmatched name is still
        // refused below.
        static constexpr std::pair<std::string_view, LayerMove> kDirections[] = {
            {"back", LayerMove::kBack},
            {"front", LayerMove::kFront},
            {"forward", LayerMove::kForward},
            {"backward", LayerMove::kBackward}};
        std::optional<LayerMove> direction;
        for (const auto& [name, move] : kDirections) {
          if (args["direction"].AsString() == name) direction = move;
        }
        if (!direction) {
          return reply(InvalidArgument("Unknown direction \"" +
                                       std::string(args["direction"].AsString()) + "\""));
        }
        const std::string id(args["id"].AsString());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          return Changed(MoveInLayers(canvas, id, *direction));
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.duplicate",
       "Copies items (folders with their contents, sections with the cards inside them) 32 "
       "units down and right, with copies of their notes; answers {ids: {old id: new id}} for "
       "every copied id at any depth.",
       {kCanvasIdArg, kIdsArg}},
      WithIds(space, "canvas.duplicate",
              [space](const Json& args, std::vector<std::string> ids, Reply reply) {
                std::map<std::string, std::string> copied;
                std::vector<std::pair<std::string, std::string>> notes;  // old id, new id
                Result<Json> edited =
                    EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
                      // The copies are taken as the items past this count.
                      const size_t before = (*canvas)["items"].size();
                      // A section is copied with the cards inside it.
                      copied = DuplicateItems(canvas, WithSectionMembers((*canvas)["items"], ids),
                                              Point{32, 32}, nullptr);
                      // The copy map is inverted so each copied note card can be paired with its
                      // source id.
                      std::map<std::string, std::string> old_of;
                      for (const auto& [old_id, new_id] : copied) old_of[new_id] = old_id;
                      // `items` is copied so the span stays valid.
                      const Json all = (*canvas)["items"];
                      const std::span<const Json> items = all.items();
                      const Json copies =
                          Json::Array(std::vector<Json>(items.begin() + before, items.end()));
                      for (const std::string& id : CollectNoteIds(copies)) {
                        notes.emplace_back(old_of[id], id);
                      }
                      // The canvas edit's own result is unused; the reply is sent once the notes
                      // have been copied.
                      return Json();
                    });
                if (!edited.ok()) return reply(edited.status());
                Json map = Json::Object();
                for (const auto& [old_id, new_id] : copied) map.Set(old_id, new_id);
                // The note copies start after the canvas edit. A note error is replied as that
                // status even though the canvas copies were already made.
                CopyNotes(&space->session()->notes(), std::move(notes), 0, [reply, map](Status st) {
                  if (!st.ok()) return reply(st);
                  reply(Json::Object({{"ids", map}}));
                });
              })));

  ORVANE_RETURN_IF_ERROR(
      table->Register({"history.undo", "Undoes the last step.", {}},
                      WithSession(space, [space](WorkspaceSession&, const Json&, Reply reply) {
                        // Without a history (kReopening) the history commands answer kUnavailable.
                        if (!space->history())
                          return reply(Status(ErrorKind::kUnavailable, kReopening));
                        reply(Changed(space->history()->Undo()));
                      })));
  ORVANE_RETURN_IF_ERROR(
      table->Register({"history.redo", "Redoes the last undone step.", {}},
                      WithSession(space, [space](WorkspaceSession&, const Json&, Reply reply) {
                        if (!space->history())
                          return reply(Status(ErrorKind::kUnavailable, kReopening));
                        reply(Changed(space->history()->Redo()));
                      })));
  return table->Register({"history.state", "Whether there is something to undo and to redo.", {}},
                         WithSession(space, [space](WorkspaceSession&, const Json&, Reply reply) {
                           if (!space->history())
                             return reply(Status(ErrorKind::kUnavailable, kReopening));
                           reply(HistoryStateJson(space->history()->state()));
                         }));
}

}  // namespace orvane
