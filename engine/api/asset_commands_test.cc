/*
 * Drives the asset commands through a CommandTable that also has the workspace and canvas
 * commands, on a space that runs on SqlSpaceTest's loop. Decoding is posted to a HeldExecutor, so
 * a test can act between the file read and the decode. Call dispatches a command and runs the loop
 * until idle. Settle drains the worker and the loop in turn until both are empty. Put, Get, Data
 * and SetData read and write assets and card data directly, bypassing the commands. The tests
 * cover a single undo step for added files, thumbnails written outside history, null and failure
 * outcomes, a card that changed file meanwhile, and video frames with durations.
 */
#include "engine/api/asset_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/canvas_commands.h"
#include "engine/api/workspace_commands.h"
#include "engine/media/picture.h"
#include "engine/media/testing_media.h"
#include "engine/storage/document.h"
#include "engine/storage/testing_sql_space.h"

namespace orvane {
namespace {

namespace mt = media::testing;

// A worker whose tasks run when the test says so.
class HeldExecutor : public Executor {
 public:
  // Post only queues the task; nothing runs until RunAll.
  void Post(Task task) override { tasks_.push_back(std::move(task)); }
  // Runs tasks first in, first out, including tasks posted while running. It returns how many ran,
  // so Settle can tell when nothing is left.
  size_t RunAll() {
    size_t n = 0;
    while (!tasks_.empty()) {
      Task t = std::move(tasks_.front());
      tasks_.pop_front();
      t();
      ++n;
    }
    return n;
  }

 private:
  std::deque<Task> tasks_;
};

class AssetCommandsTest : public SqlSpaceTest {
 protected:
  // The space uses loop_ for both of its executors, and its factory returns bridge_ whatever it is
  // given. space.open comes from the workspace commands, and the history.* commands from the
  // canvas commands.
  AssetCommandsTest()
      : space_(
            &loop_, &loop_, [this](const std::optional<std::string>&) { return bridge_; }, &events_,
            SpaceControllerOptions{}) {
    EXPECT_TRUE(RegisterWorkspaceCommands(&table_, &space_).ok());
    EXPECT_TRUE(RegisterCanvasCommands(&table_, &space_).ok());
    EXPECT_TRUE(RegisterAssetCommands(&table_, &space_, &loop_, &worker_).ok());
  }

  // The reply is captured by the callback. The loop runs until idle so that asynchronous handlers
  // answer. Work posted to worker_ is not run here. A command that never replied becomes an
  // InternalError naming it.
  Result<Json> Call(std::string_view cmd, const Json& args) {
    std::optional<Result<Json>> out;
    table_.Dispatch(cmd, args, [&](Result<Json> r) { out.emplace(std::move(r)); });
    loop_.RunUntilIdle();
    if (!out) return InternalError(std::string(cmd) + " did not answer");
    return *out;
  }
  Json Ok(std::string_view cmd, std::string_view args = "{}") {
    // `args` must parse as JSON, since the parse result is dereferenced.
    Result<Json> r = Call(cmd, *ParseJson(args));
    EXPECT_TRUE(r.ok()) << cmd << ": " << r.status().message();
    return r.ok() ? *r : Json();
  }
  // Runs the worker and the loop until neither has anything left.
  void Settle() {
    // A job hops from the loop to the worker and back to the loop, so one pass of each is not
    // enough. The loop ends only when a full pass ran zero tasks.
    while (worker_.RunAll() + loop_.RunUntilIdle() > 0) {
    }
  }

