/*
 * Keeps a whole workspace in memory behind the StorageTx interface: a workspace record, notes by
 * id, assets with shared byte buffers, and a sync base. Each Transaction posts a task to the
 * executor. That task copies the state, runs the body on the copy through MemoryTx, and swaps the
 * copy in only when the body returns ok, so a failed body changes nothing. Posted tasks hold the
 * Shared block by shared_ptr. Version history is not stored: its methods report nothing and add
 * nothing.
 */
#include "engine/storage/memory_workspace_store.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/storage/document.h"

namespace orvane {

namespace {

// An asset with its bytes shared between copies of the state; the metadata is small and
// copied with it.
struct StoredAsset {
  AssetRecord meta;  // `bytes` left empty
  // Shared and const, so copying the state copies only the pointer. Putting an asset again makes a
  // new buffer rather than changing one that an older copy still holds.
  std::shared_ptr<const std::string> bytes;
};

// A missing or non-string id gives nullopt, which the put methods turn into InvalidArgument.
std::optional<std::string> StringId(const Json& record) {
  const Json* id = record.Find("id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return std::string(id->AsString());
}

// A missing or non-numeric orphanedAt gives nullopt.
std::optional<int64_t> OrphanedAtOf(const Json& note) {
  const Json* at = note.Find("orphanedAt");
  if (at == nullptr || !at->is_number()) return std::nullopt;
  return at->AsInt();
}

}  // namespace

// The whole state is copied at the start of every transaction, which is why asset bytes are held
// by pointer.
struct MemoryWorkspaceStore::State {
  std::optional<Json> workspace;
  // std::less<> lets a string_view or std::string look up a key without building a new string.
  std::map<std::string, Json, std::less<>> notes;
  std::map<std::string, StoredAsset, std::less<>> assets;
  std::optional<Json> sync_base;
};

struct MemoryWorkspaceStore::Shared {
  Executor* executor;
  State state;  // touched only by tasks on `executor`
};

namespace {

template <typename StateT>
class MemoryTx final : public StorageTx {
 public:
  // Holds a reference only, so the transaction must not outlive the state it was given.
  explicit MemoryTx(StateT* state) : s_(*state) {}

  Result<std::optional<Json>> GetWorkspaceRecord() override { return s_.workspace; }
  Status PutWorkspaceRecord(const Json& record) override {
    if (!StringId(record)) return InvalidArgument("Can't store a workspace record without an id");
    s_.workspace = record;
    return Status::Ok();
  }
  Status DeleteWorkspaceRecord() override {
    s_.workspace.reset();
    return Status::Ok();
  }

  // Ids repeated in the request come back once, in first-seen order. Unknown ids are skipped, so
  // the result can be shorter than `ids`.
  Result<std::vector<Json>> GetNotes(const std::vector<std::string>& ids) override {
    std::vector<Json> out;
    std::set<std::string_view> seen;
    for (const std::string& id : ids) {
      if (!seen.insert(id).second) continue;
      auto it = s_.notes.find(id);
      if (it != s_.notes.end()) out.push_back(it->second);
    }
    return out;
  }
  // Returned in id order, as std::map iterates.
  Result<std::vector<Json>> AllNotes() override {
    std::vector<Json> out;
    out.reserve(s_.notes.size());
    for (const auto& [id, note] : s_.notes) out.push_back(note);
    return out;
  }
  Status PutNotes(const std::vector<Json>& notes) override {
    // Checked first: a bad note stores nothing of the list.
    for (const Json& note : notes) {
      if (!StringId(note)) return InvalidArgument("Can't store a note without an id");
    }
    // insert_or_assign replaces a stored note with the same id, and within one list the last note
    // with an id wins.
    for (const Json& note : notes) s_.notes.insert_or_assign(*StringId(note), note);
    return Status::Ok();
  }
  Status DeleteNotes(const std::vector<std::string>& ids) override {
    // Unknown ids are ignored.
    for (const std::string& id : ids) s_.notes.erase(id);
    return Status::Ok();
  }
  Status ClearNotes() override {
    s_.notes.clear();
    return Status::Ok();
  }
  Result<std::vector<OrphanState>> NoteOrphanStates() override {
    std::vector<OrphanState> out;
    out.reserve(s_.notes.size());
    for (const auto& [id, note] : s_.notes) out.push_back({id, OrphanedAtOf(note)});
    return out;
  }

