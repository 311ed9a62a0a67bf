/*
 * Stores a workspace's records, notes, assets, versions and sync state in SQL tables through a
 * SqlBridge, with every operation running inside a transaction. Open first migrates the schema on
 * the io executor, and only on success hands a store to the reply executor. Each Transaction then
 * runs its body on io between BEGIN IMMEDIATE and COMMIT, rolling back on any failure, through a
 * short-lived SqlTx that turns each storage call into statements on the bridge. The bridge, the
 * executors, the destroyed flag and a cache of the last written workspace record live in one
 * Shared block held by every posted closure. That cache lets reads skip reparsing the large
 * workspace record, and it lets versions reuse the root's text.
 */
#include "engine/storage/sql_workspace_store.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

namespace {

// --- Schema ---

struct MigrationStep {
  // The schema version reached once this step's statements have run; Migrate runs every step whose
  // to_version is above the stored user_version.
  int64_t to_version;
  std::vector<std::string_view> statements;
};

// Steps are in ascending to_version order, and a later step only adds to the earlier ones, so a
// database at user_version 1 runs steps 2 and 3 only; step 3's DEFAULT makes existing assets
// 'pending'.
const std::vector<MigrationStep>& MigrationSteps() {
  // A function-local static, built on the first call and shared by every later Migrate.
  static const std::vector<MigrationStep> steps = {
      {1,
       {
           "CREATE TABLE workspace (id TEXT PRIMARY KEY, record TEXT NOT NULL)",
           "CREATE TABLE notes (id TEXT PRIMARY KEY, record TEXT NOT NULL, orphaned_at INTEGER)",
           "CREATE TABLE assets (id TEXT PRIMARY KEY, mime_type TEXT NOT NULL, size INTEGER NOT "
           "NULL, created_at INTEGER NOT NULL, orphaned_at INTEGER, data BLOB NOT NULL)",
           "CREATE TABLE versions (id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER NOT "
           "NULL, day TEXT NOT NULL, record TEXT NOT NULL)",
           "CREATE INDEX versions_day ON versions (day)",
           "CREATE INDEX versions_created_at ON versions (created_at)",
           "CREATE TABLE version_data (id INTEGER PRIMARY KEY, data TEXT NOT NULL)",
       }},
      {2,
       {
           "CREATE TABLE sync_base (id TEXT PRIMARY KEY, record TEXT NOT NULL)",
       }},
      {3,
       {
           "ALTER TABLE assets ADD COLUMN cloud TEXT NOT NULL DEFAULT 'pending'",
           "CREATE INDEX assets_cloud ON assets (cloud)",
       }},
  };
  return steps;
}

// A statement without parameters, for fixed SQL such as BEGIN, COMMIT, ROLLBACK and the schema
// steps.
SqlStatement Plain(std::string_view sql) { return SqlStatement{std::string(sql), {}}; }

// --- Values ---

SqlValue OptionalInt(std::optional<int64_t> value) {
  // nullopt binds as SQL NULL, so clearing a mark stores NULL rather than 0.
  if (!value.has_value()) return SqlValue();
  return SqlValue(*value);
}

// A JSON number as an INTEGER when it is one, else a REAL; anything else as NULL.
SqlValue NumberOrNull(const Json* value) {
  // A missing member or a non-number (string, null, object) becomes NULL, so a note with a
  // non-numeric orphanedAt is stored unmarked.
  if (value == nullptr || !value->is_number()) return SqlValue();
  if (value->is_int()) return SqlValue(value->AsInt());
  return SqlValue(value->AsDouble());
}

// The string `id` of a record about to be stored.
Result<std::string> RecordId(const Json& record, std::string_view what) {
  // Only a string id passes: a record with a numeric id fails here, before any statement is built.
  const Json* id = record.Find("id");
  if (id == nullptr || !id->is_string()) {
    return InvalidArgument("Can't store a " + std::string(what) + " without an id");
  }
  return std::string(id->AsString());
}

// Serialises into a fresh string each time, unlike WriteRecord, which reuses the cache's buffer.
std::string JsonText(const Json& value) {
  std::string text;
  WriteJson(value, &text);
  return text;
}

// Every missing or ill-typed column becomes this one database error naming the column, so a read
// stops at the first bad value.
Status UnexpectedColumn(std::string_view column) {
  return DatabaseError("The database returned an unexpected value for \"" + std::string(column) +
                       "\"");
}

// An INTEGER column (a REAL is truncated, as JavaScript's number would be read and stored
// back); nullopt for NULL.
Result<std::optional<int64_t>> OptionalIntColumn(const SqlRow& row, std::string_view column) {
  // A column absent from the row is an error, which is not the same as a present NULL; that one
  // gives nullopt.
  const SqlValue* value = FindColumn(row, column);
  if (value == nullptr) return UnexpectedColumn(column);
  if (std::holds_alternative<std::monostate>(*value)) return std::optional<int64_t>();
  if (const int64_t* i = std::get_if<int64_t>(value)) return std::optional<int64_t>(*i);
  if (const double* d = std::get_if<double>(value)) {
    // Converted through Json's integer reading, so a stored 12.9 comes back as 12.
    return std::optional<int64_t>(Json(*d).AsInt());
  }
  // TEXT and BLOB values are refused, never parsed as numbers.
  return UnexpectedColumn(column);
}

// For NOT NULL columns and aggregates: NULL is an error here too.
Result<int64_t> IntColumn(const SqlRow& row, std::string_view column) {
  ORVANE_ASSIGN_OR_RETURN(std::optional<int64_t> value, OptionalIntColumn(row, column));
  if (!value.has_value()) return UnexpectedColumn(column);
  return *value;
}

// Only TEXT is accepted: an INTEGER in an id column fails rather than being converted.
Result<std::string> TextColumn(const SqlRow& row, std::string_view column) {
  const SqlValue* value = FindColumn(row, column);
  if (value == nullptr) return UnexpectedColumn(column);
  if (const std::string* s = std::get_if<std::string>(value)) return *s;
  return UnexpectedColumn(column);
}

// The JSON text of a TEXT column, parsed. A text that does not parse fails the read.
Result<Json> JsonColumn(const SqlRow& row, std::string_view column) {
  const SqlValue* value = FindColumn(row, column);
  if (value == nullptr) return UnexpectedColumn(column);
  const std::string* text = std::get_if<std::string>(value);
  if (text == nullptr) return UnexpectedColumn(column);
  // A parse failure is returned as is, so one bad row fails the whole call that reads it.
  return ParseJson(*text);
}

// A stored JSON object with `id` set first (the versions table keeps ids only as a column).
Result<Json> WithIdFirst(int64_t id, const Json& stored) {
  // An array or scalar stored as a version fails rather than being wrapped.
  if (!stored.is_object()) {
    return Status(ErrorKind::kParse, "A stored version is not a JSON object");
  }
  // Starting from id and skipping any stored id puts id first and makes the column's value win
  // over one kept in the text.
  Json out = Json::Object({{"id", id}});
  for (const auto& [key, value] : stored.members()) {
    if (key != "id") out.Set(key, value);
  }
  return out;
}

// Fills an AssetRecord from a `SELECT *` row; every column but cloud must be present with its
// expected type.
Result<AssetRecord> AssetFromRow(const SqlRow& row) {
  AssetRecord asset;
  ORVANE_ASSIGN_OR_RETURN(asset.id, TextColumn(row, "id"));
  ORVANE_ASSIGN_OR_RETURN(asset.mime_type, TextColumn(row, "mime_type"));
  ORVANE_ASSIGN_OR_RETURN(asset.size, IntColumn(row, "size"));
  ORVANE_ASSIGN_OR_RETURN(asset.created_at, IntColumn(row, "created_at"));
  ORVANE_ASSIGN_OR_RETURN(asset.orphaned_at, OptionalIntColumn(row, "orphaned_at"));
  const SqlValue* cloud = FindColumn(row, "cloud");
  // A missing or non-text cloud value is passed on as the empty name instead of failing the read;
  // CloudStateFromName decides what that means.
  const std::string* cloud_word = cloud ? std::get_if<std::string>(cloud) : nullptr;
  asset.cloud = CloudStateFromName(cloud_word ? std::string_view(*cloud_word) : "");
  const SqlValue* data = FindColumn(row, "data");
  if (data == nullptr) return UnexpectedColumn("data");
  if (const SqlBlob* blob = std::get_if<SqlBlob>(data)) {
    asset.bytes = blob->bytes;
  } else if (const std::string* text = std::get_if<std::string>(data)) {
    asset.bytes = *text;  // bytes written as TEXT by another writer: still the file's bytes
  } else {
    return UnexpectedColumn("data");
  }
  return asset;
}

// The parsed `record` of every row.
Result<std::vector<Json>> Records(const std::vector<SqlRow>& rows) {
  // Stops at the first row whose record is missing or does not parse; rows keep the order Select
  // gave them.
  std::vector<Json> records;
  records.reserve(rows.size());
  for (const SqlRow& row : rows) {
    ORVANE_ASSIGN_OR_RETURN(Json record, JsonColumn(row, "record"));
    records.push_back(std::move(record));
  }
  return records;
}

// Only id and orphaned_at are read, for PlanOrphanSweep; a NULL orphaned_at means unmarked.
Result<std::vector<OrphanState>> OrphanStatesFromRows(const std::vector<SqlRow>& rows) {
  std::vector<OrphanState> states;
  states.reserve(rows.size());
  for (const SqlRow& row : rows) {
    OrphanState state;
    ORVANE_ASSIGN_OR_RETURN(state.id, TextColumn(row, "id"));
    ORVANE_ASSIGN_OR_RETURN(state.orphaned_at, OptionalIntColumn(row, "orphaned_at"));
    states.push_back(std::move(state));
  }
  return states;
}

// "?, ?, ?" for `n` ids.
std::string Placeholders(size_t n) {
  // For example, n = 3 gives "?, ?, ?", seven characters within the nine reserved; n = 0 gives an
  // empty string.
  std::string out;
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += '?';
  }
  return out;
}

