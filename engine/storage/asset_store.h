// The files of one space: pictures, documents, media and what the program derives from them,
// each stored once under the SHA-256 of its bytes.
//
// The document and the notes refer to assets by id only, so the same file dropped twice is
// stored once and versions and copies cost nothing. An asset no longer referenced by the
// document, a note or a version is marked orphaned by the sweep and deleted a week later;
// putting it again (or using it again) removes the mark.
//
// Callbacks run on the engine loop, later than the call; storage work runs on the store's
// thread (hashing included, so a large file does not hold up the loop).
//
// Thread-safety: lives on the engine loop; not thread-safe.
#ifndef ORVANE_ENGINE_STORAGE_ASSET_STORE_H_
#define ORVANE_ENGINE_STORAGE_ASSET_STORE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/status.h"
#include "engine/storage/workspace_storage.h"

namespace orvane {

inline constexpr std::string_view kDefaultMimeType = "application/octet-stream";

// An asset id: 64 lower-case hexadecimal digits.
bool IsAssetId(std::string_view id);

struct AssetInfo {
  int64_t created_at = 0;
  std::string mime_type;
  int64_t size = 0;
  bool operator==(const AssetInfo&) const = default;
};

struct AssetSweepCounts {
  int64_t orphaned = 0;
  int64_t restored = 0;
  int64_t purged = 0;
  bool operator==(const AssetSweepCounts&) const = default;
};

class AssetStore {
 public:
  template <typename T>
  using Callback = WorkspaceStorage::Callback<T>;

  // `storage` is shared with the session; `clock` must outlive the store.
  AssetStore(std::shared_ptr<WorkspaceStorage> storage, Clock* clock);

  // Stores `bytes` and answers their id. An asset already stored under that id is kept (its
  // orphan mark removed); otherwise a new record (`mime_type`, or application/octet-stream
  // when empty; size; created now; cloud pending) is written.
  void Put(std::string bytes, std::string mime_type, Callback<std::string> done);

  // The stored bytes with their MIME type, or none.
  struct Blob {
    std::string bytes;
    std::string mime_type;
  };
  void GetLocal(std::string id, Callback<std::optional<Blob>> done);
  // As GetLocal: this store has no cloud uploader or demo folder to fetch missing assets from.
  void Get(std::string id, Callback<std::optional<Blob>> done) {
    GetLocal(std::move(id), std::move(done));
  }
  // The asset's facts and the span of its bytes that `pick` chooses from its size (run on the
  // store's thread), or none. Reads only that span: a byte range or the facts of a large file
  // cost their own size, not the file's.
  void ReadPart(std::string id, AssetSpanPicker pick, Callback<std::optional<AssetPart>> done);
  void CloudStateOf(std::string id, Callback<std::optional<CloudState>> done);
  void Info(std::string id, Callback<std::optional<AssetInfo>> done);

  // The orphan sweep over assets with the live set `live_ids`, in one storage transaction.
  void CollectGarbage(std::vector<std::string> live_ids, Callback<AssetSweepCounts> done);

 private:
  std::shared_ptr<WorkspaceStorage> storage_;
  Clock* clock_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_ASSET_STORE_H_
