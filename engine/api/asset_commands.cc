/*
 * Registers two commands. canvas.addFiles turns the importer's replies into cards inside one
 * canvas edit. assets.ensureThumbnail starts a background ThumbnailJob for a card that
 * ThumbnailJobFor says needs one. Each job keeps itself alive through shared_ptr captures: Start
 * reads the blob on the loop, MakeOnWorker decodes on the worker executor, and Store runs back on
 * the loop, saves the WebP bytes as a new asset, and hands the fields to Write, which patches the
 * card through TryUpdate. A ThumbnailJobs set is shared by the handler and every job; it holds a
 * "canvas id, newline, card id" key from Start until Fail or Write erases it, so a repeat call for
 * a running card answers started: false.
 */
#include "engine/api/asset_commands.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/canvas_edit.h"
#include "engine/api/workspace_commands.h"
#include "engine/canvas/file_cards.h"
#include "engine/core/log.h"
#include "engine/media/codecs.h"
#include "engine/storage/asset_import.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

// Reply message for a card id that is not among the canvas's items.
constexpr char kCardGone[] = "That card no longer exists.";
// Decode deadline for pictures only; video previews use media::kVideoPreviewTimeLimit instead.
constexpr std::chrono::seconds kPictureTimeLimit{20};

// The card `id` of the canvas `canvas_id` in `root`, or the reason it cannot be had.
Result<Json> FindCard(const Json& root, const std::string& canvas_id, const std::string& id) {
  // A missing canvas answers kNotFound with kCanvasGone. Otherwise only the canvas node's own
  // `items` are scanned, comparing ids as strings.
  std::optional<FoundNode> canvas = FindCanvas(root, canvas_id);
  if (!canvas) return Status(ErrorKind::kNotFound, kCanvasGone);
  for (const Json& item : canvas->node["items"].items()) {
    if (item["id"].AsString() == id) return item;
  }
  return Status(ErrorKind::kNotFound, kCardGone);
}

enum class JobKind { kNone, kImage, kVideo };

// Chooses the job for a card. The card's data must carry an asset id. An image card needs a job
// only when `thumbnailId` is absent: a null value counts as present and means "none needed". A
// video file card needs one when the value is absent or null. Example: an image card with
// thumbnailId null gives kNone, while a video card with thumbnailId null gives kVideo.
JobKind ThumbnailJobFor(const Json& card) {
  const Json& xynode = card["xynode"];
  const Json& data = xynode["data"];
  if (!IsAssetId(data["assetId"].AsString())) return JobKind::kNone;
  if (xynode["type"].AsString() == kTypeImage) {
    return data.Has("thumbnailId") ? JobKind::kNone : JobKind::kImage;
  }
  // Whether a file card is a video is decided by ClassifyFile from both the MIME type and the file
  // name.
  if (xynode["type"].AsString() == kTypeFile &&
      ClassifyFile(data["mimeType"].AsString(), data["fileName"].AsString()) == FileKind::kVideo &&
      data["thumbnailId"].is_null()) {
    return JobKind::kVideo;
  }
  return JobKind::kNone;
}

// What a job made on the worker.
struct JobResult {
  bool failed = false;
  std::string failure;
  std::optional<std::string> thumbnail;  // WebP bytes
  double duration = 0;
};

// Runs on the worker and touches neither the session nor the document. Any kind other than kImage
// takes the video path. The handler never starts a job for kNone, so only kImage and kVideo arrive
// here.
JobResult MakeOnWorker(JobKind kind, const AssetStore::Blob& blob) {
  JobResult out;
  if (kind == JobKind::kImage) {
    Result<std::optional<media::EncodedPicture>> thumb = media::Codecs().make_thumbnail(
        blob.bytes, blob.mime_type, media::Deadline::In(kPictureTimeLimit));
    // A codec error becomes a failed result. A successful call that yields no picture leaves
    // `thumbnail` empty, which Store turns into thumbnailId null.
    if (!thumb.ok()) {
      out.failed = true;
      out.failure = thumb.status().message();
    } else if (thumb->has_value()) {
      out.thumbnail = std::move((*thumb)->bytes);
    }
    return out;
  }
  Result<media::VideoPreviewResult> preview =
      media::Codecs().video_preview(blob.bytes, media::Deadline::In(media::kVideoPreviewTimeLimit));
  if (!preview.ok()) {
    out.failed = true;
    out.failure = preview.status().message();
    return out;
  }
  // A preview can succeed without a frame; its duration is still reported.
  if (preview->thumbnail.has_value()) out.thumbnail = std::move(preview->thumbnail->bytes);
  out.duration = preview->duration;
  return out;
}