// Binds each id of the slice as its own parameter, in order, matching the placeholders; here Id is
// std::string or int64_t, both SqlValue alternatives.
template <typename Id>
std::vector<SqlValue> IdParams(std::span<const Id> ids) {
  std::vector<SqlValue> params;
  params.reserve(ids.size());
  for (const Id& id : ids) params.emplace_back(id);
  return params;
}

// The workspace record as this store last wrote it. The record is the whole document
// (megabytes): reading it back means parsing it, and a version needs its root's text. `record`
// is the parse of `text` and its root's text lies inside `text`; while the stored text equals
// `text`, a read returns `record` without parsing.
// Lives on the storage thread; a rolled-back write leaves a cache that no longer matches the
// database, which the next read detects by comparing texts.
struct RecordCache {
  // True only while `text` and `record` describe what a successful put stored; a delete, an empty
  // table, a mismatched read or a new put clears it first.
  bool valid = false;
  std::string text;  // its capacity is reused from save to save (fresh pages are slow)
  Json record;
  // Byte offset and length of the root value inside `text`; a size of 0 means the record had no
  // root, and KnownJsonText then knows nothing.
  size_t root_at = 0;
  size_t root_size = 0;
  // The JSON text of the last note written, kept for its capacity only: a note's text is
  // written into it, lent to the statement and taken back.
  std::string note_text;
};