  // `pick` sees the full size and chooses the span, which is then clamped into the buffer. With 10
  // bytes and a pick of (8, 5), the part is bytes 8 and 9; a negative offset starts at 0. An
  // unknown id gives an empty optional, not an error.
  Result<std::optional<AssetPart>> ReadAssetPart(const std::string& id,
                                                 const AssetSpanPicker& pick) override {
    auto it = s_.assets.find(id);
    if (it == s_.assets.end()) return std::optional<AssetPart>();
    const std::string& bytes = *it->second.bytes;
    const int64_t size = static_cast<int64_t>(bytes.size());
    auto [offset, length] = pick(size);
    offset = std::clamp<int64_t>(offset, 0, size);
    length = std::clamp<int64_t>(length, 0, size - offset);
    return std::optional<AssetPart>(
        AssetPart{it->second.meta.mime_type, size, it->second.meta.created_at, offset,
                  bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(length))});
  }
  Result<std::vector<AssetRecord>> GetAssets(const std::vector<std::string>& ids) override {
    std::vector<AssetRecord> out;
    std::set<std::string_view> seen;
    for (const std::string& id : ids) {
      if (!seen.insert(id).second) continue;
      auto it = s_.assets.find(id);
      if (it == s_.assets.end()) continue;
      // Callers receive the bytes inside the record, so the shared buffer is copied back into it
      // here.
      AssetRecord asset = it->second.meta;
      asset.bytes = *it->second.bytes;
      out.push_back(std::move(asset));
    }
    return out;
  }
  Status PutAssets(std::vector<AssetRecord> assets) override {
    for (AssetRecord& asset : assets) {
      // The bytes move into a new shared buffer. clear() then makes meta.bytes empty, since a
      // moved-from string has no set value.
      auto bytes = std::make_shared<const std::string>(std::move(asset.bytes));
      asset.bytes.clear();
      // The id is copied out first because `asset` is moved into the StoredAsset in the same call.
      std::string id = asset.id;
      s_.assets.insert_or_assign(std::move(id), StoredAsset{std::move(asset), std::move(bytes)});
    }
    return Status::Ok();
  }
  Status DeleteAssets(const std::vector<std::string>& ids) override {
    for (const std::string& id : ids) s_.assets.erase(id);
    return Status::Ok();
  }
  Status ClearAssets() override {
    s_.assets.clear();
    return Status::Ok();
  }
  Result<std::vector<OrphanState>> AssetOrphanStates() override {
    std::vector<OrphanState> out;
    out.reserve(s_.assets.size());
    for (const auto& [id, asset] : s_.assets) out.push_back({id, asset.meta.orphaned_at});
    return out;
  }
  Status SetAssetsOrphaned(const std::vector<std::string>& ids,
                           std::optional<int64_t> time) override {
    for (const std::string& id : ids) {
      auto it = s_.assets.find(id);
      // Unknown ids are skipped without error, and a nullopt `time` clears the mark.
      if (it != s_.assets.end()) it->second.meta.orphaned_at = time;
    }
    return Status::Ok();
  }
  Result<int64_t> AssetBytes() override {
    int64_t total = 0;
    // Sums each asset's recorded `size`, not the length of its stored bytes.
    for (const auto& [id, asset] : s_.assets) total += asset.meta.size;
    return total;
  }
  Result<std::vector<std::string>> PendingCloudAssetIds() override {
    std::vector<std::string> out;
    for (const auto& [id, asset] : s_.assets) {
      if (asset.meta.cloud == CloudState::kPending) out.push_back(id);
    }
    return out;
  }
  Status SetAssetsCloudState(const std::vector<std::string>& ids, CloudState state) override {
    for (const std::string& id : ids) {
      auto it = s_.assets.find(id);
      if (it != s_.assets.end()) it->second.meta.cloud = state;
    }
    return Status::Ok();
  }

  // Versions are not kept: lists are empty, counts and new ids are 0, and lookups find nothing.
  Result<std::vector<Json>> ListVersions() override { return std::vector<Json>(); }
  Result<int64_t> CountVersionsOnDay(std::string_view) override { return int64_t{0}; }
  Result<int64_t> AddVersion(const Json&, const Json&) override { return int64_t{0}; }
  Result<int64_t> AddVersionText(const Json&, std::string) override { return int64_t{0}; }
  Result<std::optional<Json>> GetVersionData(int64_t) override { return std::optional<Json>(); }
  Result<bool> HasVersionData(int64_t) override { return false; }
  Status DeleteVersions(const std::vector<int64_t>&) override { return Status::Ok(); }

  Result<std::optional<Json>> GetSyncBase() override { return s_.sync_base; }
  // Like the workspace record, a sync base needs a string id.
  Status PutSyncBase(const Json& record) override {
    if (!StringId(record)) return InvalidArgument("Can't store a sync state without an id");
    s_.sync_base = record;
    return Status::Ok();
  }
  Status DeleteSyncBase() override {
    s_.sync_base.reset();
    return Status::Ok();
  }

 private:
  StateT& s_;
};

}  // namespace

// The state starts empty, with no workspace record until one is put or the document constructor
// sets it.
MemoryWorkspaceStore::MemoryWorkspaceStore(Executor* executor)
    : shared_(std::make_shared<Shared>(Shared{executor, State{}})) {}

MemoryWorkspaceStore::MemoryWorkspaceStore(Executor* executor, const Json& document,
                                           const std::vector<Json>& notes, int64_t now_ms)
    : MemoryWorkspaceStore(executor) {
  // Written directly, since no transaction can have been posted yet while the constructor runs.
  State& state = shared_->state;
  state.workspace = ToWorkspaceRecord(document, now_ms);
  for (const Json& note : notes) {
    // Notes without a string id are dropped silently here, whereas PutNotes fails on them. A later
    // note with the same id replaces an earlier one.
    if (std::optional<std::string> id = StringId(note)) {
      state.notes.insert_or_assign(std::move(*id), note);
    }
  }
}

MemoryWorkspaceStore::~MemoryWorkspaceStore() = default;

void MemoryWorkspaceStore::Transaction(Body body, Done done) {
  // Capturing `shared` by value keeps the state alive until the task has run.
  shared_->executor->Post([shared = shared_, body = std::move(body), done = std::move(done)]() {
    // The body works on a copy, so a body that puts notes and then returns an error leaves the
    // stored notes as they were.
    State scratch = shared->state;
    MemoryTx<State> tx(&scratch);
    Status status = body(tx);
    if (status.ok()) shared->state = std::move(scratch);
    // done runs on the executor, after the copy has been committed or dropped.
    done(status);
  });
}

void MemoryWorkspaceStore::Destroy(Done done) {
  shared_->executor->Post([shared = shared_, done = std::move(done)]() {
    // Replaces every member with an empty State, assets and sync base included, then reports
    // success.
    shared->state = State{};
    done(Status::Ok());
  });
}

}  // namespace orvane
