/*
 * Builds a synthetic workspace. Generator walks a 4-ary tree of canvases depth first and fills
 * each one with up to cards_per_canvas cards, whose kind cycles through nine types by card number.
 * It links every third card to the one before it and gives each canvas that got cards some ink
 * strokes and two comment threads. Note-kind cards also add a separate note record, up to the
 * requested count. All randomness comes from one SeededRandom seeded from the options.
 * WorkspaceRecordOf wraps the document as a stored record, and the cached helpers build each size
 * once per process.
 */
#include "bench/workload.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/random.h"

namespace orvane::bench {

namespace {

class Generator {
 public:
  explicit Generator(const WorkloadOptions& o) : o_(o), rng_(o.seed) {}

  Workload Run() {
    Workload w;
    Json root = Canvas("root", "Home", 0, 0);
    remaining_ = o_.cards;
    notes_left_ = o_.notes;
    // Ceiling of cards over cards_per_canvas, at least 1. For example, 1000 cards at 300 per
    // canvas give (1000 + 299) / 300 = 4 canvases.
    total_canvases_ = std::max(1, (o_.cards + o_.cards_per_canvas - 1) / o_.cards_per_canvas);
    // Fill consumes remaining_ and notes_left_ and appends to notes_ and samples_, so the counters
    // must be set before it runs.
    Fill(&root, 0);
    w.document = Json::Object({{"documentId", NewUuid(&rng_)}, {"version", 1}, {"root", root}});
    w.notes = std::move(notes_);
    w.canvases = canvases_;
    // Counts the cards actually placed: whatever Fill left in remaining_ is subtracted.
    w.cards = o_.cards - remaining_;
    w.sample_card_ids = std::move(samples_);
    return w;
  }

 private:
  // Gives a coordinate in [-4000, 4000) with two decimals. For example, Uniform 0.75 gives 600000
  // - 400000 = 200000, which divided by 100 is 2000.00.
  double Coord() { return std::round(Uniform() * 800000.0 - 400000.0) / 100.0; }
  // Keeps the top 53 bits of a 64-bit draw and scales them by 2^-53, giving a double in [0, 1).
  double Uniform() { return static_cast<double>(rng_.Next() >> 11) * 0x1.0p-53; }
  std::string Id() { return NewUuid(&rng_); }
  std::string Hex() {
    std::string h;
    static const char kHex[] = "0123456789abcdef";
    // Each digit comes from the low four bits of its own draw.
    for (int i = 0; i < 64; ++i) h.push_back(kHex[rng_.Next() & 15]);
    return h;
  }

  Json Canvas(const std::string& id, const std::string& name, double x, double y) {
    // Counts every canvas built, the root and every folder included.
    ++canvases_;
    return Json::Object({{"id", id},
                         {"name", name},
                         {"kind", "canvas"},
                         {"xynode", Json::Object({{"id", id},
                                                  {"type", "canvas"},
                                                  {"position", Json::Object({{"x", x}, {"y", y}})},
                                                  {"width", 240},
                                                  {"height", 200},
                                                  {"data", Json::Object()}})},
                         {"items", Json::Array()},
                         {"edges", Json::Array()}});
  }

  Json Node(const std::string& id, const char* type, const std::string& name, Json data, int width,
            int height) {
    Json xy = Json::Object(
        {{"id", id}, {"type", type}, {"position", Json::Object({{"x", Coord()}, {"y", Coord()}})}});
    xy.Set("width", width);
    // A height of 0 leaves the key out; text and excerpt cards pass 0.
    if (height > 0) xy.Set("height", height);
    xy.Set("data", std::move(data));
    return Json::Object({{"id", id}, {"name", name}, {"kind", "node"}, {"xynode", xy}});
  }