// WriteJson(record) for an object, with where the value of its `root` member lies in the text.
void WriteRecord(const Json& record, RecordCache* cache) {
  // The text built here is exactly the text stored, so a later read can compare the stored value
  // with it byte for byte.
  std::string& out = cache->text;
  out.clear();
  out.push_back('{');
  bool first = true;
  // Reset first, so a record without root leaves size 0 rather than the previous save's span.
  cache->root_size = 0;
  for (const auto& [key, value] : record.members()) {
    if (!first) out.push_back(',');
    first = false;
    AppendJsonString(key, &out);
    out.push_back(':');
    // Taken after the colon, so the span covers exactly the text WriteJson appends for the value.
    const size_t at = out.size();
    WriteJson(value, &out);
    if (key == "root") {
      cache->root_at = at;
      cache->root_size = out.size() - at;
    }
  }
  out.push_back('}');
}

// --- The transaction context ---

class SqlTx final : public StorageTx {
 public:
  // Holds references only: the bridge and the cache belong to Shared, and a SqlTx lives for one
  // RunTransaction call on the io executor.
  SqlTx(SqlBridge& bridge, RecordCache& cache) : bridge_(bridge), cache_(cache) {}

  Result<std::optional<Json>> GetWorkspaceRecord() override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            bridge_.Select("SELECT record FROM workspace", {}));
    // No row: the cache no longer describes the database, so it is dropped.
    if (rows.empty()) {
      cache_.valid = false;
      return std::optional<Json>();
    }
    if (cache_.valid) {
      // Comparing texts is a memcmp; parsing them is the cost this cache avoids.
      const SqlValue* value = FindColumn(rows.front(), "record");
      const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
      // The stored text still equals what the last successful put wrote, so a copy of the cached
      // parse is the right answer.
      if (text != nullptr && *text == cache_.text) return std::optional<Json>(cache_.record);
      // A mismatch, for example after a rolled-back put: parse below, and leave the cache invalid,
      // since only a put fills it again.
      cache_.valid = false;
    }
    ORVANE_ASSIGN_OR_RETURN(Json record, JsonColumn(rows.front(), "record"));
    return std::optional<Json>(std::move(record));
  }
  Status PutWorkspaceRecord(const Json& record) override {
    // Invalidated before anything can fail, because WriteRecord overwrites the buffer even when
    // the id check or Execute then fails.
    cache_.valid = false;
    ORVANE_ASSIGN_OR_RETURN(std::string id, RecordId(record, "workspace record"));
    WriteRecord(record, &cache_);
    std::vector<SqlStatement> statement(1);
    statement[0].sql = "INSERT OR REPLACE INTO workspace (id, record) VALUES (?, ?)";
    statement[0].params.reserve(2);
    statement[0].params.emplace_back(std::move(id));
    // Binding the lvalue copies the text, so cache_.text keeps it for later comparisons and
    // KnownJsonText.
    statement[0].params.emplace_back(cache_.text);
    ORVANE_RETURN_IF_ERROR(bridge_.Execute(statement).status());
    // Set only once Execute succeeded; if the transaction later rolls back, the next read finds
    // the texts differ.
    cache_.record = record;
    cache_.valid = true;
    return Status::Ok();
  }
  Status DeleteWorkspaceRecord() override {
    cache_.valid = false;
    return ExecuteOne("DELETE FROM workspace");
  }
  // Gives the stored text of `value` when SameAs judges it to be the cached record's root, so a
  // version can reuse that text without serialising it again.
  std::optional<std::string_view> KnownJsonText(const Json& value) override {
    if (!cache_.valid || cache_.root_size == 0) return std::nullopt;
    const Json* root = cache_.record.Find("root");
    if (root == nullptr || !root->SameAs(value)) return std::nullopt;
    // A view into cache_.text: it stays valid only until the next PutWorkspaceRecord rewrites the
    // buffer.
    return std::string_view(cache_.text).substr(cache_.root_at, cache_.root_size);
  }

  Result<std::vector<Json>> GetNotes(const std::vector<std::string>& ids) override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            SelectIn<std::string>("SELECT record FROM notes WHERE id IN (?)", ids));
    return Records(rows);
  }
  Result<std::vector<Json>> AllNotes() override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            bridge_.Select("SELECT record FROM notes", {}));
    return Records(rows);
  }
  Status PutNotes(const std::vector<Json>& notes) override {
    std::vector<SqlStatement> statements;
    statements.reserve(notes.size());
    for (const Json& note : notes) {
      ORVANE_ASSIGN_OR_RETURN(std::string id, RecordId(note, "note"));
      // The first note's text goes into the kept buffer: one note per save is the usual case.
      std::string text = statements.empty() ? std::move(cache_.note_text) : std::string();
      // clear() keeps the capacity, so the previous note's allocation is reused.
      text.clear();
      WriteJson(note, &text);
      std::vector<SqlValue> params;
      params.reserve(3);
      params.emplace_back(std::move(id));
      params.emplace_back(std::move(text));
      // orphaned_at mirrors the note's own orphanedAt, so the sweep reads marks without parsing
      // records.
      params.push_back(NumberOrNull(note.Find("orphanedAt")));
      statements.push_back(
          SqlStatement{"INSERT OR REPLACE INTO notes (id, record, orphaned_at) VALUES (?, ?, ?)",
                       std::move(params)});
    }
    Status status = ExecuteBatch(statements);
    // The first statement's second parameter holds the borrowed buffer, moved there above; it is
    // taken back whether or not the batch succeeded.
    if (!statements.empty()) {
      if (std::string* text = std::get_if<std::string>(&statements.front().params[1])) {
        cache_.note_text = std::move(*text);
      }
    }
    return status;
  }
  Status DeleteNotes(const std::vector<std::string>& ids) override {
    return DeleteIn<std::string>("notes", ids);
  }
  Status ClearNotes() override { return ExecuteOne("DELETE FROM notes"); }
  // Feeds PlanOrphanSweep for notes; reads two columns and never the records.
  Result<std::vector<OrphanState>> NoteOrphanStates() override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            bridge_.Select("SELECT id, orphaned_at FROM notes", {}));
    return OrphanStatesFromRows(rows);
  }

  // Reads the metadata and size first, lets `pick` choose a span from the size, clamps it, then
  // fetches only that span by rowid inside the same transaction.
  Result<std::optional<AssetPart>> ReadAssetPart(const std::string& id,
                                                 const AssetSpanPicker& pick) override {
    // length() of a BLOB reads its size from the record header, not the value.
    ORVANE_ASSIGN_OR_RETURN(
        std::vector<SqlRow> rows,
        bridge_.Select("SELECT rowid AS row, mime_type, created_at, length(data) AS bytes FROM "
                       "assets WHERE id = ?",
                       {SqlValue(id)}));
    // No such asset gives an empty optional, not an error.
    if (rows.empty()) return std::optional<AssetPart>();
    const SqlRow& row = rows.front();
    AssetPart part;
    ORVANE_ASSIGN_OR_RETURN(int64_t rowid, IntColumn(row, "row"));
    ORVANE_ASSIGN_OR_RETURN(part.mime_type, TextColumn(row, "mime_type"));
    ORVANE_ASSIGN_OR_RETURN(part.created_at, IntColumn(row, "created_at"));
    ORVANE_ASSIGN_OR_RETURN(part.size, IntColumn(row, "bytes"));
    // Clamping keeps the span inside the value: with size 100, (90, 50) gives offset 90 and length
    // 10, (-5, 20) gives 0 and 20, and (150, 1) gives 100 and 0.
    auto [offset, length] = pick(part.size);
    part.offset = std::clamp<int64_t>(offset, 0, part.size);
    length = std::clamp<int64_t>(length, 0, part.size - part.offset);
    // A zero length skips ReadBlob and leaves bytes empty, so empty assets and empty spans need no
    // blob access.
    if (length > 0) {
      ORVANE_ASSIGN_OR_RETURN(part.bytes,
                              bridge_.ReadBlob("assets", "data", rowid, part.offset, length));
    }
    return std::optional<AssetPart>(std::move(part));
  }
  Result<std::vector<AssetRecord>> GetAssets(const std::vector<std::string>& ids) override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            SelectIn<std::string>("SELECT * FROM assets WHERE id IN (?)", ids));
    std::vector<AssetRecord> assets;
    assets.reserve(rows.size());
    for (const SqlRow& row : rows) {
      ORVANE_ASSIGN_OR_RETURN(AssetRecord asset, AssetFromRow(row));
      assets.push_back(std::move(asset));
    }
    return assets;
  }
  // The records are taken by value so ids, types and bytes move into parameters instead of being
  // copied; data is always bound as a BLOB.
  Status PutAssets(std::vector<AssetRecord> assets) override {
    std::vector<SqlStatement> statements;
    statements.reserve(assets.size());
    for (AssetRecord& asset : assets) {
      std::vector<SqlValue> params;
      params.reserve(7);
      params.emplace_back(std::move(asset.id));
      params.emplace_back(std::move(asset.mime_type));
      params.emplace_back(asset.size);
      params.emplace_back(asset.created_at);
      params.push_back(OptionalInt(asset.orphaned_at));
      // Stored by name, the same word PendingCloudAssetIds and SetAssetsCloudState compare and
      // write.
      params.emplace_back(std::string(CloudStateName(asset.cloud)));
      params.emplace_back(SqlBlob{std::move(asset.bytes)});
      statements.push_back(SqlStatement{
          "INSERT OR REPLACE INTO assets (id, mime_type, size, created_at, orphaned_at, cloud, "
          "data) VALUES (?, ?, ?, ?, ?, ?, ?)",
          std::move(params)});
    }
    return ExecuteBatch(statements);
  }
  Status DeleteAssets(const std::vector<std::string>& ids) override {
    return DeleteIn<std::string>("assets", ids);
  }
  Status ClearAssets() override { return ExecuteOne("DELETE FROM assets"); }
  Result<std::vector<OrphanState>> AssetOrphanStates() override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            bridge_.Select("SELECT id, orphaned_at FROM assets", {}));
    return OrphanStatesFromRows(rows);
  }
  // One UPDATE per id in a single Execute; a nullopt time clears the mark, and unknown ids change
  // nothing.
  Status SetAssetsOrphaned(const std::vector<std::string>& ids,
                           std::optional<int64_t> time) override {
    std::vector<SqlStatement> statements;
    statements.reserve(ids.size());
    for (const std::string& id : ids) {
      statements.push_back(SqlStatement{"UPDATE assets SET orphaned_at = ? WHERE id = ?",
                                        {OptionalInt(time), SqlValue(id)}});
    }
    return ExecuteBatch(statements);
  }
  // Sums the size column rather than the blobs; COALESCE turns the NULL sum of an empty table into
  // 0.
  Result<int64_t> AssetBytes() override {
    ORVANE_ASSIGN_OR_RETURN(
        std::vector<SqlRow> rows,
        bridge_.Select("SELECT COALESCE(SUM(size), 0) AS total FROM assets", {}));
    // An aggregate always gives one row, so no row at all means the bridge misbehaved.
    if (rows.empty()) return UnexpectedColumn("total");
    return IntColumn(rows.front(), "total");
  }
  // Compares with the literal 'pending', the word the schema gives rows that existed before the
  // column was added.
  Result<std::vector<std::string>> PendingCloudAssetIds() override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            bridge_.Select("SELECT id FROM assets WHERE cloud = 'pending'", {}));
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const SqlRow& row : rows) {
      ORVANE_ASSIGN_OR_RETURN(std::string id, TextColumn(row, "id"));
      ids.push_back(std::move(id));
    }
    return ids;
  }
  Status SetAssetsCloudState(const std::vector<std::string>& ids, CloudState state) override {
    std::vector<SqlStatement> statements;
    statements.reserve(ids.size());
    for (const std::string& id : ids) {
      statements.push_back(
          SqlStatement{"UPDATE assets SET cloud = ? WHERE id = ?",
                       {SqlValue(std::string(CloudStateName(state))), SqlValue(id)}});
    }
    return ExecuteBatch(statements);
  }

  // Newest first; id DESC orders versions that share a createdAt, so the list order is stable.
  Result<std::vector<Json>> ListVersions() override {
    ORVANE_ASSIGN_OR_RETURN(
        std::vector<SqlRow> rows,
        bridge_.Select("SELECT id, record FROM versions ORDER BY created_at DESC, id DESC", {}));
    std::vector<Json> versions;
    versions.reserve(rows.size());
    for (const SqlRow& row : rows) {
      ORVANE_ASSIGN_OR_RETURN(int64_t id, IntColumn(row, "id"));
      ORVANE_ASSIGN_OR_RETURN(Json record, JsonColumn(row, "record"));
      // The id column replaces any id inside the stored text, as AddVersionText erased it before
      // storing.
      ORVANE_ASSIGN_OR_RETURN(Json version, WithIdFirst(id, record));
      versions.push_back(std::move(version));
    }
    return versions;
  }
  Result<int64_t> CountVersionsOnDay(std::string_view day) override {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows,
                            bridge_.Select("SELECT count(*) AS n FROM versions WHERE day = ?",
                                           {SqlValue(std::string(day))}));
    if (rows.empty()) return UnexpectedColumn("n");
    return IntColumn(rows.front(), "n");
  }
  Result<int64_t> AddVersion(const Json& metadata, const Json& content) override {
    return AddVersionText(metadata, JsonText(content));
  }
  // Two inserts: the metadata row first, whose AUTOINCREMENT id then keys the content row; if the
  // second fails, the transaction's rollback removes the first when the body passes the error on.
  Result<int64_t> AddVersionText(const Json& metadata, std::string content_text) override {
    const Json* created_at = metadata.Find("createdAt");
    const Json* day = metadata.Find("day");
    // A version needs a finite createdAt and a string day, the two indexed columns; without them
    // nothing is written.
    if (created_at == nullptr || !created_at->is_finite_number() || day == nullptr ||
        !day->is_string()) {
      return InvalidArgument("Can't store a version without its time and day");
    }
    Json record = metadata;
    record.Erase("id");  // the id lives in the column only
    std::vector<SqlStatement> insert;
    insert.push_back(SqlStatement{"INSERT INTO versions (created_at, day, record) VALUES (?, ?, ?)",
                                  {NumberOrNull(created_at), SqlValue(std::string(day->AsString())),
                                   SqlValue(JsonText(record))}});
    ORVANE_ASSIGN_OR_RETURN(std::vector<int64_t> ids, bridge_.Execute(insert));
    // Execute reports the last inserted row id after each statement; with one statement, the first
    // entry is the new version's id.
    if (ids.empty()) return InternalError("The database did not report the new version's id");
    const int64_t id = ids.front();
    std::vector<SqlStatement> data;
    data.push_back(SqlStatement{"INSERT INTO version_data (id, data) VALUES (?, ?)",
                                {SqlValue(id), SqlValue(std::move(content_text))}});
    ORVANE_RETURN_IF_ERROR(bridge_.Execute(data).status());
    return id;
  }
  // The content comes back with its version id first, like ListVersions' metadata; a content that
  // is not an object fails.
  Result<std::optional<Json>> GetVersionData(int64_t id) override {
    ORVANE_ASSIGN_OR_RETURN(
        std::vector<SqlRow> rows,
        bridge_.Select("SELECT data FROM version_data WHERE id = ?", {SqlValue(id)}));
    if (rows.empty()) return std::optional<Json>();
    ORVANE_ASSIGN_OR_RETURN(Json data, JsonColumn(rows.front(), "data"));
    ORVANE_ASSIGN_OR_RETURN(Json with_id, WithIdFirst(id, data));
    return std::optional<Json>(std::move(with_id));
  }
  // Checks for the row only, without reading or parsing its data.
  Result<bool> HasVersionData(int64_t id) override {
    ORVANE_ASSIGN_OR_RETURN(
        std::vector<SqlRow> rows,
        bridge_.Select("SELECT id FROM version_data WHERE id = ?", {SqlValue(id)}));
    return !rows.empty();
  }
  // Metadata rows go first, then content rows, each in slices; ids with no row are skipped
  // silently by DELETE.
  Status DeleteVersions(const std::vector<int64_t>& ids) override {
    ORVANE_RETURN_IF_ERROR(DeleteIn<int64_t>("versions", ids));
    return DeleteIn<int64_t>("version_data", ids);
  }

  Result<std::optional<Json>> GetSyncBase() override {
    return FirstRecord("SELECT record FROM sync_base");
  }
  Status PutSyncBase(const Json& record) override {
    return PutSingle("INSERT OR REPLACE INTO sync_base (id, record) VALUES (?, ?)", record,
                     "sync state");
  }
  Status DeleteSyncBase() override { return ExecuteOne("DELETE FROM sync_base"); }

 private:
  // A single parameterless statement, for whole-table deletes.
  Status ExecuteOne(std::string_view sql) { return bridge_.Execute({Plain(sql)}).status(); }

  // One Execute call for all of `statements`; none at all for an empty list.
  Status ExecuteBatch(const std::vector<SqlStatement>& statements) {
    // An empty list skips the bridge call entirely.
    if (statements.empty()) return Status::Ok();
    return bridge_.Execute(statements).status();
  }

  // The `record` of the first row, parsed; none when there is no row.
  Result<std::optional<Json>> FirstRecord(std::string_view sql) {
    ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows, bridge_.Select(sql, {}));
    if (rows.empty()) return std::optional<Json>();
    ORVANE_ASSIGN_OR_RETURN(Json record, JsonColumn(rows.front(), "record"));
    return std::optional<Json>(std::move(record));
  }

  // INSERT OR REPLACE of a single-record table: (id, JSON text).
  Status PutSingle(std::string_view sql, const Json& record, std::string_view what) {
    // Fails without writing when the record has no string id.
    ORVANE_ASSIGN_OR_RETURN(std::string id, RecordId(record, what));
    std::vector<SqlStatement> statement(1);
    statement[0].sql = sql;
    statement[0].params.reserve(2);
    statement[0].params.emplace_back(std::move(id));
    // The workspace record is the whole document (megabytes): its text is written once and
    // moved into the parameter.
    statement[0].params.emplace_back(JsonText(record));
    return bridge_.Execute(statement).status();
  }

  // The rows of `sql` (which holds "(?)") for every slice of `ids`, the first "(?)" replaced
  // by one placeholder per id of the slice.
  template <typename Id>
  Result<std::vector<SqlRow>> SelectIn(std::string_view sql, const std::vector<Id>& ids) {
    std::vector<SqlRow> rows;
    // The first "(?)" marks where the id list goes: with three ids, "WHERE id IN (?)" becomes
    // "WHERE id IN (?, ?, ?)".
    const size_t at = sql.find("(?)");
    // An empty `ids` runs no query and returns no rows.
    for (size_t start = 0; start < ids.size(); start += kSqlIdSliceSize) {
      // Each slice holds at most kSqlIdSliceSize ids, which bounds the parameters per statement;
      // the last slice holds what remains.
      std::span<const Id> slice(ids.data() + start, std::min(kSqlIdSliceSize, ids.size() - start));
      std::string expanded(sql.substr(0, at));
      expanded += '(';
      expanded += Placeholders(slice.size());
      expanded += ')';
      expanded += sql.substr(at + 3);
      ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> part,
                              bridge_.Select(expanded, IdParams<Id>(slice)));
      // The first slice's rows are moved in whole and later ones appended, so rows come in slice
      // order.
      if (rows.empty()) {
        rows = std::move(part);
      } else {
        rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                    std::make_move_iterator(part.end()));
      }
    }
    return rows;
  }

  // "DELETE FROM {table} WHERE id IN (...)" per slice of `ids`, one Execute call each.
  template <typename Id>
  Status DeleteIn(std::string_view table, const std::vector<Id>& ids) {
    // Each slice is its own Execute; if one fails, earlier slices stay deleted until the
    // surrounding transaction rolls back.
    for (size_t start = 0; start < ids.size(); start += kSqlIdSliceSize) {
      std::span<const Id> slice(ids.data() + start, std::min(kSqlIdSliceSize, ids.size() - start));
      std::vector<SqlStatement> statement(1);
      statement[0].sql =
          "DELETE FROM " + std::string(table) + " WHERE id IN (" + Placeholders(slice.size()) + ")";
      statement[0].params = IdParams<Id>(slice);
      ORVANE_RETURN_IF_ERROR(bridge_.Execute(statement).status());
    }
    return Status::Ok();
  }

  SqlBridge& bridge_;
  RecordCache& cache_;
};

