#include "engine/canvas/card_fields.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/canvas/card_limits.h"
#include "engine/canvas/card_style.h"
#include "engine/canvas/card_text.h"
#include "engine/core/bounds.h"
#include "engine/storage/asset_store.h"
#include "engine/storage/document.h"
#include "engine/storage/note_text.h"

namespace orvane {
namespace {

// A MIME type: 127 characters of type and of subtype, and the slash.
constexpr size_t kMaxMimeTypeLength = 255;
// The tags of one excerpt, and the length of one tag once normalised.
constexpr size_t kMaxTags = 1000;
constexpr size_t kMaxTagLength = 200;
// The highlights of one document and the formatting runs of one excerpt.
constexpr size_t kMaxListEntries = 100000;
// Times in ms and byte counts: what a JavaScript number holds exactly.
constexpr double kMaxWholeNumber = 9007199254740991.0;
// A picture's pixel size and a media file's length in seconds.
constexpr double kMaxPixels = 1e9;
constexpr double kMaxSeconds = 1e9;
// A value shown in a sentence is cut after this many characters.
constexpr size_t kShownLength = 40;

// The value as a sentence names it: text in quotes (cut when long), numbers as JavaScript
// writes them, and the kind of anything else.
std::string Shown(const Json& v) {
  if (v.is_string()) {
    const std::string_view s = v.AsString();
    size_t chars = 0, end = 0;
    while (end < s.size() && chars < kShownLength) {
      ++end;
      while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
      ++chars;
    }
    return "\"" + std::string(s.substr(0, end)) + (end < s.size() ? "\u2026\"" : "\"");
  }
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return v.Dump();
}

Status Wrong(std::string_view subject, std::string_view expected, const Json& v) {
  return InvalidArgument(std::string(subject) + " must be " + std::string(expected) + ", not " +
                         Shown(v) + ".");
}

// "a, b or c".
std::string ListOf(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

// Checks a value given for a field (never null) and answers its stored form; null when the
// stored form is "absent".
using Normalize = std::function<Result<Json>(const Json& value)>;

// Whether the card's own controls change a field, or only the card's maker writes it (and
// the engine's own upkeep: a link's preview, a file's thumbnail, an arrow's geometry).
enum class Owner { kControls, kMaker };

struct Field {
  std::string_view key;
  Owner owner;
  Normalize normalize;
  bool always = false;         // every card of the kind carries it: never removed
  bool null_is_value = false;  // null is stored as given
};

struct Kind {
  std::string_view noun;  // "a sticky card"
  std::vector<Field> fields;
};

Normalize Text(std::string_view subject, size_t max_units) {
  return [subject = std::string(subject), max_units](const Json& v) -> Result<Json> {
    if (!v.is_string()) return Wrong(subject, "text", v);
    if (Utf16Units(v.AsString()) > max_units) return TooLongError(subject, max_units);
    return v;
  };
}

// Text trimmed, and absent when that leaves nothing.
Normalize TrimmedText(std::string_view subject, size_t max_units) {
  const Normalize text = Text(subject, max_units);
  return [text](const Json& v) -> Result<Json> {
    ORVANE_RETURN_IF_ERROR(text(v).status());
    const std::string_view trimmed = JsTrim(v.AsString());
    return trimmed.empty() ? Json() : Json(trimmed);
  };
}

// One of `words`; `absent` (when given) is the default, stored as absent.
Normalize Word(std::string_view subject, std::vector<std::string> words,
               std::string_view absent = {}) {
  return [subject = std::string(subject), words = std::move(words),
          absent = std::string(absent)](const Json& v) -> Result<Json> {
    if (v.is_string() && std::find(words.begin(), words.end(), v.AsString()) != words.end()) {
      return !absent.empty() && v.AsString() == absent ? Json() : v;
    }
    return Wrong(subject, "one of " + ListOf(words), v);
  };
}

// A flag: true, stored; false, stored as absent.
Normalize Flag(std::string_view subject) {
  return [subject = std::string(subject)](const Json& v) -> Result<Json> {
    if (!v.is_bool()) return Wrong(subject, "true or false", v);
    return v.AsBool() ? Json(true) : Json();
  };
}

// A sticky's bold: absent means bold, so only false is stored.
Result<Json> Bold(const Json& v) {
  if (!v.is_bool()) return Wrong("Bold", "true or false", v);
  return v.AsBool() ? Json() : Json(false);
}

constexpr std::string_view kHexRule = "a hex colour such as #f7c948";

// "#rgb" or "#rrggbb" in any case, stored as the colour picker writes it: "#rrggbb" in lower
// case. With `names`, also one of those colour names, stored as it is.
Normalize Color(std::string_view subject, std::span<const NamedColor> names = {}) {
  return [subject = std::string(subject), names](const Json& v) -> Result<Json> {
    if (v.is_string()) {
      for (const NamedColor& c : names) {
        if (c.name == v.AsString()) return v;
      }
      if (std::optional<Rgb> rgb = ParseHexColor(v.AsString())) return Json(HexOf(*rgb));
    }
    if (names.empty()) return Wrong(subject, kHexRule, v);
    std::vector<std::string> words;
    for (const NamedColor& c : names) words.emplace_back(c.name);
    return Wrong(subject, "one of " + ListOf(words) + ", or " + std::string(kHexRule), v);
  };
}

Normalize Number(std::string_view subject, double min, double max, bool whole = false) {
  return [subject = std::string(subject), min, max, whole](const Json& v) -> Result<Json> {
    if (!v.is_finite_number()) return Wrong(subject, "a number", v);
    if (whole && !v.is_integral()) return Wrong(subject, "a whole number", v);
    ORVANE_RETURN_IF_ERROR(CheckRange(subject, v.AsDouble(), min, max));
    return v;
  };
}

// A number where 0 means "not known": stored as absent.
Normalize PositiveOrAbsent(std::string_view subject, double max) {
  const Normalize number = Number(subject, 0, max);
  return [number](const Json& v) -> Result<Json> {
    ORVANE_ASSIGN_OR_RETURN(Json n, number(v));
    return n.AsDouble() > 0 ? n : Json();
  };
}

// A sticky's font size: one of the offered sizes; the default is stored as absent.
Result<Json> FontSize(const Json& v) {
  if (v.is_number() && std::find(kStickyFontSizes.begin(), kStickyFontSizes.end(), v.AsDouble()) !=
                           kStickyFontSizes.end()) {
    return v.AsDouble() == kDefaultStickyFontSize ? Json() : Json(static_cast<int>(v.AsDouble()));
  }
  std::vector<std::string> sizes;
  for (int s : kStickyFontSizes) sizes.push_back(std::to_string(s));
  return Wrong("The font size", "one of " + ListOf(sizes), v);
}

Result<Json> LinkAddress(const Json& v) {
  if (!v.is_string()) return Wrong("The address", "text", v);
  if (Utf16Units(v.AsString()) > kMaxUrlLength) return TooLongError("The address", kMaxUrlLength);
  if (!IsWebAddress(v.AsString())) {
    return InvalidArgument("A link card needs an http or https address, not " + Shown(v) + ".");
  }
  return v;
}

Normalize Asset(std::string_view subject) {
  return [subject = std::string(subject)](const Json& v) -> Result<Json> {
    if (!v.is_string() || !IsAssetId(v.AsString())) return Wrong(subject, "an asset id", v);
    return v;
  };
}

// The id of a card or record.
Normalize Id(std::string_view subject) {
  return [subject = std::string(subject)](const Json& v) -> Result<Json> {
    if (!v.is_string()) return Wrong(subject, "an id", v);
    if (Utf16Units(v.AsString()) > kMaxIdLength) return TooLongError(subject, kMaxIdLength);
    return v;
  };
}

// An object whose members follow `fields` (each optional); a member it does not list is
// refused, null members are left out.
Normalize ObjectOf(std::string_view subject,
                   std::vector<std::pair<std::string_view, Normalize>> fields) {
  return [subject = std::string(subject),
          fields = std::move(fields)](const Json& v) -> Result<Json> {
    if (!v.is_object()) return Wrong(subject, "an object", v);
    Json out = Json::Object();
    for (const auto& [key, value] : v.members()) {
      auto it =
          std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
      if (it == fields.end()) {
        return InvalidArgument(subject + " has no field `" + std::string(key) + "`.");
      }
      if (value.is_null()) continue;
      ORVANE_ASSIGN_OR_RETURN(Json stored, it->second(value));
      if (!stored.is_null()) out.Set(key, std::move(stored));
    }
    return out;
  };
}

// Any object: records another part of the program owns (an excerpt's review state).
Normalize AnyObject(std::string_view subject) {
  return [subject = std::string(subject)](const Json& v) -> Result<Json> {
    if (!v.is_object()) return Wrong(subject, "an object", v);
    return v;
  };
}

// A list of objects (a document's highlights), as they are.
Normalize ObjectList(std::string_view subject) {
  return [subject = std::string(subject)](const Json& v) -> Result<Json> {
    if (!v.is_array()) return Wrong(subject, "a list", v);
    if (v.size() > kMaxListEntries) return TooManyError(subject, kMaxListEntries);
    for (const Json& entry : v.items()) {
      if (!entry.is_object()) return Wrong(subject + "' entries", "objects", entry);
    }
    return v;
  };
}

// An excerpt's tags: each normalised as the tag picker does, those left empty dropped, each
// once; absent when none is left.
Result<Json> Tags(const Json& v) {
  if (!v.is_array()) return Wrong("The tags", "a list of text", v);
  if (v.size() > kMaxTags) return TooManyError("The tags", kMaxTags);
  Json out = Json::Array();
  std::set<std::string> seen;
  for (const Json& tag : v.items()) {
    if (!tag.is_string()) return Wrong("A tag", "text", tag);
    std::string normal = NormalizeTag(tag.AsString());
    if (normal.empty() || !seen.insert(normal).second) continue;
    if (Utf16Units(normal) > kMaxTagLength) return TooLongError("A tag", kMaxTagLength);
    out.PushBack(std::move(normal));
  }
  return out.empty() ? Json() : out;
}

// An excerpt's formatting runs: {start, end, bold?, underline?} over character offsets of its
// text, each non-empty, in order and not overlapping.
Result<Json> Marks(const Json& v) {
  if (!v.is_array()) return Wrong("The marks", "a list", v);
  if (v.size() > kMaxListEntries) return TooManyError("The marks", kMaxListEntries);
  static const Normalize mark =
      ObjectOf("A mark", {{"start", Number("A mark's start", 0, kMaxCardTextLength, true)},
                          {"end", Number("A mark's end", 0, kMaxCardTextLength, true)},
                          {"bold", Flag("A mark's bold")},
                          {"underline", Flag("A mark's underline")}});
  Json out = Json::Array();
  double last_end = 0;
  for (const Json& entry : v.items()) {
    ORVANE_ASSIGN_OR_RETURN(Json m, mark(entry));
    if (!m["start"].is_number() || !m["end"].is_number() ||
        m["start"].AsDouble() >= m["end"].AsDouble()) {
      return InvalidArgument("A mark must have a start before its end.");
    }
    if (m["start"].AsDouble() < last_end) {
      return InvalidArgument("The marks must be in order and must not overlap.");
    }
    last_end = m["end"].AsDouble();
    out.PushBack(std::move(m));
  }
  return out;
}

Normalize PointWithin(std::string_view subject, double bound) {
  const std::string s(subject);
  return ObjectOf(subject, {{"x", Number(s + "'s x", -bound, bound)},
                            {"y", Number(s + "'s y", -bound, bound)}});
}

// An arrow end's binding {id, x, y}: a card and the fractions of its box (a little outside
// 0..1 within the margin around the card, more for a tiny card).
Normalize Binding(std::string_view subject) {
  const std::string s(subject);
  const Normalize fields =
      ObjectOf(subject, {{"id", Id(s + "'s card")},
                         {"x", Number(s + "'s x", -kMaxCardDimension, kMaxCardDimension)},
                         {"y", Number(s + "'s y", -kMaxCardDimension, kMaxCardDimension)}});
  return [fields, s](const Json& v) -> Result<Json> {
    ORVANE_ASSIGN_OR_RETURN(Json b, fields(v));
    if (!b["id"].is_string()) return InvalidArgument(s + " must name a card.");
    return b;
  };
}

template <typename Table, typename Name>
std::vector<std::string> NamesOf(const Table& table, Name name) {
  std::vector<std::string> out;
  for (const auto& entry : table) out.emplace_back(name(entry));
  return out;
}

const std::unordered_map<std::string_view, Kind>& Kinds() {
  static const auto* kinds = [] {
    auto* k = new std::unordered_map<std::string_view, Kind>();
    const Normalize card_text = Text("The text", kMaxCardTextLength);
    const Normalize hex = Color("The colour");
    auto short_text = [](std::string_view subject) { return Text(subject, kMaxNameLength); };
    auto url_text = [](std::string_view subject) { return Text(subject, kMaxUrlLength); };
    const Normalize mime = Text("The MIME type", kMaxMimeTypeLength);
    const Normalize picture =
        ObjectOf("The picture", {{"assetId", Asset("The picture's asset")},
                                 {"width", Number("The picture's width", 0, kMaxPixels)},
                                 {"height", Number("The picture's height", 0, kMaxPixels)}});

    (*k)[kTypeBlockNote] = {"a note card", {{"color", Owner::kControls, hex}}};
    (*k)[kTypeSticky] = {
        "a sticky card",
        {{"text", Owner::kControls, card_text, true},
         {"color", Owner::kControls,
          Word("The sticky colour", NamesOf(kStickyColors, [](auto& c) { return c.name; })), true},
         {"tint", Owner::kControls, Color("The tint")},
         {"style", Owner::kControls,
          Word("The sticky style", NamesOf(kStickyStyles, [](auto& s) { return s.style; }))},
         {"createdAt", Owner::kMaker,
          Number("The creation time", -kMaxWholeNumber, kMaxWholeNumber, true)},
         {"bold", Owner::kControls, Bold},
         {"align", Owner::kControls, Word("The alignment", {"left", "center", "right"}, "left")},
         // Bullet mode also rewrites the text: canvas.setStickyList owns it.
         {"list", Owner::kMaker, Flag("The list mode")},
         {"fontSize", Owner::kControls, FontSize}}};
    (*k)[kTypeText] = {
        "a text card",
        {{"text", Owner::kControls, card_text, true},
         {"size", Owner::kControls,
          Word("The text size", NamesOf(kTextSizes, [](auto& t) { return t.size; }))},
         {"color", Owner::kControls, hex},
         {"surface", Owner::kMaker, Word("The surface", {"card"})}}};
    (*k)[kTypeLink] = {
        "a link card",
        {{"url", Owner::kControls, LinkAddress, true},
         {"status", Owner::kMaker, Word("The preview status", {"loading", "loaded", "error"})},
         {"title", Owner::kMaker, short_text("The title")},
         {"description", Owner::kMaker, Text("The description", kMaxCardTextLength)},
         {"image", Owner::kMaker, url_text("The preview picture")},
         {"favicon", Owner::kMaker, url_text("The site icon")},
         {"siteName", Owner::kMaker, short_text("The site name")},
         {"refused", Owner::kMaker, Flag("Refused")}}};
    (*k)[kTypeImage] = {
        "an image card",
        {{"assetId", Owner::kMaker, Asset("The picture")},
         {"mimeType", Owner::kMaker, mime},
         {"naturalWidth", Owner::kMaker, Number("The picture's width", 0, kMaxPixels)},
         {"naturalHeight", Owner::kMaker, Number("The picture's height", 0, kMaxPixels)},
         {"alt", Owner::kMaker, short_text("The picture's description")},
         {"fileName", Owner::kMaker, short_text("The file name")},
         {"thumbnailId", Owner::kMaker, Asset("The thumbnail"), false, true}}};
    (*k)[kTypeFile] = {
        "a file card",
        {{"assetId", Owner::kMaker, Asset("The file")},
         {"mimeType", Owner::kMaker, mime},
         {"fileName", Owner::kMaker, short_text("The file name")},
         {"size", Owner::kMaker, Number("The file size", 0, kMaxWholeNumber, true)},
         {"thumbnailId", Owner::kMaker, Asset("The thumbnail"), false, true},
         {"pageCount", Owner::kMaker, Number("The page count", 0, kMaxWholeNumber, true)},
         {"duration", Owner::kMaker, PositiveOrAbsent("The duration", kMaxSeconds)},
         {"textId", Owner::kMaker, Asset("The document text")},
         {"ocrId", Owner::kMaker, Asset("The recognised text")},
         {"article", Owner::kMaker,
          ObjectOf("The article", {{"url", LinkAddress},
                                   {"siteName", short_text("The site name")},
                                   {"byline", short_text("The byline")},
                                   {"description", Text("The description", kMaxCardTextLength)},
                                   {"image", url_text("The article's picture")},
                                   {"favicon", url_text("The site icon")}})},
         {"highlights", Owner::kMaker, ObjectList("The highlights")}}};
    (*k)[kTypeExcerpt] = {
        "an excerpt card",
        {{"text", Owner::kControls, card_text, true},
         {"color", Owner::kControls, Color("The colour", kCardColors)},
         {"source", Owner::kMaker,
          ObjectOf("The source", {{"fileId", Id("The source file")},
                                  {"highlightId", Id("The source highlight")},
                                  {"page", Number("The page", 0, kMaxWholeNumber)},
                                  {"unit", Word("The unit", {"section", "time"})}})},
         {"image", Owner::kMaker, picture},
         {"picture", Owner::kMaker, picture},
         {"recognized", Owner::kMaker, Flag("Recognized")},
         {"math", Owner::kMaker, Flag("Math")},
         {"marks", Owner::kMaker, Marks},
         {"note", Owner::kControls, TrimmedText("The note", kMaxCardTextLength)},
         {"tags", Owner::kControls, Tags},
         {"review", Owner::kMaker, AnyObject("The review state")},
         {"dependenciesCollapsed", Owner::kMaker, Flag("Folded")}}};
    (*k)[kTypeSection] = {
        "a section card",
        {{"color", Owner::kControls, hex}, {"fit", Owner::kControls, Flag("Fit")}}};
    (*k)[kTypeArrow] = {
        "an arrow card",
        {{"color", Owner::kControls, Color("The arrow colour", kArrowColors)},
         {"stroke", Owner::kControls,
          Word("The stroke", NamesOf(kArrowStrokes, [](auto& s) { return s.name; }))},
         {"dash", Owner::kControls,
          Word("The stroke style", NamesOf(kArrowDashes, [](auto& d) { return d; }))},
         {"heads", Owner::kControls,
          Word("The arrowheads", NamesOf(kArrowHeads, [](auto& h) { return h; }))},
         {"start", Owner::kMaker, PointWithin("The arrow's start", kMaxCardDimension)},
         {"end", Owner::kMaker, PointWithin("The arrow's end", kMaxCardDimension)},
         {"bend", Owner::kMaker, Number("The bend", -kMaxCardDimension, kMaxCardDimension)},
         {"startBinding", Owner::kMaker, Binding("The start's binding")},
         {"endBinding", Owner::kMaker, Binding("The end's binding")}}};
    return k;
  }();
  return *kinds;
}

// "A sticky card", from "a sticky card".
std::string Capitalized(std::string_view noun) {
  std::string out(noun);
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

}  // namespace

Result<Json> NormalizeCardFields(std::string_view type, const Json& fields, FieldWrite write) {
  auto kind = Kinds().find(type);
  if (kind == Kinds().end()) {
    return InvalidArgument("Unknown card kind \"" + std::string(type) + "\".");
  }
  if (!fields.is_object()) return Wrong("The card's fields", "an object", fields);
  Json out = Json::Object();
  for (const auto& [key, value] : fields.members()) {
    const std::vector<Field>& known = kind->second.fields;
    auto field =
        std::find_if(known.begin(), known.end(), [&](const Field& f) { return f.key == key; });
    if (field == known.end()) {
      return InvalidArgument(Capitalized(kind->second.noun) + " has no field `" + std::string(key) +
                             "`.");
    }
    if (write == FieldWrite::kUpdate && field->owner == Owner::kMaker) {
      return InvalidArgument("The field `" + std::string(key) + "` of " +
                             std::string(kind->second.noun) + " cannot be changed.");
    }
    if (value.is_null()) {
      if (write == FieldWrite::kUpdate && field->always) {
        return InvalidArgument("The field `" + std::string(key) + "` of " +
                               std::string(kind->second.noun) + " cannot be removed.");
      }
      out.Set(key, Json());
      continue;
    }
    ORVANE_ASSIGN_OR_RETURN(Json stored, field->normalize(value));
    out.Set(key, std::move(stored));
  }
  return out;
}

Result<Json> NewCardData(std::string_view type, const Json& data) {
  ORVANE_ASSIGN_OR_RETURN(Json fields, NormalizeCardFields(type, data, FieldWrite::kCreate));
  const std::vector<Field>& known = Kinds().at(type).fields;
  Json out = Json::Object();
  for (const auto& [key, value] : fields.members()) {
    if (value.is_null()) {
      auto field =
          std::find_if(known.begin(), known.end(), [&](const Field& f) { return f.key == key; });
      // A member the caller gave as null: kept where null is a value of its own.
      if (!field->null_is_value || !data[key].is_null()) continue;
    }
    out.Set(key, value);
  }
  return out;
}

Json StickyStyleFields(const Json& data, std::string_view style, int64_t now_ms) {
  Json fields = Json::Object({{"style", style}});
  if (style == "dated" && !data["createdAt"].is_number()) fields.Set("createdAt", now_ms);
  return fields;
}

std::optional<std::string_view> NextStickyAlign(const Json& data) {
  const Json& align = data["align"];
  const std::string_view now = align.is_string() ? align.AsString() : "";
  if (now == "center") return "right";
  if (now == "right") return std::nullopt;
  return "center";
}

}  // namespace orvane