  Json Card(int k) {
    std::string id = Id();
    std::string label = "Card " + std::to_string(k);
    // The kind comes from the card number modulo 9. Card 9 is case 0, a note; card 16 is case 7, a
    // section; card 17 falls to the arrow default.
    switch (k % 9) {
      case 0: {
        // Only the first o_.notes note-kind cards get a note record, which shares the node's id.
        // Later ones are blockNote nodes with no record.
        if (notes_left_ > 0) {
          --notes_left_;
          std::string text = "Note " + std::to_string(k) +
                             "\n\nSome thoughts on the reading, with a [[link]] and a list:\n"
                             "- first point\n- second point with **bold** text\n";
          notes_.push_back(Json::Object(
              {{"id", id},
               {"blocks",
                Json::Array({Json::Object(
                    {{"id", Id()},
                     {"type", "paragraph"},
                     {"props", Json::Object({{"textAlignment", "left"}})},
                     {"content", Json::Array({Json::Object({{"type", "text"}, {"text", text}})})},
                     {"children", Json::Array()}})})},
               {"markdown", text},
               {"plainText", text},
               {"links", Json::Array()},
               {"updatedAt", o_.now_ms - k}}));
        }
        return Node(id, "blockNote", label, Json::Object(), 160, 226);
      }
      case 1:
        return Node(id, "sticky", "",
                    Json::Object({{"text", "Remember to check section " + std::to_string(k)},
                                  {"color", "yellow"},
                                  {"style", "classic"},
                                  {"createdAt", o_.now_ms - 1000 * k}}),
                    200, 200);
      case 2:
        return Node(id, "text", "", Json::Object({{"text", "Heading " + label}, {"size", "lg"}}),
                    260, 0);
      case 3:
        return Node(id, "link", "",
                    Json::Object({{"url", "https://example.com/articles/" + std::to_string(k)},
                                  {"status", "loaded"},
                                  {"title", "An article about things " + std::to_string(k)},
                                  {"description", "A longer description of the linked page."},
                                  {"siteName", "Example"}}),
                    300, 260);
      case 4:
        return Node(id, "image", "",
                    Json::Object({{"assetId", Hex()},
                                  {"mimeType", "image/webp"},
                                  {"naturalWidth", 1600},
                                  {"naturalHeight", 1200},
                                  {"alt", "photo-" + std::to_string(k)},
                                  {"thumbnailId", Hex()}}),
                    320, 240);
      case 5:
        return Node(id, "file", "",
                    Json::Object({{"assetId", Hex()},
                                  {"mimeType", "application/pdf"},
                                  {"fileName", "paper-" + std::to_string(k) + ".pdf"},
                                  {"size", 1048576 + k},
                                  {"thumbnailId", Hex()},
                                  {"pageCount", 12},
                                  {"textId", Hex()}}),
                    240, 88);
      case 6:
        return Node(
            id, "excerpt", "",
            Json::Object(
                {{"text", "A quoted passage from page " + std::to_string(k % 300)},
                 {"color", "yellow"},
                 {"source",
                  Json::Object({{"fileId", Id()}, {"highlightId", Id()}, {"page", k % 300 + 1}})},
                 {"tags", Json::Array({"reading", "topic/" + std::to_string(k % 7)})}}),
            260, 0);
      case 7:
        return Node(id, "section", "Section " + std::to_string(k), Json::Object({{"fit", true}}),
                    720, 480);
      default:
        return Node(id, "arrow", "",
                    Json::Object({{"color", "#2c2c2e"},
                                  {"stroke", 2},
                                  {"heads", "end"},
                                  {"start", Json::Object({{"x", 0}, {"y", 0}})},
                                  {"end", Json::Object({{"x", Coord()}, {"y", Coord()}})}}),
                    160, 40);
    }
  }

  Json Stroke() {
    Json points = Json::Array(), pressures = Json::Array();
    double x = Coord(), y = Coord();
    // A 24-point random walk from a random start. Each step moves up to 5 in x and y, points are
    // rounded to one decimal, and pressures to two decimals in [0, 1].
    for (int i = 0; i < 24; ++i) {
      x += Uniform() * 10 - 5;
      y += Uniform() * 10 - 5;
      points.PushBack(Json::Array({Json(std::round(x * 10) / 10), Json(std::round(y * 10) / 10)}));
      pressures.PushBack(std::round(Uniform() * 100) / 100);
    }
    return Json::Object({{"id", Id()},
                         {"color", "#1d1d1f"},
                         {"width", 2.5},
                         {"points", points},
                         {"pressures", pressures}});
  }

  Json Thread(const std::string& anchor_id) {
    Json comments = Json::Array();
    // Three comments, a minute apart, going back from now_ms.
    for (int i = 0; i < 3; ++i) {
      comments.PushBack(Json::Object({{"id", Id()},
                                      {"text", "Comment number " + std::to_string(i)},
                                      {"author", Json::Object({{"name", "Me"}})},
                                      {"createdAt", o_.now_ms - 60000 * i}}));
    }
    return Json::Object({{"id", Id()},
                         {"x", Coord()},
                         {"y", Coord()},
                         {"anchor", Json::Object({{"id", anchor_id}, {"dx", 12}, {"dy", -8}})},
                         {"comments", comments}});
  }

