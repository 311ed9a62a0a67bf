/*
 * Turns importer replies (JSON objects describing imported files) into card descriptions and adds
 * those cards to a canvas. FileCardFor checks every field of a reply before using any of them,
 * then picks the image or file card type, works out the card size from the kind and the picture or
 * preview dimensions, and builds the card's data object. AddFileCards runs FileCardFor and
 * NewCardData over the whole array before it calls AddCard for any card, so one bad reply returns
 * an error with the canvas unchanged. It then places the image cards first and the other cards
 * below them.
 */
#include "engine/canvas/file_cards.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/canvas/card_fields.h"
#include "engine/canvas/items.h"
#include "engine/storage/asset_store.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

// Only these kinds are accepted; the check at the kind test is a plain membership search, so the
// order here does not matter.
constexpr std::string_view kKinds[] = {"image", "pdf", "epub", "video", "audio", "file"};

double JsRound(double v) { return std::floor(v + 0.5); }

// For example, Bad("size", "a number of at least 0") gives "Invalid file `size`: expected a number
// of at least 0".
Status Bad(std::string_view field, std::string_view expected) {
  return InvalidArgument("Invalid file `" + std::string(field) + "`: expected " +
                         std::string(expected));
}

// A number field that must be finite and not negative when present; `fallback` when absent.
Result<double> NonNegative(const Json& file, std::string_view key, double fallback = 0) {
  const Json* v = file.Find(key);
  if (v == nullptr) return fallback;
  // NaN and infinities fail here along with negative values, so the size functions below only ever
  // receive finite numbers of at least 0.
  if (!v->is_finite_number() || v->AsDouble() < 0) return Bad(key, "a number of at least 0");
  return v->AsDouble();
}

std::string WithoutExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  // Splits at the last dot, so "scan.v2.webp" gives "scan.v2". A dot at position 0 keeps the whole
  // name, so ".png" stays ".png" and never becomes empty.
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

// Fitted within 480 x 480 but never enlarged past the picture's own size, except up to the
// image card's minimum of 80 x 60: the scale grows until both sides reach it when the box
// allows, and each side is then held within [minimum, 480] (so a long strip keeps the minimum
// height and a cropped middle rather than growing past the box).
Size ImageCardSize(double width, double height) {
  // A zero on either side means the picture's size is unknown, and the card falls back to 480 ×
  // 360.
  if (!(width > 0 && height > 0)) return Size{480, 360};
  constexpr double kBox = 480, kMinWidth = 80, kMinHeight = 60;
  // The first step shrinks the picture to fit the box and never enlarges it. The second step grows
  // it just enough to reach the minimum. For 64 × 48: min(1, 7.5, 10) = 1, then max(1, 1.25, 1.25)
  // = 1.25, giving 80 × 60. For 100 × 10 the scale becomes 6, giving 600 × 60, and the clamp below
  // cuts the width to 480.
  double scale = std::min({1.0, kBox / width, kBox / height});
  scale = std::max({scale, kMinWidth / width, kMinHeight / height});
  return Size{std::clamp(JsRound(width * scale), kMinWidth, kBox),
              std::clamp(JsRound(height * scale), kMinHeight, kBox)};
}

// `width` wide and round(clamp(width · h/w, low, high)) + 52 high; nullopt without a size.
std::optional<Size> PreviewCardSize(double width, double low, double high, double pw, double ph) {
  // A zero preview side gives nullopt, so the caller can choose its own fallback. Example: a 612 ×
  // 792 PDF preview at width 200 gives 200·792/612 ≈ 258.8, which rounds to 259, plus 52 is 311.
  if (!(pw > 0 && ph > 0)) return std::nullopt;
  return Size{width, JsRound(std::clamp(width * ph / pw, low, high)) + 52};
}

}  // namespace

