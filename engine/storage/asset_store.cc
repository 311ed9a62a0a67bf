/*
 * Stores a space's files under the SHA-256 hex digest of their bytes. Each operation is a lambda
 * that `WorkspaceStorage::Run` executes against a `StorageTx`, and its result or error comes back
 * through the callback. `Put` hashes the bytes and then reuses or writes a record. The readers
 * look a record up by id and answer an empty optional when there is none. `CollectGarbage` feeds
 * the stored orphan states and the caller's live set to `PlanOrphanSweep`, then applies the three
 * lists it returns.
 */
#include "engine/storage/asset_store.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/core/hash.h"
#include "engine/storage/notes_store.h"
#include "engine/storage/orphan_sweep.h"

namespace orvane {

// Only exactly 64 characters pass, each a digit or a lower-case a to f; upper-case hex and the
// empty string both fail.
bool IsAssetId(std::string_view id) {
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

AssetStore::AssetStore(std::shared_ptr<WorkspaceStorage> storage, Clock* clock)
    : storage_(std::move(storage)), clock_(clock) {}

void AssetStore::Put(std::string bytes, std::string mime_type, Callback<std::string> done) {
  // Read on the calling thread before the work is queued, so a new record's `created_at` is the
  // time of the call, not of the transaction.
  const int64_t now = clock_->NowMs();
  // The bytes sit behind a `shared_ptr` so the captured lambda carries a pointer; the body moves
  // them into the record once.
  auto shared = std::make_shared<std::string>(std::move(bytes));
  storage_->Run<std::string>(
      [shared, mime_type = std::move(mime_type), now](StorageTx& tx) -> Result<std::string> {
        // The id depends on the bytes alone, so the same bytes under any MIME type map to the same
        // record.
        std::string id = Sha256Hex(*shared);
        ORVANE_ASSIGN_OR_RETURN(std::optional<AssetRecord> existing, tx.GetAsset(id));
        // An existing record wins: its MIME type, `created_at` and cloud state stay as they were,
        // even when this call passed another MIME type. Only an orphan mark is cleared, so a
        // re-put asset is not purged by a later sweep.
        if (existing.has_value()) {
          if (existing->orphaned_at.has_value()) {
            ORVANE_RETURN_IF_ERROR(tx.SetAssetsOrphaned({id}, std::nullopt));
          }
          return id;
        }
        AssetRecord record;
        record.id = id;
        // Taken before the next line moves the bytes out of `*shared`.
        record.size = static_cast<int64_t>(shared->size());
        record.bytes = std::move(*shared);
        record.mime_type = mime_type.empty() ? std::string(kDefaultMimeType) : mime_type;
        record.created_at = now;
        record.cloud = CloudState::kPending;
        std::vector<AssetRecord> one;
        one.push_back(std::move(record));
        ORVANE_RETURN_IF_ERROR(tx.PutAssets(std::move(one)));
        return id;
      },
      std::move(done));
}

void AssetStore::GetLocal(std::string id, Callback<std::optional<Blob>> done) {
  storage_->Run<std::optional<Blob>>(
      [id = std::move(id)](StorageTx& tx) -> Result<std::optional<Blob>> {
        ORVANE_ASSIGN_OR_RETURN(std::optional<AssetRecord> asset, tx.GetAsset(id));
        // An unknown id is an empty optional, not an error.
        if (!asset.has_value()) return std::optional<Blob>();
        return std::optional<Blob>(Blob{std::move(asset->bytes), std::move(asset->mime_type)});
      },
      std::move(done));
}

void AssetStore::ReadPart(std::string id, AssetSpanPicker pick,
                          Callback<std::optional<AssetPart>> done) {
  // The picker is handed to the transaction, so it runs where the size is known.
  storage_->Run<std::optional<AssetPart>>([id = std::move(id), pick = std::move(pick)](
                                              StorageTx& tx) { return tx.ReadAssetPart(id, pick); },
                                          std::move(done));
}

void AssetStore::CloudStateOf(std::string id, Callback<std::optional<CloudState>> done) {
  storage_->Run<std::optional<CloudState>>(
      [id = std::move(id)](StorageTx& tx) -> Result<std::optional<CloudState>> {
        ORVANE_ASSIGN_OR_RETURN(std::optional<AssetRecord> asset, tx.GetAsset(id));
        if (!asset.has_value()) return std::optional<CloudState>();
        return std::optional<CloudState>(asset->cloud);
      },
      std::move(done));
}

void AssetStore::Info(std::string id, Callback<std::optional<AssetInfo>> done) {
  storage_->Run<std::optional<AssetInfo>>(
      [id = std::move(id)](StorageTx& tx) -> Result<std::optional<AssetInfo>> {
        // The facts only: a large file's bytes are not read.
        ORVANE_ASSIGN_OR_RETURN(std::optional<AssetPart> part, tx.ReadAssetPart(id, [](int64_t) {
          // Ignores the size and picks the empty span at 0, so only `created_at`, `mime_type` and
          // `size` of the part are used.
          return std::pair<int64_t, int64_t>(0, 0);
        }));
        if (!part.has_value()) return std::optional<AssetInfo>();
        return std::optional<AssetInfo>(
            AssetInfo{part->created_at, std::move(part->mime_type), part->size});
      },
      std::move(done));
}

void AssetStore::CollectGarbage(std::vector<std::string> live_ids,
                                Callback<AssetSweepCounts> done) {
  // The orphan marks written by this sweep carry this time, and the plan measures purge ages
  // against it.
  const int64_t now = clock_->NowMs();
  // Duplicate live ids collapse in the set.
  std::unordered_set<std::string> in_use(std::make_move_iterator(live_ids.begin()),
                                         std::make_move_iterator(live_ids.end()));
  storage_->Run<AssetSweepCounts>(
      [in_use = std::move(in_use), now](StorageTx& tx) -> Result<AssetSweepCounts> {
        // The states of all stored assets, marked or not, so the plan can both mark and restore.
        ORVANE_ASSIGN_OR_RETURN(std::vector<OrphanState> states, tx.AssetOrphanStates());
        OrphanPlan plan = PlanOrphanSweep(std::move(states), in_use, now, kOrphanPurgeDelayMs);
        // Any failing step returns its error at once and the steps after it do not run.
        ORVANE_RETURN_IF_ERROR(tx.SetAssetsOrphaned(plan.orphan, now));
        ORVANE_RETURN_IF_ERROR(tx.SetAssetsOrphaned(plan.restore, std::nullopt));
        ORVANE_RETURN_IF_ERROR(tx.DeleteAssets(plan.purge));
        // For example, a sweep that marks two assets answers {2, 0, 0}, as the test expects.
        return AssetSweepCounts{static_cast<int64_t>(plan.orphan.size()),
                                static_cast<int64_t>(plan.restore.size()),
                                static_cast<int64_t>(plan.purge.size())};
      },
      std::move(done));
}

}  // namespace orvane