// Migrates the database to kWorkspaceSchemaVersion (see Open in the header).
Status Migrate(SqlBridge& bridge) {
  // user_version is SQLite's per-database integer, 0 on a new database, and serves as the schema
  // version.
  ORVANE_ASSIGN_OR_RETURN(std::vector<SqlRow> rows, bridge.Select("PRAGMA user_version", {}));
  if (rows.empty()) return UnexpectedColumn("user_version");
  ORVANE_ASSIGN_OR_RETURN(int64_t version, IntColumn(rows.front(), "user_version"));
  // A database from a newer schema is refused rather than opened with tables this code does not
  // know.
  if (version > kWorkspaceSchemaVersion) {
    return NewerSchemaError(version, kWorkspaceSchemaVersion);
  }
  if (version == kWorkspaceSchemaVersion) return Status::Ok();

  // All needed steps, the version bump and COMMIT go in one batch inside BEGIN IMMEDIATE, so a
  // database is migrated fully or not at all.
  std::vector<SqlStatement> batch;
  batch.push_back(Plain("BEGIN IMMEDIATE"));
  for (const MigrationStep& step : MigrationSteps()) {
    // Steps already applied are skipped: from version 1, only steps 2 and 3 are added.
    if (step.to_version <= version) continue;
    for (std::string_view sql : step.statements) batch.push_back(Plain(sql));
  }
  // Sets the final version once rather than per step, since the whole batch commits together.
  batch.push_back(Plain("PRAGMA user_version = " + std::to_string(kWorkspaceSchemaVersion)));
  batch.push_back(Plain("COMMIT"));
  Result<std::vector<int64_t>> migrated = bridge.Execute(batch);
  if (!migrated.ok()) {
    // The batch stops at its failing statement and the service keeps the connection, so the
    // transaction it began would still be open for the next attempt. Its own failure (e.g.
    // when BEGIN itself failed and there is nothing to roll back) changes nothing.
    (void)bridge.Execute({Plain("ROLLBACK")});
    return migrated.status();
  }
  return Status::Ok();
}

