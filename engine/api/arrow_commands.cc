/*
 * Registers the nine arrow, connection and dependency commands on a CommandTable, each as a list
 * of ArgSpecs plus a handler wrapped by WithSession. Each handler first reads and converts its
 * arguments outside the edit (points, style strings, end lists), so a bad end list or style is
 * refused before the canvas is touched. It then hands EditCanvas a lambda that changes the canvas
 * JSON and returns the reply value. Helpers in the anonymous namespace build the shared style
 * argument specs and find or rewrite single items, so that an unchanged arrow keeps its JSON node.
 */
#include "engine/api/arrow_commands.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/api/canvas_edit.h"
#include "engine/api/workspace_commands.h"
#include "engine/canvas/arrows.h"
#include "engine/canvas/card_fields.h"
#include "engine/canvas/card_limits.h"
#include "engine/canvas/card_style.h"
#include "engine/canvas/connections.h"
#include "engine/canvas/items.h"
#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// ArrowPosition returns this with kNotFound when no item has the id. An item with that id that is
// not an arrow gets a different, InvalidArgument message.
constexpr char kArrowGone[] = "That arrow no longer exists.";
// This is the text of the card toggleDependencies creates when `text` is absent or is only
// whitespace after JsTrim.
constexpr char kDefaultDependencyText[] = "Dependency";
// Longer than any hex colour or colour name: what is not one is refused by the card rules.
constexpr size_t kMaxColorLength = 100;

// Copies a fixed array of allowed words into the vector that ArgSpec::OneOf takes. It is used for
// the dash, heads, connection side and connection arrow choices.
template <size_t N>
std::vector<std::string> Words(const std::array<std::string_view, N>& words) {
  return std::vector<std::string>(words.begin(), words.end());
}

// The stroke choices are the names in kArrowStrokes, so the accepted strokes stay in step with the
// table that defines them.
std::vector<std::string> StrokeNames() {
  std::vector<std::string> out;
  for (const ArrowStroke& s : kArrowStrokes) out.emplace_back(s.name);
  return out;
}

// Turns a PointArgSpec into a required, non-nullable argument, because addArrow and moveArrow
// cannot work without both ends.
ArgSpec RequiredPointArg(std::string name, std::string help, const std::string& label) {
  ArgSpec spec = PointArgSpec(std::move(name), std::move(help), label);
  spec.required = true;
  spec.nullable = false;
  return spec;
}

// Only the length is checked when arguments are parsed. Whether the text is really a colour is
// left to the card field rules, which refuse "purple" or "#12345" with a sentence of their own.
ArgSpec ColorArg() {
  return ArgSpec{"color", ArgType::kString, false, true,
                 "a hex colour, or ink, red, green, blue or orange"}
      .MaxLength(kMaxColorLength)
      .Label("The arrow colour");
}
ArgSpec StrokeArg() {
  return ArgSpec{"stroke", ArgType::kString, false, true, "thin, bold or extra"}
      .OneOf(StrokeNames())
      .Label("The stroke");
}
ArgSpec DashArg() {
  return ArgSpec{"dash", ArgType::kString, false, true, "solid, dashed or dotted"}
      .OneOf(Words(kArrowDashes))
      .Label("The stroke style");
}
ArgSpec HeadsArg() {
  return ArgSpec{"heads", ArgType::kString, false, true, "none, end or both"}
      .OneOf(Words(kArrowHeads))
      .Label("The arrowheads");
}
// The help text comes from the caller, because `curved` means "use the remembered curve" in
// addArrow but "curve or straighten" in setArrowStyle.
ArgSpec CurvedArg(std::string help) {
  return ArgSpec{"curved", ArgType::kBool, false, true, std::move(help)};
}
// Accepts at most two strings, each no longer than an id. The spec does not check which words are
// used; EndsOf does that.
ArgSpec EndsArg(std::string name, std::string help) {
  return ArgSpec{std::move(name), ArgType::kArray, false, true, std::move(help)}
      .MaxItems(2)
      .Strings()
      .MaxLength(kMaxIdLength)
      .Label("The list of ends");
}

