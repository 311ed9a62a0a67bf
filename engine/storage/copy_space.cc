/*
 * Copies a space by chaining asynchronous reads on the source, each callback storing its result on
 * a shared `SpaceCopy` and starting the next step. The order is record, notes, assets, then
 * optionally the version list and each version's content one at a time, and finally a single write
 * transaction on the target. Each callback captures `shared_from_this()`, which keeps the copy
 * alive after `CopySpaceData` returns. A failed step hands its status to `done` and nothing after
 * it runs.
 */
#include "engine/storage/copy_space.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"

namespace orvane {

namespace {

// The copy in progress. Each step's callback holds the state and starts the next step.
struct SpaceCopy : std::enable_shared_from_this<SpaceCopy> {
  WorkspaceStorage* from;
  WorkspaceStorage* to;
  bool with_versions;
  std::function<void(Status)> done;

  Json workspace;
  std::vector<Json> notes;
  std::vector<AssetRecord> assets;
  std::vector<Json> versions;                 // newest first, as listed
  std::vector<std::optional<Json>> contents;  // parallel to `versions`

  void Start() {
    from->GetWorkspaceRecord([self = shared_from_this()](Result<std::optional<Json>> record) {
      if (!record.ok()) return self->done(record.status());
      // No record means no further reads and no write.
      if (!record->has_value()) return self->done(Status::Ok());  // nothing to copy
      self->workspace = std::move(**record);
      self->ReadNotes();
    });
  }

  void ReadNotes() {
    from->AllNotes([self = shared_from_this()](Result<std::vector<Json>> notes) {
      if (!notes.ok()) return self->done(notes.status());
      self->notes = std::move(notes).value();
      self->ReadAssets();
    });
  }

  void ReadAssets() {
    from->AssetOrphanStates([self = shared_from_this()](Result<std::vector<OrphanState>> states) {
      if (!states.ok()) return self->done(states.status());
      std::vector<std::string> ids;
      ids.reserve(states->size());
      // The ids come from the orphan states, so marked and unmarked assets alike are fetched.
      for (OrphanState& state : *states) ids.push_back(std::move(state.id));
      // Captures `self` again so the state outlives the outer callback.
      self->from->GetAssets(std::move(ids), [self](Result<std::vector<AssetRecord>> assets) {
        if (!assets.ok()) return self->done(assets.status());
        self->assets = std::move(assets).value();
        if (self->with_versions) {
          self->ReadVersions();
        } else {
          self->Write();
        }
      });
    });
  }

  void ReadVersions() {
    from->ListVersions([self = shared_from_this()](Result<std::vector<Json>> versions) {
      if (!versions.ok()) return self->done(versions.status());
      self->versions = std::move(versions).value();
      self->contents.reserve(self->versions.size());
      self->ReadNextContent();
    });
  }

  void ReadNextContent() {
    // `contents.size()` is the cursor: with three versions, contents are read for 0, 1 and 2, and
    // at 3 the write starts. Only one read is outstanding at a time.
    const size_t next = contents.size();
    if (next == versions.size()) return Write();
    from->GetVersionData(versions[next]["id"].AsInt(),
                         [self = shared_from_this()](Result<std::optional<Json>> content) {
                           if (!content.ok()) return self->done(content.status());
                           // A missing content is kept as nullopt so the indexes stay aligned with
                           // `versions`.
                           self->contents.push_back(std::move(content).value());
                           self->ReadNextContent();
                         });
  }

  void Write() {
    to->Transaction(
        [self = shared_from_this()](StorageTx& tx) -> Status {
          ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(self->workspace));
          ORVANE_RETURN_IF_ERROR(tx.PutNotes(self->notes));
          // A body runs at most once, so the bytes can move on instead of being copied.
          ORVANE_RETURN_IF_ERROR(tx.PutAssets(std::move(self->assets)));
          // Walks the newest-first list backwards, so the oldest version is added first and the
          // target's ids rise with age. The `i-- > 0` form does not run at all when the list is
          // empty.
          for (size_t i = self->versions.size(); i-- > 0;) {
            const std::optional<Json>& content = self->contents[i];
            if (!content.has_value()) continue;
            Json metadata = self->versions[i];
            // Dropped from both metadata and content so the target assigns its own id.
            metadata.Erase("id");
            Json data = *content;
            data.Erase("id");
            ORVANE_RETURN_IF_ERROR(tx.AddVersion(metadata, data).status());
          }
          return Status::Ok();
        },
        [self = shared_from_this()](Status status) { self->done(std::move(status)); });
  }
};

}  // namespace

void CopySpaceData(WorkspaceStorage& from, WorkspaceStorage& to, bool with_versions,
                   std::function<void(Status)> done) {
  // Made with `make_shared` so `shared_from_this()` works from `Start` on.
  auto copy = std::make_shared<SpaceCopy>();
  copy->from = &from;
  copy->to = &to;
  copy->with_versions = with_versions;
  copy->done = std::move(done);
  copy->Start();
}

}  // namespace orvane