  std::string Put(std::string bytes, std::string mime) {
    // Await runs the loop until the asset store's callback delivers the id.
    Result<std::string> id = Await<std::string>(loop_, [&](auto done) {
      space_.session()->assets().Put(std::move(bytes), std::move(mime), done);
    });
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : "";
  }
  std::optional<AssetStore::Blob> Get(std::string_view id) {
    Result<std::optional<AssetStore::Blob>> blob = Await<std::optional<AssetStore::Blob>>(
        loop_, [&](auto done) { space_.session()->assets().GetLocal(std::string(id), done); });
    // A read error and a missing asset both come back as nullopt.
    return blob.ok() ? *blob : std::nullopt;
  }
  Json Data(std::string_view id) {
    // Only the root's direct items are searched. An unknown id gives a null Json, whose fields all
    // read as absent.
    for (const Json& item : space_.session()->store().document()["root"]["items"].items()) {
      if (item["id"].AsString() == id) return item["xynode"]["data"];
    }
    return Json();
  }
  // Sets (nullopt: removes) a field of a card's data as another program or an older version
  // left it: the field is the engine's to write, so no command sets it.
  void SetData(const std::string& id, std::string_view key, std::optional<Json> value) {
    // Writes straight to the store, not through a command, to reproduce data that no command would
    // write.
    space_.session()->store().Update([&](Json& doc) {
      std::optional<FoundNode> found = FindItem(doc["root"], id);
      // A failed ASSERT here returns only from the update lambda.
      ASSERT_TRUE(found.has_value());
      Json* data = MutableNodeAtPath(doc.MutableFind("root"), found->path)
                       ->MutableFind("xynode")
                       ->MutableFind("data");
      if (value) {
        data->Set(key, *value);
      } else {
        data->Erase(key);
      }
    });
  }
  // An image card for the stored asset `asset`, made as a drop makes it, with its thumbnail
  // field removed as on a card made before thumbnails existed.
  std::string ImageCardWithoutThumbnail(const std::string& asset, const std::string& mime) {
    // thumbnailId starts as null and is then erased. For an image, null means "none needed", so
    // only an absent field makes ThumbnailJobFor start a job.
    Json files = Json::Array({Json::Object({{"assetId", asset},
                                            {"mimeType", mime},
                                            {"fileName", "p.png"},
                                            {"kind", "image"},
                                            {"thumbnailId", nullptr}})});
    Result<Json> added = Call("canvas.addFiles", Json::Object({{"files", files}}));
    // If the add failed, the id is empty and the following checks fail.
    const std::string id(added.ok() ? (*added)["ids"][0].AsString() : "");
    SetData(id, "thumbnailId", std::nullopt);
    EXPECT_FALSE(Data(id).Has("thumbnailId"));
    return id;
  }
  Json Ensure(const std::string& id) {
    // Builds {"id":"<id>"} around the card id.
    return Ok("assets.ensureThumbnail", R"({"id":")" + id + R"("})");
  }

  // events_ is declared before space_ because space_ is constructed with its address.
  EventBus events_;
  CommandTable table_;
  SpaceController space_;
  HeldExecutor worker_;
};

TEST_F(AssetCommandsTest, AddFilesMakesCardsInOneUndoStep) {
  Ok("space.open");
  // Two 64-character strings serve as asset ids; no bytes are stored for them, and adding the
  // cards does not read any.
  const std::string a(64, 'a'), b(64, 'b');
  Json files =
      *ParseJson(R"([{"assetId":")" + a +
                 R"(","mimeType":"image/png","fileName":"x.png","size":3,)"
                 R"("kind":"image","naturalWidth":100,"naturalHeight":50,"thumbnailId":null},)"
                 R"({"assetId":")" +
                 b +
                 R"(","mimeType":"application/pdf","fileName":"p.pdf","size":9,)"
                 R"("kind":"pdf","thumbnailId":")" +
                 a +
                 R"(","pageCount":3,"previewWidth":612,)"
                 R"("previewHeight":792}])");
  Result<Json> added = Call(
      "canvas.addFiles", Json::Object({{"files", files}, {"at", *ParseJson(R"({"x":0,"y":0})")}}));
  ASSERT_TRUE(added.ok()) << added.status().ToString();
  ASSERT_EQ((*added)["ids"].size(), 2u);
  EXPECT_EQ(Data((*added)["ids"][1].AsString())["pageCount"].AsInt(), 3);
  // A single undo removing both cards shows that the add was one step.
  EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
  EXPECT_TRUE(space_.session()->store().document()["root"]["items"].empty());

  // An entry without the importer's other fields is refused as kInvalidArgument, with a message
  // naming the command.
  Result<Json> bad =
      Call("canvas.addFiles",
           Json::Object({{"files", *ParseJson(R"([{"assetId":"x","kind":"image"}])")}}));
  EXPECT_EQ(bad.status().kind(), ErrorKind::kInvalidArgument);
  EXPECT_NE(bad.status().message().find("canvas.addFiles"), std::string::npos);
}

