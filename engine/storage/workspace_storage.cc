/*
 * Defines the StorageTx operations built from its own virtual calls, and the WorkspaceStorage
 * single operations. Each single operation wraps one StorageTx call in its own queued transaction.
 * Reads go through Run, which carries the body's value back to the callback. Writes go through
 * Transaction and report only a Status. Arguments are moved into the body lambda because the body
 * runs later on the store's thread, and `done` gets the outcome on the reply executor once the
 * transaction has settled.
 */
#include "engine/storage/workspace_storage.h"

#include <string>
#include <utility>

#include "engine/storage/document.h"

namespace orvane {

// Builds the kNewerSchema status. For example, found 5 and supported 3 give "The database is at
// version 5; this app reads up to version 3."
Status NewerSchemaError(int64_t found, int64_t supported) {
  return Status(ErrorKind::kNewerSchema, "The database is at version " + std::to_string(found) +
                                             "; this app reads up to version " +
                                             std::to_string(supported) + ".");
}

// Every state other than kUploaded is named "pending", so both enum values survive a round trip
// through CloudStateFromName.
std::string_view CloudStateName(CloudState state) {
  return state == CloudState::kUploaded ? "uploaded" : "pending";
}

CloudState CloudStateFromName(std::string_view name) {
  // The match is exact and case-sensitive, so "Uploaded" or an empty name yields kPending.
  return name == "uploaded" ? CloudState::kUploaded : CloudState::kPending;
}

// --- StorageTx: operations defined by the others ---

Result<std::optional<Json>> StorageTx::GetNote(const std::string& id) {
  // Reuses the batch read with a single id. GetNotes skips ids that do not exist, so an unknown id
  // gives an empty vector and therefore an empty optional, not an error.
  ORVANE_ASSIGN_OR_RETURN(std::vector<Json> notes, GetNotes({id}));
  if (notes.empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(notes.front()));
}

Status StorageTx::SetNotesOrphaned(const std::vector<std::string>& ids,
                                   std::optional<int64_t> time) {
  // Read-modify-write inside the caller's transaction. Only existing notes come back, so missing
  // ids drop out here and no note is created for them.
  ORVANE_ASSIGN_OR_RETURN(std::vector<Json> notes, GetNotes(ids));
  for (Json& note : notes) {
    if (time.has_value()) {
      note.Set("orphanedAt", *time);
    } else {
      // An empty time erases the member rather than storing a null, so the rewritten record has no
      // orphanedAt member at all.
      note.Erase("orphanedAt");
    }
  }
  // Each note is stored whole, so every member other than orphanedAt is kept as it was read. When
  // none of the ids exist, PutNotes gets an empty list and writes nothing.
  return PutNotes(notes);
}

Result<std::optional<AssetRecord>> StorageTx::GetAsset(const std::string& id) {
  // Same pattern as GetNote: an id absent from the store gives an empty optional.
  ORVANE_ASSIGN_OR_RETURN(std::vector<AssetRecord> assets, GetAssets({id}));
  if (assets.empty()) return std::optional<AssetRecord>();
  return std::optional<AssetRecord>(std::move(assets.front()));
}

// --- WorkspaceStorage: single operations ---

void WorkspaceStorage::LoadWorkspace(Callback<std::optional<Json>> done) {
  // The read is queued like any write, so it sees every change queued before it.
  Run<std::optional<Json>>(
      [](StorageTx& tx) -> Result<std::optional<Json>> {
        ORVANE_ASSIGN_OR_RETURN(std::optional<Json> record, tx.GetWorkspaceRecord());
        // A fresh space has no workspace record, which is reported as an OK empty optional.
        if (!record.has_value()) return std::optional<Json>();
        // Converts the stored record back into the document; no validation happens here.
        return FromWorkspaceRecord(*record);
      },
      std::move(done));
}

void WorkspaceStorage::SaveWorkspace(Json document, int64_t now_ms, Done done) {
  // The record is made on the store's thread: only the store's thread touches it.
  Transaction(
      [document = std::move(document), now_ms](StorageTx& tx) {
        // The record is stamped with the now_ms given at call time, not with the time the store
        // reaches the body.
        return tx.PutWorkspaceRecord(ToWorkspaceRecord(document, now_ms));
      },
      std::move(done));
}

void WorkspaceStorage::GetWorkspaceRecord(Callback<std::optional<Json>> done) {
  // Returns the raw record, unlike LoadWorkspace, which converts it to the document.
  Run<std::optional<Json>>([](StorageTx& tx) { return tx.GetWorkspaceRecord(); }, std::move(done));
}

void WorkspaceStorage::GetNote(std::string id, Callback<std::optional<Json>> done) {
  // The id is moved into the lambda because the body runs on the store's thread after this call
  // has returned.
  Run<std::optional<Json>>([id = std::move(id)](StorageTx& tx) { return tx.GetNote(id); },
                           std::move(done));
}

void WorkspaceStorage::GetNotes(std::vector<std::string> ids, Callback<std::vector<Json>> done) {
  Run<std::vector<Json>>([ids = std::move(ids)](StorageTx& tx) { return tx.GetNotes(ids); },
                         std::move(done));
}

void WorkspaceStorage::AllNotes(Callback<std::vector<Json>> done) {
  Run<std::vector<Json>>([](StorageTx& tx) { return tx.AllNotes(); }, std::move(done));
}

void WorkspaceStorage::PutNotes(std::vector<Json> notes, Done done) {
  // The notes are moved into the body, so edits the caller makes to its own values after this call
  // do not reach the stored records.
  Transaction([notes = std::move(notes)](StorageTx& tx) { return tx.PutNotes(notes); },
              std::move(done));
}

void WorkspaceStorage::DeleteNotes(std::vector<std::string> ids, Done done) {
  Transaction([ids = std::move(ids)](StorageTx& tx) { return tx.DeleteNotes(ids); },
              std::move(done));
}

void WorkspaceStorage::GetAssets(std::vector<std::string> ids,
                                 Callback<std::vector<AssetRecord>> done) {
  Run<std::vector<AssetRecord>>([ids = std::move(ids)](StorageTx& tx) { return tx.GetAssets(ids); },
                                std::move(done));
}

void WorkspaceStorage::AssetOrphanStates(Callback<std::vector<OrphanState>> done) {
  Run<std::vector<OrphanState>>([](StorageTx& tx) { return tx.AssetOrphanStates(); },
                                std::move(done));
}

void WorkspaceStorage::ListVersions(Callback<std::vector<Json>> done) {
  Run<std::vector<Json>>([](StorageTx& tx) { return tx.ListVersions(); }, std::move(done));
}

void WorkspaceStorage::GetVersionData(int64_t id, Callback<std::optional<Json>> done) {
  // The version id is captured by value. A version that does not exist reaches `done` as an empty
  // optional.
  Run<std::optional<Json>>([id](StorageTx& tx) { return tx.GetVersionData(id); }, std::move(done));
}

}  // namespace orvane