// Every check comes before any output is built, so a reply that fails returns only the error and
// never a partly filled card.
Result<FileCard> FileCardFor(const Json& file) {
  if (!file.is_object()) return InvalidArgument("Invalid file: expected an object");
  const Json& asset_id = file["assetId"];
  if (!IsAssetId(asset_id.AsString())) return Bad("assetId", "an asset id");
  const std::string_view kind = file["kind"].AsString();
  if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) {
    return Bad("kind", "image, pdf, epub, video, audio or file");
  }
  // Both fields may be absent. When present, each must be a string.
  for (std::string_view key : {"mimeType", "fileName"}) {
    const Json* v = file.Find(key);
    if (v != nullptr && !v->is_string()) return Bad(key, "a string");
  }
  const Json* thumb = file.Find("thumbnailId");
  // An absent or null thumbnailId is accepted. Any other value must pass IsAssetId.
  if (thumb != nullptr && !thumb->is_null() && !IsAssetId(thumb->AsString())) {
    return Bad("thumbnailId", "an asset id or null");
  }
  // When the key is absent, the data gets a default-constructed Json in its place.
  const Json thumbnail_id = thumb != nullptr ? *thumb : Json();
  // All six numbers are checked for every kind, even the ones a kind never uses, so a negative
  // naturalWidth on a PDF still fails.
  ORVANE_ASSIGN_OR_RETURN(const double natural_w, NonNegative(file, "naturalWidth"));
  ORVANE_ASSIGN_OR_RETURN(const double natural_h, NonNegative(file, "naturalHeight"));
  ORVANE_ASSIGN_OR_RETURN(const double size, NonNegative(file, "size"));
  ORVANE_ASSIGN_OR_RETURN(const double duration, NonNegative(file, "duration"));
  ORVANE_ASSIGN_OR_RETURN(const double preview_w, NonNegative(file, "previewWidth"));
  ORVANE_ASSIGN_OR_RETURN(const double preview_h, NonNegative(file, "previewHeight"));
  const Json* pages = file.Find("pageCount");
  // A fraction such as 1.5 or a negative count is refused.
  if (pages != nullptr && (!pages->is_integral() || pages->AsInt() < 0)) {
    return Bad("pageCount", "a whole number");
  }
  const std::string_view file_name = file["fileName"].AsString();

  FileCard card;
  if (kind == "image") {
    card.type = std::string(kTypeImage);
    card.size = ImageCardSize(natural_w, natural_h);
    // The natural sizes are copied as the reply gave them (0 when absent), not the rounded card
    // size.
    card.data = Json::Object(
        {{"assetId", asset_id},
         {"mimeType", file["mimeType"].AsString()},
         {"naturalWidth", file["naturalWidth"].is_number() ? file["naturalWidth"] : Json(0)},
         {"naturalHeight", file["naturalHeight"].is_number() ? file["naturalHeight"] : Json(0)},
         {"alt", WithoutExtension(file_name)},
         {"fileName", file_name},
         {"thumbnailId", thumbnail_id}});
    return card;
  }
  card.type = std::string(kTypeFile);
  std::optional<Size> sized;
  // A video always gets a preview-based size, or 320 × 232 without one. For 1920 × 1080:
  // 320·1080/1920 = 180, plus 52 is 232.
  if (kind == "video") {
    sized = PreviewCardSize(320, 120, 420, preview_w, preview_h).value_or(Size{320, 232});
  } else if (kind == "audio") {
    sized = Size{300, 96};
  } else if (thumbnail_id.is_string()) {
    sized = PreviewCardSize(200, 120, 320, preview_w, preview_h);
  }
  card.size = sized.value_or(Size{240, 88});
  card.data = Json::Object({{"assetId", asset_id},
                            {"mimeType", file["mimeType"].AsString()},
                            {"fileName", file_name},
                            {"size", static_cast<int64_t>(size)},
                            {"thumbnailId", thumbnail_id}});
  if (kind == "pdf" && pages != nullptr) card.data.Set("pageCount", pages->AsInt());
  // duration > 0 only happens when the key was present, because NonNegative returns the fallback 0
  // when it is absent. So Find is non-null here, and the value is copied unchanged (12.5 stays
  // 12.5).
  if (duration > 0) card.data.Set("duration", *file.Find("duration"));
  return card;
}

// Returns the ids of the new cards with all images first and the other cards after, each group in
// input order. This is not the order of `files`.
Result<std::vector<std::string>> AddFileCards(Json* canvas, const Json& files,
                                              std::optional<Point> at, std::optional<Point> center,
                                              Random* random) {
  if (!files.is_array()) return InvalidArgument("Invalid files: expected an array");
  std::vector<FileCard> images, others;
  for (const Json& file : files.items()) {
    // Both checks run on every reply before anything is added, which makes the function
    // all-or-nothing.
    ORVANE_ASSIGN_OR_RETURN(FileCard card, FileCardFor(file));
    // The importer's facts become a card's fields like any other payload from outside.
    ORVANE_ASSIGN_OR_RETURN(card.data, NewCardData(card.type, card.data));
    (card.type == kTypeImage ? images : others).push_back(std::move(card));
  }
  std::vector<std::string> ids;
  // The other cards start this far below the images: 64 per image, so two images give 128.
  const double lower = 64.0 * static_cast<double>(images.size());
  for (int group = 0; group < 2; ++group) {
    std::vector<FileCard>& cards = group == 0 ? images : others;
    const double extra = group == 0 ? 0 : lower;
    // `i` starts again at 0 for each group, so the first non-image card sits on the drop point
    // again, only shifted down by `lower`.
    for (size_t i = 0; i < cards.size(); ++i) {
      FileCard& card = cards[i];
      AddOptions options;
      options.width = card.size.width;
      options.height = card.size.height;
      if (at.has_value()) {
        const double step = 32.0 * static_cast<double>(i);
        // The drop point is stepped 32·i down and right, and the card is centred on it. An image
        // that becomes 480 × 240 at i = 1 with a drop at (1000, 1000) gets its top-left at (1032 −
        // 240, 1032 − 120).
        options.position = TopLeftAround(Point{at->x + step, at->y + step + extra}, card.size);
      } else if (center.has_value()) {
        // The free-spot search uses the kind's default size rather than this card's computed size.
        const Size size = DefaultItemSize(card.type)->size;
        const Point around = TopLeftAround(Point{center->x, center->y + extra}, size);
        // ContentBoxes is read again for every card, so each search also avoids the cards added
        // earlier in this loop. With neither `at` nor `center`, the position is left unset for
        // AddCard to choose.
        options.position = FindFreeSpot(around, size, ContentBoxes((*canvas)["items"]));
      }
      ORVANE_ASSIGN_OR_RETURN(Json item,
                              AddCard(canvas, card.type, std::move(card.data), options, random));
      ids.emplace_back(item["id"].AsString());
    }
  }
  return ids;
}

}  // namespace orvane