// BEGIN IMMEDIATE takes the write lock before the body runs; COMMIT runs only if the body
// succeeded, and a failure of either ends in ROLLBACK.
Status RunTransaction(SqlBridge& bridge, RecordCache& cache, const WorkspaceStorage::Body& body) {
  // BEGIN failing means no transaction is open: nothing to roll back.
  ORVANE_RETURN_IF_ERROR(bridge.Execute({Plain("BEGIN IMMEDIATE")}).status());
  SqlTx tx(bridge, cache);
  Status status = body(tx);
  if (status.ok()) status = bridge.Execute({Plain("COMMIT")}).status();
  if (!status.ok()) {
    // The first error is the one the caller needs; a failed rollback adds nothing to it.
    (void)bridge.Execute({Plain("ROLLBACK")});
  }
  return status;
}

// Returned instead of touching a bridge whose database files are gone.
Status DestroyedError() {
  return Status(ErrorKind::kUnavailable, "This space's database has been deleted");
}

}  // namespace

// State shared by the store and every closure it posts; holding it by shared_ptr keeps the bridge
// and cache alive for queued work after the store itself is destroyed.
struct SqlWorkspaceStore::Shared {
  std::shared_ptr<SqlBridge> bridge;
  Executor* io;
  // io runs all database work in posting order; reply runs every completion callback.
  Executor* reply;
  // Set by a successful Destroy. Read and written only on `io`.
  bool destroyed = false;
  // Only on `io`.
  RecordCache record_cache;
};

