/*
 * Exercises the file-card code through its two public functions. Table tests check FileCardFor's
 * type, size and data for each kind, its image fitting for a range of picture sizes, and its
 * refusal of malformed replies. AddFileCards is checked for drop-point placement and for adding
 * nothing when any reply is bad. Reply turns compact JSON text with $A/$B placeholders into a
 * parsed reply, and Text serialises data so that whole objects can be compared as strings.
 */
#include "engine/canvas/file_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/test_json.h"

namespace orvane {
namespace {

// These 64-character strings stand in the asset-id fields of the replies. The success cases only
// hold while IsAssetId accepts them.
const std::string kA(64, 'a');
const std::string kB(64, 'b');

Json Reply(std::string_view text) {
  std::string s(text);
  // Each placeholder is two characters long, so two characters are replaced. Searching from the
  // start again is fine because the replacement text contains no '$'.
  for (auto [from, to] : {std::pair{"$A", kA}, std::pair{"$B", kB}}) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from)) {
      s.replace(at, 2, to);
    }
  }
  // The parse result is dereferenced directly, so a malformed literal in a test breaks that test
  // rather than reporting an error value.
  return *ParseJson(s);
}

// Comparing serialised text makes key order and number formatting part of the expectation. The
// expected data literals list keys in the order FileCardFor builds them.
std::string Text(const Json& json) {
  std::string out;
  WriteJson(json, &out);
  return out;
}