  // Canvas k of a 4-ary tree (parent (k - 1) / 4) takes the next cards_per_canvas cards; the
  // number of canvases is what the cards need, so folders nest about log4(canvases) deep.
  void Fill(Json* canvas, int k) {
    // Takes a full share until remaining_ runs low. With 1000 cards at 300, the depth-first order
    // gives root 300, folder 1 300, folder 2 300 and folder 3 100.
    int here = std::min(remaining_, o_.cards_per_canvas);
    remaining_ -= here;
    Json& items = *canvas->MutableFind("items");
    Json& edges = *canvas->MutableFind("edges");
    items.Reserve(static_cast<size_t>(here) + 4);
    std::string prev;
    for (int i = 0; i < here; ++i) {
      Json card = Card(card_no_++);
      std::string id(card["id"].AsString());
      // Keeps the middle card of each canvas, at index here / 2, as a sample; a canvas without
      // cards gives none.
      if (i == here / 2) samples_.push_back(id);
      // Every third card after the first gets an edge from the card before it, so edges end at
      // cards 3, 6 and 9 of the canvas, and so on.
      if (!prev.empty() && i % 3 == 0) {
        edges.PushBack(Json::Object({{"id", Id()},
                                     {"source", prev},
                                     {"target", id},
                                     {"sourceHandle", nullptr},
                                     {"targetHandle", nullptr}}));
      }
      prev = id;
      items.PushBack(std::move(card));
    }
    // The children of canvas k are 4k + 1 to 4k + 4, cut off at total_canvases_. With 4 canvases,
    // the root's children are 1, 2 and 3, and canvas 1 gets none since 5 is out of range. Each
    // child's whole subtree is filled before the next child, so card numbers run through a
    // folder's subtree in order.
    for (int child = 4 * k + 1; child <= 4 * k + 4 && child < total_canvases_; ++child) {
      Json folder = Canvas(Id(), "Folder " + std::to_string(child), Coord(), Coord());
      Fill(&folder, child);
      items.PushBack(std::move(folder));
    }
    // Last: Set may move the members that `items` and `edges` refer to.
    if (here > 0) {
      Json ink = Json::Array();
      for (int i = 0; i < 4; ++i) ink.PushBack(Stroke());
      canvas->Set("ink", ink);
      // Both threads are anchored to the canvas's last card.
      canvas->Set("threads", Json::Array({Thread(prev), Thread(prev)}));
    }
  }

  WorkloadOptions o_;
  SeededRandom rng_;
  int remaining_ = 0;
  int notes_left_ = 0;
  int card_no_ = 0;
  int canvases_ = 0;
  int total_canvases_ = 1;
  std::vector<Json> notes_;
  std::vector<std::string> samples_;
};

}  // namespace

Workload MakeWorkload(const WorkloadOptions& options) { return Generator(options).Run(); }

Json WorkspaceRecordOf(const Workload& w, int64_t updated_at_ms) {
  // Keeps the document's id and root under the fixed id "default", with version 1 and the caller's
  // updatedAt.
  return Json::Object({{"id", "default"},
                       {"documentId", w.document["documentId"]},
                       {"version", 1},
                       {"root", w.document["root"]},
                       {"updatedAt", updated_at_ms}});
}

const Workload& CachedWorkload(int cards) {
  // Each card count is built once for the life of the process. std::map does not move its
  // elements, so references already returned stay valid as more sizes are added.
  static std::map<int, Workload> cache;
  auto it = cache.find(cards);
  if (it == cache.end()) {
    WorkloadOptions o;
    o.cards = cards;
    // One note record is allowed per five cards, more than the one card in nine that is note-kind.
    // For example, 1000 cards hold 112 note cards against 200 allowed, so every note card gets a
    // record.
    o.notes = cards / 5;
    it = cache.emplace(cards, MakeWorkload(o)).first;
  }
  return it->second;
}

const std::string& CachedRecordText(int cards) {
  static std::map<int, std::string> cache;
  auto it = cache.find(cards);
  if (it == cache.end()) {
    const Workload& w = CachedWorkload(cards);
    // Uses the default now_ms, so every size's text carries the same updatedAt.
    it = cache.emplace(cards, WorkspaceRecordOf(w, WorkloadOptions().now_ms).Dump()).first;
  }
  return it->second;
}

}  // namespace orvane::bench