// A colour as stored: hex colours in lower case, as the colour picker writes them.
std::string StoredColor(std::string_view color) {
  // Only hex colours are lower-cased: "#E03131" is stored as "#e03131", while a named colour such
  // as "blue" is kept exactly as given.
  std::string out(color);
  if (out.starts_with('#')) {
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The `key` argument as a list of ends ("start", "end"); `fallback` when absent.
Result<ArrowEnds> EndsOf(const Json& args, std::string_view key, std::string_view command,
                         ArrowEnds fallback) {
  // A missing or non-array value yields the fallback. moveArrow passes neither end as its
  // fallback; rebindArrow passes a default ArrowEnds.
  if (!args[key].is_array()) return fallback;
  // Starts with neither end set, so only the listed ends are switched on. An empty array gives
  // neither end, and a repeated word such as ["end","end"] just sets the same flag twice.
  ArrowEnds ends{false, false};
  for (const Json& v : args[key].items()) {
    if (v.AsString() == "start") {
      ends.start = true;
    } else if (v.AsString() == "end") {
      ends.end = true;
    } else {
      // Any other word fails the whole command, before EditCanvas is reached.
      return InvalidArgument("Invalid argument `" + std::string(key) + "` of command `" +
                             std::string(command) + "`: expected \"start\" and/or \"end\"");
    }
  }
  return ends;
}

// Builds the {"changed": bool} reply shared by the commands that act on a single arrow or
// connection.
Json Changed(bool changed) { return Json::Object({{"changed", changed}}); }

// The index of the arrow `id` among the canvas's items.
Result<size_t> ArrowPosition(const Json& canvas, std::string_view id) {
  // Scans the items in order and stops at the first item with the id. If that item is not an
  // arrow, the result is an error rather than a skip and the search ends there.
  const Json& items = canvas["items"];
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]["id"].AsString() != id) continue;
    if (!IsArrow(items[i])) return InvalidArgument("That card is not an arrow.");
    return i;
  }
  return Status(ErrorKind::kNotFound, kArrowGone);
}

// Runs `change` on a copy of the item at `index` and writes it back only when it changed, so
// an unchanged item (and its canvas) keeps its node.
template <typename F>
bool ChangeItemAt(Json* canvas, size_t index, F&& change) {
  // The change runs on a copy, so the canvas is only reached through MutableFind when the change
  // reports true. `index` must be within the items array.
  Json item = (*canvas)["items"][index];
  if (!change(&item)) return false;
  canvas->MutableFind("items")->MutableAt(index) = std::move(item);
  return true;
}

}  // namespace