TEST_F(AssetCommandsTest, ImageThumbnailIsWrittenOutsideTheUndoHistory) {
  Ok("space.open");
  const std::string asset = Put(mt::PngOf(mt::MakePixels(1600, 900, 40)), "image/png");
  const std::string id = ImageCardWithoutThumbnail(asset, "image/png");
  const Json history_before = Ok("history.state");

  EXPECT_TRUE(Ensure(id)["started"].AsBool());
  // The first job is held on worker_, so its key is still marked and the second call does not
  // start one.
  EXPECT_FALSE(Ensure(id)["started"].AsBool());  // one job per card
  Settle();
  const Json data = Data(id);
  ASSERT_TRUE(data["thumbnailId"].is_string());
  std::optional<AssetStore::Blob> thumb = Get(data["thumbnailId"].AsString());
  ASSERT_TRUE(thumb.has_value());
  EXPECT_EQ(thumb->mime_type, "image/webp");
  // The 1600×900 picture is expected to give an 800×450 WebP thumbnail.
  EXPECT_EQ(media::ProbePicture(thumb->bytes), (media::PictureSize{800, 450}));
  // Equal history dumps show that writing the thumbnail added no undo step.
  EXPECT_EQ(Ok("history.state").Dump(), history_before.Dump());
  // thumbnailId is now a string, so ThumbnailJobFor answers kNone.
  EXPECT_FALSE(Ensure(id)["started"].AsBool());  // it has one now
}

TEST_F(AssetCommandsTest, ImageOutcomes) {
  Ok("space.open");
  // A small picture needs none: null. A damaged one stays without the field, to be retried.
  const std::string small = Put(mt::PngOf(mt::MakePixels(200, 100)), "image/png");
  const std::string broken = Put("\x89PNG\r\n\x1a\n-damaged-", "image/png");
  const std::string small_card = ImageCardWithoutThumbnail(small, "image/png");
  const std::string broken_card = ImageCardWithoutThumbnail(broken, "image/png");
  EXPECT_TRUE(Ensure(small_card)["started"].AsBool());
  EXPECT_TRUE(Ensure(broken_card)["started"].AsBool());
  Settle();
  ASSERT_TRUE(Data(small_card).Has("thumbnailId"));
  EXPECT_TRUE(Data(small_card)["thumbnailId"].is_null());
  EXPECT_FALSE(Data(broken_card).Has("thumbnailId"));
  // Exactly one warning is expected, from the damaged picture; the small one is not a failure.
  EXPECT_EQ(CountLogged("Making a thumbnail failed"), 1u);
  // The failure released the key and left the field absent, so showing the card again starts a new
  // job.
  EXPECT_TRUE(Ensure(broken_card)["started"].AsBool());  // tried again when shown again
}

TEST_F(AssetCommandsTest, NotWrittenWhenTheCardShowsAnotherFileMeanwhile) {
  Ok("space.open");
  const std::string first = Put(mt::PngOf(mt::MakePixels(1600, 900, 40)), "image/png");
  const std::string id = ImageCardWithoutThumbnail(first, "image/png");
  // During Call the loop has already read the file; the decode waits in worker_.
  EXPECT_TRUE(Ensure(id)["started"].AsBool());  // reads the file; decoding is held
  const std::string other(64, 'c');
  // The asset id is changed before Settle, so Write's check finds the card showing another file
  // and writes nothing.
  SetData(id, "assetId", Json(other));
  Settle();
  EXPECT_EQ(Data(id)["assetId"].AsString(), other);
  EXPECT_FALSE(Data(id).Has("thumbnailId"));
}

TEST_F(AssetCommandsTest, VideoCardGetsItsFrameAndDuration) {
  Ok("space.open");
  TestDir videos;
  const std::string asset = Put(mt::MakeVideo(videos / "v.mp4", 64, 48, 30, 10), "video/mp4");
  Json files = Json::Array({Json::Object({{"assetId", asset},
                                          {"mimeType", "video/mp4"},
                                          {"fileName", "v.mp4"},
                                          {"size", 1},
                                          {"kind", "video"},
                                          {"thumbnailId", nullptr}})});
  // The card keeps thumbnailId null, which for a video file card still asks for a frame.
  const std::string id(
      (*Call("canvas.addFiles", Json::Object({{"files", files}})))["ids"][0].AsString());
  EXPECT_TRUE(Ensure(id)["started"].AsBool());
  Settle();
  const Json data = Data(id);
  ASSERT_TRUE(data["thumbnailId"].is_string());
  EXPECT_TRUE(Get(data["thumbnailId"].AsString()).has_value());
  // The duration reported by the preview is written into the card.
  EXPECT_DOUBLE_EQ(data["duration"].AsDouble(), 3);
  EXPECT_FALSE(Ensure(id)["started"].AsBool());

  // A card of a file that is not a video needs nothing.
  Json pdf = Json::Array({Json::Object({{"assetId", asset},
                                        {"mimeType", "application/pdf"},
                                        {"fileName", "p.pdf"},
                                        {"kind", "pdf"}})});
  const std::string pdf_card(
      (*Call("canvas.addFiles", Json::Object({{"files", pdf}})))["ids"][0].AsString());
  EXPECT_FALSE(Ensure(pdf_card)["started"].AsBool());
}

}  // namespace
}  // namespace orvane