SqlWorkspaceStore::SqlWorkspaceStore(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

SqlWorkspaceStore::~SqlWorkspaceStore() = default;

void SqlWorkspaceStore::Open(std::shared_ptr<SqlBridge> bridge, Executor* io, Executor* reply,
                             OpenDone done) {
  // destroyed and record_cache take their defaults: not destroyed, cache invalid.
  auto shared = std::make_shared<Shared>(Shared{std::move(bridge), io, reply});
  io->Post([shared, done = std::move(done)]() mutable {
    Status status = Migrate(*shared->bridge);
    shared->reply->Post([shared, status = std::move(status), done = std::move(done)]() {
      if (!status.ok()) {
        done(status);
        return;
      }
      // The constructor is private to the class, hence new rather than make_unique.
      done(std::unique_ptr<SqlWorkspaceStore>(new SqlWorkspaceStore(shared)));
    });
  });
}

// Queued on io behind earlier work, so transactions run one at a time in posting order; the status
// comes back on reply.
void SqlWorkspaceStore::Transaction(Body body, Done done) {
  shared_->io->Post([shared = shared_, body = std::move(body), done = std::move(done)]() {
    // Once destroyed, a body never runs and no statement reaches the bridge.
    Status status = shared->destroyed ? DestroyedError()
                                      : RunTransaction(*shared->bridge, shared->record_cache, body);
    shared->reply->Post([done, status = std::move(status)]() { done(status); });
  });
}

// Runs on io after transactions already queued; only a successful bridge Destroy sets the flag, so
// after a refusal later transactions still run.
void SqlWorkspaceStore::Destroy(Done done) {
  shared_->io->Post([shared = shared_, done = std::move(done)]() {
    Status status = shared->bridge->Destroy();
    if (status.ok()) shared->destroyed = true;
    shared->reply->Post([done, status = std::move(status)]() { done(status); });
  });
}

}  // namespace orvane