// Registers the commands in a fixed order and returns the first error from Register. Nothing here
// removes the commands already registered before the failure.
Status RegisterArrowCommands(CommandTable* table, SpaceController* space) {
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addArrow",
       "Adds a free arrow from `start` to `end` (a finished drawing) and binds its ends to the "
       "cards under them. The style defaults to #1e1e1e, bold, solid, end; `curved` without "
       "`bend` bends it by a fifth of its length.",
       {kCanvasIdArg, RequiredPointArg("start", "the start {x, y}", "The start"),
        RequiredPointArg("end", "the end {x, y}", "The end"), ColorArg(), StrokeArg(), DashArg(),
        HeadsArg(),
        ArgSpec{"bend", ArgType::kNumber, false, true, "the curve's signed sag (0: straight)"}
            .Range(-kMaxCardDimension, kMaxCardDimension)
            .Label("The bend"),
        CurvedArg("a curved arrow (the remembered style)")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // Both points are required by their specs, so PointOf reads them without checking that
        // they are present.
        const Point start = PointOf(args["start"]);
        const Point end = PointOf(args["end"]);
        // Fields not given keep ArrowStyle's defaults, which the help text lists as #1e1e1e, bold,
        // solid, end.
        ArrowStyle style;
        if (args["color"].is_string()) style.color = StoredColor(args["color"].AsString());
        if (args["stroke"].is_string()) style.stroke = std::string(args["stroke"].AsString());
        if (args["dash"].is_string()) style.dash = std::string(args["dash"].AsString());
        if (args["heads"].is_string()) style.heads = std::string(args["heads"].AsString());
        // An explicit `bend` wins over `curved`. `curved` alone uses CurvedBend, a fifth of the
        // length: from (0,500) to (600,500) the bend is 600 / 5 = 120.
        if (args["bend"].is_number()) {
          style.bend = args["bend"].AsDouble();
        } else if (args["curved"].AsBool()) {
          style.bend = CurvedBend(start, end);
        }
        // The lambda captures locals by reference. This is sound because reply needs EditCanvas's
        // result, so the lambda has run before this handler returns.
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          return AddArrow(canvas, start, end, style, std::nullopt, nullptr);
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.moveArrow",
       "Gives an arrow new end points and bend (a finished drag of one of its handles): "
       "`bend` as given, else the bend of a bend handle dropped at `through` (straight within "
       "6 units of the line), else the current bend. `rebind` lists the ends to re-bind to "
       "the cards under them afterwards (a dragged end). Locked arrows do not move.",
       {kCanvasIdArg, IdArgSpec("id", true, "the arrow's id"),
        RequiredPointArg("start", "the new start {x, y}", "The start"),
        RequiredPointArg("end", "the new end {x, y}", "The end"),
        ArgSpec{"bend", ArgType::kNumber, false, true, "the new bend"}
            .Range(-kMaxCardDimension, kMaxCardDimension)
            .Label("The bend"),
        PointArgSpec("through", "where the bend handle was dropped {x, y}",
                     "The bend handle's point"),
        EndsArg("rebind", "[\"start\"] and/or [\"end\"]: ends to re-bind")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // The end list is parsed before the edit, so a bad word refuses the command with no
        // change. Without `rebind`, no end is re-bound.
        Result<ArrowEnds> rebind =
            EndsOf(args, "rebind", "canvas.moveArrow", ArrowEnds{false, false});
        if (!rebind.ok()) return reply(rebind.status());
        const std::string id(args["id"].AsString());
        const Point start = PointOf(args["start"]);
        const Point end = PointOf(args["end"]);
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // A missing id or an item that is not an arrow fails here, before anything is written.
          ORVANE_ASSIGN_OR_RETURN(const size_t index, ArrowPosition(*canvas, id));
          const Json& arrow = (*canvas)["items"][index];
          // A locked arrow answers changed false and returns before RebindArrow, so its bindings
          // are left alone as well.
          if (IsLocked(arrow)) return Changed(false);
          // The bend is chosen in this order: explicit `bend`, then the point where the handle was
          // dropped, then the current bend. With ends (100,100) and (700,100), a drop at (400,130)
          // gives 30; a drop at (400,94.1), 5.9 off the line, is within 6 units and gives 0.
          double bend = ArrowPointsOf(arrow).bend;
          if (args["bend"].is_number()) {
            bend = args["bend"].AsDouble();
          } else if (std::optional<Point> through = PointArg(args, "through")) {
            bend = HandleBend(start, end, *through);
          }
          // The move is written before rebinding, so RebindArrow sees the new end points.
          // RebindArrow looks the arrow up by id, not by this index.
          bool changed = ChangeItemAt(
              canvas, index, [&](Json* item) { return MoveArrow(item, start, end, bend); });
          // The call comes before `|| changed`, so RebindArrow still runs when the move has
          // already changed something.
          if (rebind->start || rebind->end) changed = RebindArrow(canvas, id, *rebind) || changed;
          return Changed(changed);
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.rebindArrow",
       "Binds the arrow's ends (default both) to the cards under them, or unbinds an end that "
       "lies on no card. Locked arrows are left.",
       {kCanvasIdArg, IdArgSpec("id", true, "the arrow's id"),
        EndsArg("ends", "[\"start\"] and/or [\"end\"] (default both)")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // Parsed before the edit. When `ends` is absent, the default ArrowEnds is used.
        Result<ArrowEnds> ends = EndsOf(args, "ends", "canvas.rebindArrow", ArrowEnds{});
        if (!ends.ok()) return reply(ends.status());
        const std::string id(args["id"].AsString());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Only checks that the id names an arrow, returning its error otherwise. The index is
          // thrown away because RebindArrow finds the arrow by id.
          ORVANE_RETURN_IF_ERROR(ArrowPosition(*canvas, id).status());
          return Changed(RebindArrow(canvas, id, *ends));
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.setArrowStyle",
       "Sets the colour, stroke, stroke style and arrowheads of arrows (locked ones too: "
       "style is not position); `curved` true keeps a bend or bends a straight arrow by a "
       "fifth of its length, false straightens it. Other ids are passed over.",
       {kCanvasIdArg, IdsArgSpec("the arrows' ids"), ColorArg(), StrokeArg(), DashArg(), HeadsArg(),
        CurvedArg("curved or straight")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // Ids are taken as given. Ids that are unknown or that name something other than an arrow
        // are dropped below without an error.
        const std::vector<std::string> ids = StringsOf(args["ids"]);
        // Only the style keys actually given go into `fields`, so a key left out keeps that style
        // unchanged on every arrow.
        Json fields = Json::Object();
        if (args["color"].is_string()) fields.Set("color", StoredColor(args["color"].AsString()));
        for (std::string_view key : {"stroke", "dash", "heads"}) {
          if (args[key].is_string()) fields.Set(key, args[key]);
        }
        // The same gate as the card's own update: the style fields in their stored form.
        Result<Json> checked = NormalizeCardFields(kTypeArrow, fields, FieldWrite::kUpdate);
        // A refused value, such as "#12345", ends the command before the canvas is touched.
        if (!checked.ok()) return reply(checked.status());
        fields = std::move(*checked);
        // Three states: absent leaves every bend as it is, true keeps a bend or adds one, and
        // false straightens.
        const std::optional<bool> curved =
            args["curved"].is_bool() ? std::optional<bool>(args["curved"].AsBool()) : std::nullopt;
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // The set holds views of the strings in `ids`, which outlive this lambda.
          const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
          // Indices are collected first and the arrows changed afterwards. ChangeItemAt writes
          // each item back at its own position, so the collected indices stay valid.
          std::vector<size_t> arrows;
          const Json& items = (*canvas)["items"];
          for (size_t i = 0; i < items.size(); ++i) {
            if (IsArrow(items[i]) && wanted.count(items[i]["id"].AsString()) > 0) {
              arrows.push_back(i);
            }
          }
          // Counts arrows that changed, not ids. A repeated id collapses in the set, and a
          // non-arrow id adds nothing.
          int64_t changed = 0;
          for (size_t i : arrows) {
            const bool done = ChangeItemAt(canvas, i, [&](Json* item) {
              bool any = UpdateCardData(item, kTypeArrow, fields);
              if (curved) {
                const ArrowPoints p = ArrowPointsOf(*item);
                // For example, a straight arrow from (1000,0) to (1500,0) with curved true gets
                // 500 / 5 = 100. An arrow whose bend is -7 keeps -7, and curved false sets 0 on
                // both.
                const double bend = !*curved      ? 0
                                    : p.bend != 0 ? p.bend
                                                  : CurvedBend(p.start, p.end);
                // MoveArrow gets the arrow's own ends, so only the bend can change. Its result is
                // ORed with the style result, so either kind of change counts the arrow.
                any = MoveArrow(item, p.start, p.end, bend) || any;
              }
              return any;
            });
            if (done) ++changed;
          }
          return Json::Object({{"changed", changed}});
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.connect",
       "Connects two cards of the canvas (a drop on a side dot). Answers the new connection, "
       "or null when it is refused: a card to itself, a card not on the canvas, or two cards "
       "already connected either way.",
       {kCanvasIdArg, IdArgSpec("source", true, "the card dragged from"),
        IdArgSpec("target", true, "the card dropped on"),
        ArgSpec{"sourceHandle", ArgType::kString, false, true, "top, right, bottom or left"}
            .OneOf(Words(kConnectionHandles))
            .Label("The source's side"),
        ArgSpec{"targetHandle", ArgType::kString, false, true, "top, right, bottom or left"}
            .OneOf(Words(kConnectionHandles))
            .Label("The target's side")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // Both handles are optional; a handle not given stays nullopt.
        ConnectRequest request{std::string(args["source"].AsString()),
                               std::string(args["target"].AsString()), std::nullopt, std::nullopt};
        if (args["sourceHandle"].is_string()) {
          request.source_handle = std::string(args["sourceHandle"].AsString());
        }
        if (args["targetHandle"].is_string()) {
          request.target_handle = std::string(args["targetHandle"].AsString());
        }
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Connect returns nullopt for a refused pair: a card to itself, a card not on the
          // canvas, or a pair already connected either way. The reply is then JSON null.
          std::optional<Json> edge = Connect(canvas, request, nullptr);
          return edge ? *edge : Json();
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.updateConnection",
       "Changes a connection's label (trimmed; empty removes it) and arrowheads.",
       {kCanvasIdArg, IdArgSpec("id", true, "the connection's id"),
        ArgSpec{"label", ArgType::kString, false, true, "the label"}
            .MaxLength(kMaxNameLength)
            .Label("The label"),
        ArgSpec{"arrow", ArgType::kString, false, true, "end, both or none"}
            .OneOf(Words(kConnectionArrows))
            .Label("The arrowheads")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string id(args["id"].AsString());
        // An unset field leaves that part of the connection unchanged. Trimming the label, and
        // removing it when empty, are done by UpdateConnection.
        ConnectionUpdate update;
        if (args["label"].is_string()) update.label = std::string(args["label"].AsString());
        if (args["arrow"].is_string()) update.arrow = std::string(args["arrow"].AsString());
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // An unknown connection id fails here with UpdateConnection's own error.
          ORVANE_ASSIGN_OR_RETURN(const bool changed, UpdateConnection(canvas, id, update));
          return Changed(changed);
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.removeConnections",
       "Removes connections.",
       {kCanvasIdArg, IdsArgSpec("the connections' ids")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // Unknown ids are not refused here. The reply reports whatever RemoveConnections returns.
        const std::vector<std::string> ids = StringsOf(args["ids"]);
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          return Changed(RemoveConnections(canvas, ids));
        }));
      })));

  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.hangCards",
       "Hangs dragged excerpts, stickies and file cards off an excerpt or sticky (a drop on "
       "it): each is connected from it and stacked to its right; cards that would make a "
       "cycle, and locked cards, are passed over. Answers the ids attached.",
       {kCanvasIdArg, IdArgSpec("target", true, "the excerpt or sticky dropped on"),
        IdsArgSpec("the dragged cards' ids")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string target(args["target"].AsString());
        const std::vector<std::string> ids = StringsOf(args["ids"]);
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Cards that are passed over (locked ones, or ones that would make a cycle) are not in
          // `attached`. Only the cards that were moved have their bound arrows re-routed, and this
          // happens in the same edit.
          const std::vector<std::string> attached = HangCards(canvas, target, ids, nullptr);
          RerouteArrows(canvas, attached);
          return Json::Object({{"attached", IdList(attached)}});
        }));
      })));

  return table->Register(
      {"canvas.toggleDependencies",
       "Folds or unfolds the cards hanging off an excerpt; an excerpt without any makes its "
       "first dependency, a text card `text` (default \"Dependency\") to its right. Answers "
       "the fold and the new card's id (null when none was made).",
       {kCanvasIdArg, IdArgSpec("id", true, "the excerpt's id"),
        ArgSpec{"text", ArgType::kString, false, true,
                "the interface's word for a new dependency card"}
            .MaxLength(kMaxCardTextLength)
            .Label("The text")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        const std::string id(args["id"].AsString());
        std::string text(JsTrim(args["text"].AsString()));
        if (text.empty()) text = kDefaultDependencyText;
        reply(EditCanvas<Json>(space, CanvasIdOf(args), [&](Json* canvas) -> Result<Json> {
          // Errors, such as an id that is not an excerpt, come from ToggleDependencies.
          ORVANE_ASSIGN_OR_RETURN(DependencyToggle done,
                                  ToggleDependencies(canvas, id, text, nullptr));
          // `created` is JSON null when the toggle made no card, as when it folds or unfolds
          // existing dependencies.
          return Json::Object({{"collapsed", done.collapsed},
                               {"created", done.created ? Json(*done.created) : Json()}});
        }));
      }));
}

}  // namespace orvane