// Running jobs, by canvas and card id. Lives as long as the handlers that share it.
struct ThumbnailJobs {
  std::set<std::string> running;
};

// A job must already be owned by a shared_ptr when Start is called, since Start and Store call
// shared_from_this. Every callback holds `self`, so the job lives until its last step has run.
class ThumbnailJob : public std::enable_shared_from_this<ThumbnailJob> {
 public:
  ThumbnailJob(SpaceController* space, Executor* loop, Executor* worker,
               std::shared_ptr<ThumbnailJobs> jobs, std::string key, std::string card_id,
               std::string asset_id, JobKind kind)
      : space_(space),
        loop_(loop),
        worker_(worker),
        jobs_(std::move(jobs)),
        key_(std::move(key)),
        card_id_(std::move(card_id)),
        asset_id_(std::move(asset_id)),
        kind_(kind) {}

  void Start(WorkspaceSession& session) {
    // The key is marked before the asynchronous read, so a second ensureThumbnail arriving while
    // the read is pending already sees it.
    jobs_->running.insert(key_);
    auto self = shared_from_this();
    session.assets().GetLocal(asset_id_, [self](Result<std::optional<AssetStore::Blob>> blob) {
      if (!blob.ok()) return self->Fail(blob.status().message());
      if (!blob->has_value()) return self->Fail("the file is not on this device");
      auto shared = std::make_shared<AssetStore::Blob>(std::move(**blob));
      self->worker_->Post([self, shared] {
        auto result = std::make_shared<JobResult>(MakeOnWorker(self->kind_, *shared));
        // The result is posted back to the loop, so Store, the asset write and the document update
        // all run on the engine loop rather than on the worker.
        self->loop_->Post([self, result] { self->Store(std::move(*result)); });
      });
    });
  }

 private:
  std::string_view FailureSentence() const {
    return kind_ == JobKind::kImage ? "Making a thumbnail failed" : "Making video thumbnail failed";
  }

  // Logs the failure and releases the key without touching the card. The field stays as it was, so
  // the next ensureThumbnail call can start a new job.
  void Fail(std::string_view detail) {
    Log(LogLevel::kWarning, FailureSentence(), detail);
    jobs_->running.erase(key_);
  }

  void Store(JobResult result) {
    if (result.failed) return Fail(result.failure);
    Json fields = Json::Object();
    // Only a positive video duration is written; an image never gets `duration`.
    if (kind_ == JobKind::kVideo && result.duration > 0) fields.Set("duration", result.duration);
    // The session is fetched again because the space may have closed or reopened while the worker
    // decoded.
    WorkspaceSession* session = space_->session();
    if (!result.thumbnail.has_value()) {
      // With no picture, an image card gets thumbnailId null so ThumbnailJobFor stops asking. A
      // video card then writes only its duration, or nothing if the duration is zero.
      if (kind_ == JobKind::kImage) fields.Set("thumbnailId", nullptr);  // none needed
      return Write(std::move(fields));
    }
    // Without a session there is nowhere to store the bytes, so the job fails with kReopening.
    if (session == nullptr) return Fail(kReopening);
    auto self = shared_from_this();
    // The thumbnail becomes a new asset of type image/webp. `fields` is captured by copy in a
    // mutable lambda so it can be moved into Write once the asset id is known.
    session->assets().Put(std::move(*result.thumbnail), "image/webp",
                          [self, fields](Result<std::string> id) mutable {
                            if (!id.ok()) return self->Fail(id.status().message());
                            fields.Set("thumbnailId", *id);
                            self->Write(std::move(fields));
                          });
  }

  // Writes `fields` into the card's data, outside the undo history, if the card still shows
  // the job's asset.
  void Write(Json fields) {
    // The key is released before any check, so a write that is skipped still lets the card ask
    // again later.
    jobs_->running.erase(key_);
    WorkspaceSession* session = space_->session();
    // Empty fields happen for a video with neither a frame nor a positive duration; there is
    // nothing to write.
    if (session == nullptr || fields.empty()) return;
    // The callback returns Ok even when it leaves the document as it was. The card is looked up
    // from the document root by id, not through the canvas the command named.
    const Status st = session->store().TryUpdate([&](Json& document) -> Status {
      Json* root = document.MutableFind("root");
      if (root == nullptr) return Status::Ok();
      std::optional<FoundNode> found = FindItem(*root, card_id_);
      // The asset id is compared again because the card may have been changed to show another file
      // while the worker decoded.
      if (!found || found->node["xynode"]["data"]["assetId"].AsString() != asset_id_) {
        return Status::Ok();  // gone, or showing another file now
      }
      Json* item = MutableNodeAtPath(root, found->path);
      Json* xynode = item != nullptr ? item->MutableFind("xynode") : nullptr;
      Json* data = xynode != nullptr ? xynode->MutableFind("data") : nullptr;
      if (data == nullptr || !data->is_object()) return Status::Ok();
      for (const auto& [key, value] : fields.members()) {
        const Json* old = data->Find(key);
        // Only values that differ are set, so fields already holding the same value are left
        // untouched.
        if (old == nullptr || *old != value) data->Set(key, value);
      }
      return Status::Ok();
    });
    // A TryUpdate failure is only logged; the key has already been released, so a later call can
    // retry.
    if (!st.ok()) Log(LogLevel::kWarning, FailureSentence(), st.message());
  }