TEST(FileCardFor, SizesAndDataFollowTheKind) {
  struct Case {
    const char* name;
    const char* reply;
    const char* type;
    Size size;
    const char* data;
  };
  // Worked sizes: 2560 × 1280 scales by min(1, 0.1875, 0.375) = 0.1875 to 480 × 240. 30 × 90 grows
  // by max(1, 80/30, 60/90) ≈ 2.667 to 80 × 240. The PDF strip's 200·2000/100 = 4000 clamps to
  // 320, plus 52 is 372. The portrait video's 320·1920/1080 ≈ 568.9 clamps to 420, plus 52 is 472.
  const Case cases[] = {
      {"wide picture",
       R"({"assetId":"$A","mimeType":"image/webp","fileName":"scan.v2.webp","size":9,)"
       R"("kind":"image","naturalWidth":2560,"naturalHeight":1280,"thumbnailId":"$B"})",
       "image",
       {480, 240},
       R"({"assetId":"$A","mimeType":"image/webp","naturalWidth":2560,"naturalHeight":1280,)"
       R"("alt":"scan.v2","fileName":"scan.v2.webp","thumbnailId":"$B"})"},
      // A small picture is not enlarged past its own size, only up to the minimum of 80 x 60;
      // an unknown size gives 480 x 360.
      {"tall small picture",
       R"({"assetId":"$A","mimeType":"image/png","fileName":"i","kind":"image",)"
       R"("naturalWidth":30,"naturalHeight":90,"thumbnailId":null})",
       "image",
       {80, 240},
       R"({"assetId":"$A","mimeType":"image/png","naturalWidth":30,"naturalHeight":90,)"
       R"("alt":"i","fileName":"i","thumbnailId":null})"},
      {"unreadable picture",
       R"({"assetId":"$A","mimeType":"image/png","fileName":".png","kind":"image",)"
       R"("naturalWidth":0,"naturalHeight":0,"thumbnailId":null})",
       "image",
       {480, 360},
       R"({"assetId":"$A","mimeType":"image/png","naturalWidth":0,"naturalHeight":0,)"
       R"("alt":".png","fileName":".png","thumbnailId":null})"},
      {"pdf with preview",
       R"({"assetId":"$A","mimeType":"application/pdf","fileName":"p.pdf","size":1234,)"
       R"("kind":"pdf","thumbnailId":"$B","pageCount":2,"previewWidth":612,"previewHeight":792})",
       "file",
       {200, 311},
       R"({"assetId":"$A","mimeType":"application/pdf","fileName":"p.pdf","size":1234,)"
       R"("thumbnailId":"$B","pageCount":2})"},
      // A long strip of a page is clamped to 320 + 52.
      {"pdf of a strip",
       R"({"assetId":"$A","mimeType":"application/pdf","fileName":"p.pdf","size":1,)"
       R"("kind":"pdf","thumbnailId":"$B","pageCount":1,"previewWidth":100,)"
       R"("previewHeight":2000})",
       "file",
       {200, 372},
       R"({"assetId":"$A","mimeType":"application/pdf","fileName":"p.pdf","size":1,)"
       R"("thumbnailId":"$B","pageCount":1})"},
      {"pdf that did not open",
       R"({"assetId":"$A","mimeType":"application/pdf","fileName":"p.pdf","size":5,)"
       R"("kind":"pdf","thumbnailId":null})",
       "file",
       {240, 88},
       R"({"assetId":"$A","mimeType":"application/pdf","fileName":"p.pdf","size":5,)"
       R"("thumbnailId":null})"},
      {"video",
       R"({"assetId":"$A","mimeType":"video/mp4","fileName":"v.mp4","size":7,"kind":"video",)"
       R"("thumbnailId":"$B","duration":12.5,"previewWidth":1920,"previewHeight":1080})",
       "file",
       {320, 232},
       R"({"assetId":"$A","mimeType":"video/mp4","fileName":"v.mp4","size":7,)"
       R"("thumbnailId":"$B","duration":12.5})"},
      {"portrait video",
       R"({"assetId":"$A","mimeType":"video/mp4","fileName":"v.mp4","size":7,"kind":"video",)"
       R"("thumbnailId":"$B","duration":3,"previewWidth":1080,"previewHeight":1920})",
       "file",
       {320, 472},
       R"({"assetId":"$A","mimeType":"video/mp4","fileName":"v.mp4","size":7,)"
       R"("thumbnailId":"$B","duration":3})"},
      {"video without a size",
       R"({"assetId":"$A","mimeType":"video/webm","fileName":"v.webm","size":7,)"
       R"("kind":"video","thumbnailId":null})",
       "file",
       {320, 232},
       R"({"assetId":"$A","mimeType":"video/webm","fileName":"v.webm","size":7,)"
       R"("thumbnailId":null})"},
      {"audio",
       R"({"assetId":"$A","mimeType":"audio/mpeg","fileName":"a.mp3","size":3,"kind":"audio",)"
       R"("thumbnailId":null})",
       "file",
       {300, 96},
       R"({"assetId":"$A","mimeType":"audio/mpeg","fileName":"a.mp3","size":3,)"
       R"("thumbnailId":null})"},
      {"other",
       R"({"assetId":"$A","mimeType":"","fileName":"notes.txt","size":3,"kind":"file",)"
       R"("thumbnailId":null})",
       "file",
       {240, 88},
       R"({"assetId":"$A","mimeType":"","fileName":"notes.txt","size":3,"thumbnailId":null})"},
  };
  // SCOPED_TRACE labels any failure with the case name. ASSERT_TRUE stops this iteration before a
  // failed result could be dereferenced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<FileCard> card = FileCardFor(Reply(c.reply));
    ASSERT_TRUE(card.ok()) << card.status().ToString();
    EXPECT_EQ(card->type, c.type);
    EXPECT_EQ(card->size.width, c.size.width);
    EXPECT_EQ(card->size.height, c.size.height);
    EXPECT_EQ(Text(card->data), Text(Reply(c.data)));
  }
}

TEST(FileCardFor, ImageCardsFitTheBoxWithoutEnlargingSmallPictures) {
  struct Case {
    double width, height;
    Size size;
  };
  // More traces: 4032 × 3024 scales by 480/4032, giving 480 × 360. 1 × 1 is raised by max(1, 80,
  // 60) = 80, giving 80 × 80. 4000 × 50 scales by 0.12 and is then raised to 1.2, giving 4800 ×
  // 60, clamped to 480 × 60. 50 × 4000 is raised to 1.6, giving 80 × 6400, clamped to 80 × 480.
  const Case cases[] = {
      {4032, 3024, {480, 360}},  // camera photo: fitted within 480 x 480
      {3024, 4032, {360, 480}}, {9000, 9000, {480, 480}}, {640, 480, {480, 360}},
      {300, 200, {300, 200}},                        // fits already: its own size
      {480, 480, {480, 480}},   {64, 48, {80, 60}},  // grown only to the minimum, aspect ratio kept
      {1, 1, {80, 80}},         {100, 10, {480, 60}},  // a strip: as long as the box allows,
                                                       // minimum height
      {4000, 50, {480, 60}},                           // panorama
      {50, 4000, {80, 480}},    {0, 0, {480, 360}},    // unknown size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // The reply carries only the required fields, so every optional field takes its absent-value
    // path.
    Json reply = Reply(R"({"assetId":"$A","kind":"image"})");
    reply.Set("naturalWidth", c.width);
    reply.Set("naturalHeight", c.height);
    Result<FileCard> card = FileCardFor(reply);
    ASSERT_TRUE(card.ok()) << card.status().ToString();
    EXPECT_EQ(card->size.width, c.size.width);
    EXPECT_EQ(card->size.height, c.size.height);
  }
}