  SpaceController* space_;
  Executor* loop_;
  Executor* worker_;
  std::shared_ptr<ThumbnailJobs> jobs_;
  std::string key_;
  std::string card_id_;
  std::string asset_id_;
  JobKind kind_;
};

}  // namespace

// The first registration that fails is returned and the second is not attempted.
Status RegisterAssetCommands(CommandTable* table, SpaceController* space, Executor* loop,
                             Executor* worker) {
  ORVANE_RETURN_IF_ERROR(table->Register(
      {"canvas.addFiles",
       "Adds image and file cards for imported files (the importer's replies) in one step; "
       "answers the new cards' ids.",
       {kCanvasIdArg,
        PointArgSpec("at", "drop point {x, y}: cards are centred on it", "The drop point"),
        PointArgSpec("center",
                     "centre of the visible canvas {x, y}: cards go to free spots near it",
                     "The view's centre"),
        ArgSpec{"files", ArgType::kArray, true, false, "the importer's replies"}
            .MaxItems(kMaxIdsPerCommand)
            .Label("The list of files")}},
      WithSession(space, [space](WorkspaceSession&, const Json& args, Reply reply) {
        // AddFileCards runs inside EditCanvas, which gives one edit for all cards. Its error is
        // reworded as an invalid-argument status naming `files` and the command.
        Result<std::vector<std::string>> added = EditCanvas<std::vector<std::string>>(
            space, CanvasIdOf(args), [&](Json* canvas) -> Result<std::vector<std::string>> {
              Result<std::vector<std::string>> made = AddFileCards(
                  canvas, args["files"], PointArg(args, "at"), PointArg(args, "center"), nullptr);
              if (made.ok()) return made;
              return InvalidArgument("Invalid argument `files` of command `canvas.addFiles`: " +
                                     made.status().message());
            });
        if (!added.ok()) return reply(added.status());
        Json ids = Json::Array();
        // The ids are answered in the order AddFileCards returned them.
        for (const std::string& id : *added) ids.PushBack(id);
        reply(Json::Object({{"ids", std::move(ids)}}));
      })));

  // A single set is shared by every assets.ensureThumbnail call registered on this table.
  auto jobs = std::make_shared<ThumbnailJobs>();
  return table->Register(
      {"assets.ensureThumbnail",
       "Starts making the thumbnail of an image card without one, or of a video file card "
       "(background upkeep, not an undo step); answers whether a job started.",
       {kCanvasIdArg, IdArgSpec("id", true, "the card's id")}},
      WithSession(space, [space, loop, worker, jobs](WorkspaceSession& session, const Json& args,
                                                     Reply reply) {
        const std::string canvas_id = CanvasIdOf(args);
        const std::string id(args["id"].AsString());
        // Reads the current document. A missing canvas or card is answered with its kNotFound
        // status.
        Result<Json> card = FindCard(session.store().document()["root"], canvas_id, id);
        if (!card.ok()) return reply(card.status());
        const JobKind kind = ThumbnailJobFor(*card);
        // Example: canvas "c1" and card "k9" give the key "c1\nk9".
        const std::string key = canvas_id + "\n" + id;
        // The same answer covers a card that needs nothing and a card whose job is still running.
        if (kind == JobKind::kNone || jobs->running.count(key) > 0) {
          return reply(Json::Object({{"started", false}}));
        }
        auto job = std::make_shared<ThumbnailJob>(
            space, loop, worker, jobs, key, id,
            std::string((*card)["xynode"]["data"]["assetId"].AsString()), kind);
        job->Start(session);
        // The reply comes before the job finishes; the outcome appears only in the card's data or
        // the log.
        reply(Json::Object({{"started", true}}));
      }));
}

}  // namespace orvane