TEST(FileCardFor, RefusesWhatIsNotAnImporterReply) {
  // Each case fails a different check, in order: not an object, a bad asset id, an unknown kind, a
  // thumbnailId that is not an asset id, a negative number, a fractional pageCount, and a fileName
  // that is not a string.
  const char* cases[] = {
      R"("x")",
      R"({"assetId":"abc","kind":"image"})",
      R"({"assetId":"$A","kind":"movie"})",
      R"({"assetId":"$A","kind":"image","thumbnailId":"../etc"})",
      R"({"assetId":"$A","kind":"image","naturalWidth":-3})",
      R"({"assetId":"$A","kind":"pdf","pageCount":1.5})",
      R"({"assetId":"$A","kind":"file","fileName":7})",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(FileCardFor(Reply(c)).status().kind(), ErrorKind::kInvalidArgument);
  }
}

// A minimal canvas with no items, so every placement starts on an empty canvas.
Json Canvas() { return *ParseJson(R"({"id":"root","name":"Home","items":[],"edges":[]})"); }

// Records a failure and returns a default Point when the id is missing, so the remaining
// expectations still run.
Point PositionOf(const Json& canvas, const std::string& id) {
  for (const Json& item : canvas["items"].items()) {
    if (item["id"].AsString() == id) {
      return Point{item["xynode"]["position"]["x"].AsDouble(),
                   item["xynode"]["position"]["y"].AsDouble()};
    }
  }
  ADD_FAILURE() << "no item " << id;
  return {};
}

// The file reply comes first in the input but its card is created last, because images go first.
// The 1000 × 1000 picture becomes 480 × 480, centred at (1000, 1000). The 240 × 88 file card is
// centred 64·2 = 128 lower.
TEST(AddFileCards, DropPlacesImagesFirstThenFilesLower) {
  Json canvas = Canvas();
  const Json files =
      Reply(R"([{"assetId":"$A","fileName":"n.txt","size":1,"kind":"file","thumbnailId":null},)"
            R"({"assetId":"$A","kind":"image","naturalWidth":1000,"naturalHeight":1000},)"
            R"({"assetId":"$B","kind":"image","naturalWidth":2000,"naturalHeight":1000}])");
  // Only the drop point is given, so the placement follows the `at` branch.
  Result<std::vector<std::string>> ids =
      AddFileCards(&canvas, files, Point{1000, 1000}, std::nullopt, nullptr);
  ASSERT_TRUE(ids.ok()) << ids.status().ToString();
  ASSERT_EQ(ids->size(), 3u);
  // Images: centred on the point, the second 32 further; the file 64 x 2 lower.
  const Point first = PositionOf(canvas, (*ids)[0]);
  const Point second = PositionOf(canvas, (*ids)[1]);
  const Point file = PositionOf(canvas, (*ids)[2]);
  EXPECT_EQ(first.x, 1000 - 240);
  EXPECT_EQ(first.y, 1000 - 240);
  EXPECT_EQ(second.x, 1032 - 240);
  EXPECT_EQ(second.y, 1032 - 120);
  EXPECT_EQ(file.x, 1000 - 120);
  EXPECT_EQ(file.y, 1000 + 128 - 44);
  // The third item added is the file card, which confirms that images are appended before other
  // files.
  EXPECT_EQ(canvas["items"][2]["xynode"]["type"].AsString(), "file");
}

// The first reply is valid, but the second fails its asset-id check while the cards are being
// built, so AddCard never runs and the items stay empty.
TEST(AddFileCards, ABadReplyAddsNothing) {
  Json canvas = Canvas();
  const Json files =
      Reply(R"([{"assetId":"$A","kind":"image"},{"assetId":"nope","kind":"image"}])");
  EXPECT_FALSE(AddFileCards(&canvas, files, std::nullopt, Point{0, 0}, nullptr).ok());
  EXPECT_TRUE(canvas["items"].empty());
}

}  // namespace
}  // namespace orvane
