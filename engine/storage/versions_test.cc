/*
 * Checks the workspace version history: local day keys, version records and their content hashes,
 * the pure choice of which versions to prune, and then taking, pruning and restoring versions
 * against a real SQL-backed store. The VersionsTest fixture opens a SqlWorkspaceStore over a
 * RecordingSqlBridge, so tests can read the SQL log and make chosen statements fail. Every
 * asynchronous storage call is driven to its reply by running the event loop until idle, with a
 * manual clock that never moves. ScopedTimeZone pins TZ so that day keys do not depend on the
 * machine. The last tests cover the in-memory store and restoring single cards.
 */
#include "engine/storage/versions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/hash.h"
#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/test_dir.h"
#include "engine/storage/document.h"
#include "engine/storage/memory_workspace_store.h"
#include "engine/storage/note_content.h"
#include "engine/storage/sql_workspace_store.h"
#include "engine/storage/testing_sql_bridge.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"

namespace orvane {
namespace {

// Millisecond units, matching the epoch milliseconds passed to LocalDayKey and stored as
// createdAt.
constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
// 2024-03-15T12:00:00Z.
constexpr int64_t kNow = 1'710'504'000'000;

// Three distinct asset ids made of one repeated letter, so expected assetIds lists can be spelled
// out in full.
const std::string kAssetA(64, 'a');
const std::string kAssetB(64, 'b');
const std::string kAssetC(64, 'c');

// Sets TZ for its lifetime (POSIX rules like "JST-9" need no time zone files).
class ScopedTimeZone {
 public:
  // The old value is kept only when TZ was set, so the destructor can tell an unset TZ from an
  // empty one. tzset makes the C library re-read TZ; without it, local time conversions could keep
  // using the zone they cached earlier.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Puts back the earlier value, or removes TZ when there was none. It then calls tzset again so
  // later tests see the restored zone.
  ~ScopedTimeZone() {
    if (old_.has_value()) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Copying is deleted so that two objects can never both restore TZ, where the second would undo
  // the first.
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  // Empty when TZ was unset at construction.
  std::optional<std::string> old_;
};

// A parse failure is recorded as a test failure, and a default Json is returned so the caller can
// go on.
Json Parse(std::string_view text) {
  Result<Json> parsed = ParseJson(text);
  EXPECT_TRUE(parsed.ok()) << parsed.status().ToString();
  return parsed.ok() ? parsed.value() : Json();
}

// Expects the canvas to have an "items" array; the result of MutableFind is dereferenced without a
// check.
void AddTo(Json* canvas, Json item) { canvas->MutableFind("items")->PushBack(std::move(item)); }

// A stored note whose one paragraph reads `text`, optionally with a picture block.
Json NoteRecord(const std::string& id, const std::string& text,
                const std::optional<std::string>& asset = std::nullopt) {
  // A single paragraph block whose id is the note id plus "-p". When an asset is given, an image
  // block with url "asset:" plus the id is appended, which is how these notes put asset ids into a
  // version.
  Json blocks = Json::Array(
      {Json::Object({{"id", id + "-p"},
                     {"type", "paragraph"},
                     {"props", Json::Object()},
                     {"content", Json::Array({Json::Object({{"type", "text"}, {"text", text}})})},
                     {"children", Json::Array()}})});
  if (asset.has_value()) {
    blocks.PushBack(
        Json::Object({{"type", "image"}, {"props", Json::Object({{"url", "asset:" + *asset}})}}));
  }
  // plainText comes from NotePlainText, so it matches what the real code derives. updatedAt is
  // fixed at 1, so two calls with the same arguments produce equal records.
  return Json::Object({{"id", id},
                       {"blocks", blocks},
                       {"markdown", text},
                       {"plainText", NotePlainText(blocks)},
                       {"links", Json::Array()},
                       {"updatedAt", 1}});
}

// Gathers the "id" string of each element, in order, for order checks.
std::vector<std::string> Ids(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& item : list.items()) ids.emplace_back(item["id"].AsString());
  return ids;
}

// Builders of cards with fixed ids.
class TreeBuilder {
 public:
  // Each builder shares one SeededRandom, so whatever the create functions draw is the same on
  // every run for the same order of calls.
  Json Root() { return CreateRootCanvas("Home"); }
  Json Folder(const std::string& id) {
    return CreateCanvas(CanvasOptions{.id = id, .name = "Folder " + id}, &random_);
  }
  Json Note(const std::string& id) {
    return CreateNoteItem(NoteItemOptions{.id = id, .name = "Note " + id}, &random_);
  }
  // If CreateItem fails, the failure is flagged and a null Json is returned instead of aborting.
  Json Item(const std::string& id, std::string_view type, Json data) {
    Result<Json> item = CreateItem(
        ItemOptions{
            .id = id, .type = std::string(type), .name = "Card " + id, .data = std::move(data)},
        &random_);
    EXPECT_TRUE(item.ok());
    return item.ok() ? item.value() : Json();
  }
  Json Sticky(const std::string& id, const std::string& text) {
    return Item(id, kTypeSticky, Json::Object({{"text", text}, {"color", "yellow"}}));
  }
  // A PDF file card on kAssetA. A null highlights argument leaves the key out entirely, which the
  // "NoneRemovesThem" restore case relies on.
  Json Pdf(const std::string& id, Json highlights) {
    Json data = Json::Object({{"assetId", kAssetA},
                              {"mimeType", "application/pdf"},
                              {"fileName", "paper.pdf"},
                              {"size", 10}});
    if (!highlights.is_null()) data.Set("highlights", std::move(highlights));
    return Item(id, kTypeFile, std::move(data));
  }

 private:
  // Fixed seed, so builder output repeats from run to run.
  SeededRandom random_{7};
};

// --- Day keys ---

struct DayKeyCase {
  const char* tz;
  int64_t ms;
  const char* day;
};

// Each case sets its own zone. The -1 case shows that times before the epoch round down to the
// previous day. POSIX offsets have inverted signs: JST-9 is UTC+9, so 23:30 UTC becomes 08:30 on
// the next day. EST5 is UTC-5, so 03:00 UTC falls at 22:00 on the day before.
TEST(LocalDayKey, FollowsTheLocalCalendar) {
  const DayKeyCase cases[] = {
      {"UTC0", 0, "1970-01-01"},
      {"UTC0", -1, "1969-12-31"},
      {"UTC0", kNow, "2024-03-15"},
      {"UTC0", 1'709'681'400'000, "2024-03-05"},  // 2024-03-05T23:30Z, zero-padded
      {"JST-9", 1'709'681'400'000, "2024-03-06"},
      {"EST5", 1'709'694'000'000, "2024-03-05"},  // 2024-03-06T03:00Z
      {"UTC0", 1'700'000'000'000, "2023-11-14"},
      {"JST-9", 1'700'000'000'000, "2023-11-15"},
  };
  for (const DayKeyCase& c : cases) {
    ScopedTimeZone tz(c.tz);
    EXPECT_EQ(LocalDayKey(c.ms), c.day) << c.tz << " " << c.ms;
  }
}

// --- The record ---

TEST(MakeVersionRecord, MembersCountsAndAssets) {
  // Pins UTC so the expected "day" member is known.
  ScopedTimeZone tz("UTC0");
  TreeBuilder b;
  Json root = b.Root();
  AddTo(&root, b.Note("n1"));
  Json folder = b.Folder("f1");
  AddTo(&folder, b.Note("n2"));
  AddTo(&folder,
        b.Item("i1", kTypeImage, Json::Object({{"assetId", kAssetA}, {"thumbnailId", kAssetB}})));
  AddTo(&root, folder);
  const std::vector<Json> notes = {NoteRecord("n1", "one", kAssetA),
                                   NoteRecord("n2", "two", kAssetC)};

  // The fields are, in order, reason, creation time, name and author. The name's surrounding
  // spaces must be trimmed away in the record.
  VersionOptions options{"manual", kNow, "  Before redesign ",
                         Json::Object({{"id", "u1"}, {"name", "Ann"}})};
  Result<Json> record = MakeVersionRecord(options, root, notes);
  ASSERT_TRUE(record.ok()) << record.status().ToString();
  // The exact Dump fixes the member order, with contentHash last. canvasCount is 1 because only
  // folder f1 counts and the root does not. assetIds gathers the image's asset and thumbnail as
  // well as the pictures inside notes. The hash is SHA-256 hex of the root dump, a newline, then
  // the notes array dump.
  EXPECT_EQ(record->Dump(),
            R"({"createdAt":1710504000000,"day":"2024-03-15","reason":"manual",)"
            R"("name":"Before redesign","createdBy":{"id":"u1","name":"Ann"},)"
            R"("noteCount":2,"canvasCount":1,"assetIds":[")" +
                kAssetA + R"(",")" + kAssetB + R"(",")" + kAssetC + R"("],"contentHash":")" +
                Sha256Hex(root.Dump() + "\n" + Json::Array(notes).Dump()) + R"("})");
}

TEST(VersionContentHash, HashesTheComparedForm) {
  TreeBuilder b;
  Json root = b.Root();
  AddTo(&root, b.Note("n1"));
  AddTo(&root, b.Note("n2"));
  const Json n1 = NoteRecord("n1", "one");
  const Json n2 = NoteRecord("n2", "two");
  // With the notes given in tree order, the hash is exactly that of the plain dumps.
  const std::string hash = VersionContentHash(root, std::vector<Json>{n1, n2});
  EXPECT_EQ(hash, Sha256Hex(root.Dump() + "\n" + Json::Array({n1, n2}).Dump()));

  // Neither the order of the notes nor their orphan marks count.
  Json orphaned = n1;
  // The same hash for n2 first and an orphan-marked n1 shows that orphanedAt is dropped and that
  // notes are put in one order before hashing.
  orphaned.Set("orphanedAt", kNow);
  EXPECT_EQ(VersionContentHash(root, std::vector<Json>{n2, orphaned}), hash);

  // A note's content, a missing note and the tree do.
  EXPECT_NE(VersionContentHash(root, std::vector<Json>{n1, NoteRecord("n2", "two!")}), hash);
  // Leaving out n2 changes the hash, as does editing its text.
  EXPECT_NE(VersionContentHash(root, std::vector<Json>{n1}), hash);
  Json moved = root;
  AddTo(&moved, b.Sticky("s1", "hi"));
  // Adding a sticky to the tree changes the hash while the notes stay the same.
  EXPECT_NE(VersionContentHash(moved, std::vector<Json>{n1, n2}), hash);
}

TEST(MakeVersionRecord, NameIsTrimmedAndBlankMeansNone) {
  // Pairs of (given name, stored name). The third blank case holds a no-break space, an
  // ideographic space and a tab, so trimming must treat Unicode spaces as blank, not just ASCII
  // ones.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},     {"", std::nullopt}, {"     ", std::nullopt},
      {"\u00a0\u3000\t", std::nullopt}, {" x ", "x"},       {"\u3000Launch plan\n", "Launch plan"},
  };
  const Json root = CreateRootCanvas("Home");
  for (const auto& [given, stored] : cases) {
    // No author and no notes; only the name handling is checked here.
    Result<Json> record = MakeVersionRecord(VersionOptions{"manual", kNow, given, {}}, root, {});
    ASSERT_TRUE(record.ok());
    if (stored.has_value()) {
      EXPECT_EQ((*record)["name"].AsString(), *stored);
    } else {
      EXPECT_FALSE(record->Has("name")) << given.value_or("(none)");
    }
  }
}

TEST(MakeVersionRecord, RefusesMissingReasonAndMalformedAuthor) {
  const Json root = CreateRootCanvas("Home");
  // An empty reason is refused.
  EXPECT_EQ(MakeVersionRecord(VersionOptions{"", kNow, {}, {}}, root, {}).status().kind(),
            ErrorKind::kInvalidArgument);
  // An author that is a JSON string instead of an object is refused.
  EXPECT_EQ(
      MakeVersionRecord(VersionOptions{"auto", kNow, {}, Json("u1")}, root, {}).status().kind(),
      ErrorKind::kInvalidArgument);
}

// --- Pruning, as a pure choice ---

Json Meta(int64_t id, std::string_view reason, int64_t created_at, const std::string& day) {
  // The minimal metadata for the pruning choice: id, createdAt, day and reason.
  return Json::Object({{"id", id}, {"createdAt", created_at}, {"day", day}, {"reason", reason}});
}

TEST(VersionsToPrune, OtherReasonsNeitherCountNorNoteDays) {
  std::vector<Json> versions;
  // Ids count down as entries are added, so earlier entries have higher ids and are newer.
  int64_t id = 1000;
  // A manual version on day X, newest of all: it must not note day X.
  versions.push_back(Meta(id--, kVersionManual, kNow, "X"));
  // One automatic version per kept slot, all on day Y. This fills the newest-automatic quota, so
  // every later automatic version has to earn its place by day.
  for (size_t i = 0; i < kKeptAutomaticVersions; ++i) {
    versions.push_back(Meta(id--, kVersionAuto, kNow - 1, "Y"));
    // Interleaved before-restore versions must not use up the 50.
    versions.push_back(Meta(id--, kVersionBeforeRestore, kNow - 1, "Y"));
  }
  versions.push_back(Meta(1, kVersionAuto, kNow - 2, "X"));   // kept: first of day X
  versions.push_back(Meta(2, kVersionDaily, kNow - 3, "X"));  // second of day X
  versions.push_back(Meta(3, kVersionAuto, kNow - 4, "Y"));   // day Y noted by the 50
  versions.push_back(Json::Object({{"id", 4}, {"reason", "auto"}, {"day", "Z"}}));  // no time
  versions.push_back(Meta(5, kVersionManual, 0, "W"));  // ancient, but manual
  // Id 1 stays only because the manual version did not claim day X. Id 2 goes even though it is
  // daily, as the second version of X. Id 3 goes because day Y already has kept versions. Id 4 has
  // no createdAt and goes. Id 5 stays despite its age because it is manual.
  EXPECT_EQ(VersionsToPrune(versions, kNow), (std::vector<int64_t>{2, 3, 4}));
}

// --- Against the real store ---

class VersionsTest : public testing::Test {
 protected:
  // The fixture pins UTC for every test. A test may nest its own ScopedTimeZone, which restores
  // UTC when it goes out of scope.
  VersionsTest() : tz_("UTC0") {}

  void SetUp() override {
    // The recording bridge wraps the real service bridge so tests can read executed statements,
    // clear them and make chosen statements fail.
    bridge_ = std::make_shared<RecordingSqlBridge>(
        std::make_shared<SqlServiceBridge>(&service_, std::nullopt));
    // Open replies through the loop, so store_ is set only after RunUntilIdle. The ASSERT inside
    // the lambda returns only from the lambda, so the ASSERT_NE afterwards is what stops a test
    // whose store never opened.
    SqlWorkspaceStore::Open(bridge_, &loop_, &loop_,
                            [this](Result<std::unique_ptr<SqlWorkspaceStore>> opened) {
                              ASSERT_TRUE(opened.ok()) << opened.status().ToString();
                              store_ = std::move(opened).value();
                            });
    loop_.RunUntilIdle();
    ASSERT_NE(store_, nullptr);
  }

  void TearDown() override {
    // The store is destroyed first and the loop drained after, so anything left queued runs while
    // the loop and service still exist.
    store_.reset();
    loop_.RunUntilIdle();
  }

  template <typename T>
  Result<T> Await(const std::function<void(WorkspaceStorage::Callback<T>)>& start) {
    std::optional<Result<T>> out;
    start([&out](Result<T> result) { out.emplace(std::move(result)); });
    loop_.RunUntilIdle();
    if (!out.has_value()) return InternalError("no reply");
    return std::move(*out);
  }

  // Same as Await, for calls that reply with a bare Status.
  Status AwaitStatus(const std::function<void(WorkspaceStorage::Done)>& start) {
    std::optional<Status> out;
    start([&out](Status status) { out = std::move(status); });
    loop_.RunUntilIdle();
    return out.value_or(InternalError("no reply"));
  }

  template <typename T>
  T InTx(std::function<Result<T>(StorageTx&)> body) {
    Result<T> result = Await<T>([&](WorkspaceStorage::Callback<T> done) {
      store_->Run<T>(std::move(body), std::move(done));
    });
    EXPECT_TRUE(result.ok()) << result.status().ToString();
    return result.ok() ? std::move(result).value() : T();
  }

  // The ASSERT here ends only this helper, not the calling test, which goes on after a failed
  // write.
  void Do(std::function<Status(StorageTx&)> body) {
    Status status =
        AwaitStatus([&](WorkspaceStorage::Done done) { store_->Transaction(body, done); });
    ASSERT_TRUE(status.ok()) << status.ToString();
  }

  // Wraps the root in a document with the given id. The record's time is one day before kNow, so a
  // later restore can be seen setting it to kNow. The record and the notes are written in one
  // transaction.
  void PutState(const Json& root, const std::vector<Json>& notes,
                const std::string& document_id = "doc-1") {
    Json record = ToWorkspaceRecord(CreateDocument(root, nullptr, document_id), kNow - kDay);
    Do([&](StorageTx& tx) {
      ORVANE_RETURN_IF_ERROR(tx.PutWorkspaceRecord(record));
      return tx.PutNotes(notes);
    });
  }

  // root: note n1; folder f1 { note n2, sticky s1 }. Notes n1, n2, and "stray" (in no card).
  void PutStandardState() {
    // The notes are stored out of tree order (n2 before n1) and with a stray note in no card. This
    // lets version tests check that contents follow the tree's order and leave the stray out.
    root_ = b_.Root();
    AddTo(&root_, b_.Note("n1"));
    Json folder = b_.Folder("f1");
    AddTo(&folder, b_.Note("n2"));
    AddTo(&folder, b_.Sticky("s1", "hello"));
    AddTo(&root_, folder);
    PutState(root_, {NoteRecord("n2", "second"), NoteRecord("n1", "first", kAssetB),
                     NoteRecord("stray", "not in the tree")});
  }

  // Newest first; the pruning test relies on front() being the version just taken.
  std::vector<Json> List() {
    return InTx<std::vector<Json>>([](StorageTx& tx) { return tx.ListVersions(); });
  }

  // A version with no stored content is flagged, and a null Json is returned.
  Json Content(int64_t id) {
    std::optional<Json> data =
        InTx<std::optional<Json>>([id](StorageTx& tx) { return tx.GetVersionData(id); });
    EXPECT_TRUE(data.has_value()) << id;
    return data.value_or(Json());
  }

  Result<std::optional<Json>> Automatic(int64_t now) {
    return Await<std::optional<Json>>([&](WorkspaceStorage::Callback<std::optional<Json>> done) {
      // Passes no author; the reply is empty when no version was stored.
      TakeAutomaticVersion(*store_, now, std::nullopt, std::move(done));
    });
  }

  Result<std::optional<Json>> Daily(int64_t now) {
    return Await<std::optional<Json>>([&](WorkspaceStorage::Callback<std::optional<Json>> done) {
      TakeDailyVersion(*store_, now, std::nullopt, std::move(done));
    });
  }

  Result<std::optional<Json>> Take(VersionOptions options) {
    return Await<std::optional<Json>>([&](WorkspaceStorage::Callback<std::optional<Json>> done) {
      TakeVersion(*store_, std::move(options), std::move(done));
    });
  }

  // Adds automatic versions of the empty root at the given times, in the given order.
  void AddAutomaticAt(const std::vector<int64_t>& times) {
    // Writes versions straight through AddVersionOfTx in one transaction. This skips the unchanged
    // check and pruning, so tests can seed old versions of an empty root with no notes.
    const Json root = b_.Root();
    InTx<bool>([&](StorageTx& tx) -> Result<bool> {
      for (int64_t at : times) {
        ORVANE_RETURN_IF_ERROR(AddVersionOfTx(tx, kVersionAuto, root, {}, at, {}).status());
      }
      return true;
    });
  }

  // Members are built in declaration order, so the zone is set before anything else exists and
  // restored only after the store and loop are gone.
  ScopedTimeZone tz_;
  TestDir dir_;
  // The database lives in this test's directory. dir_ is declared earlier, so it exists before the
  // service can ask for its path.
  SqlService service_{[this]() -> Result<std::string> { return dir_.path(); }};
  // The clock stays at kNow for the whole test. Times given to checkpoints are passed in
  // explicitly instead.
  ManualClock clock_{kNow};
  EventLoop loop_{&clock_};
  // Declared after the loop and service, so they are destroyed before them.
  std::shared_ptr<RecordingSqlBridge> bridge_;
  std::unique_ptr<SqlWorkspaceStore> store_;
  TreeBuilder b_;
  Json root_;
};

TEST_F(VersionsTest, NoWorkspaceRecordNoVersion) {
  // Without a stored workspace record, each of the three ways of taking a version replies ok with
  // no value, and nothing is stored.
  Result<std::optional<Json>> manual = Take(VersionOptions{"manual", kNow, {}, {}});
  Result<std::optional<Json>> automatic = Automatic(kNow);
  Result<std::optional<Json>> daily = Daily(kNow);
  for (const auto* result : {&manual, &automatic, &daily}) {
    ASSERT_TRUE(result->ok()) << result->status().ToString();
    EXPECT_FALSE(result->value().has_value());
  }
  EXPECT_TRUE(List().empty());
}

TEST_F(VersionsTest, TakeVersionRecordsTheStoredTreeAndItsNotes) {
  PutStandardState();
  // The author carries an extra field, and it must be stored whole.
  const Json author = Json::Object({{"id", "u1"}, {"name", "Ann"}, {"avatarUrl", "a.png"}});
  Result<std::optional<Json>> taken = Take(VersionOptions{"manual", kNow, "  Plan  ", author});
  ASSERT_TRUE(taken.ok()) << taken.status().ToString();
  ASSERT_TRUE(taken->has_value());
  const Json& version = **taken;

  // Read back, the record is the one returned, id first.
  std::vector<Json> listed = List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Dump(), version.Dump());
  // The stored record gets its id as its first member, ahead of the members MakeVersionRecord
  // builds.
  EXPECT_EQ(version.members()[0].first, "id");
  EXPECT_EQ(version["name"].AsString(), "Plan");
  EXPECT_EQ(version["createdBy"], author);
  EXPECT_EQ(version["noteCount"].AsInt(), 2);
  // The folder is the only counted canvas. The stray note is not counted, so noteCount is 2 and
  // assetIds holds only n1's picture.
  EXPECT_EQ(version["canvasCount"].AsInt(), 1);
  EXPECT_EQ(version["assetIds"].Dump(), "[\"" + kAssetB + "\"]");

  // The tree's notes only, in the tree's order; the stray note is not part of it.
  const Json content = Content(version["id"].AsInt());
  // The content holds the tree exactly as stored and the tree's notes in tree order (n1, then n2),
  // even though they were written n2 first.
  EXPECT_EQ(content["root"], root_);
  EXPECT_EQ(Ids(content["notes"]), (std::vector<std::string>{"n1", "n2"}));
  EXPECT_EQ(content["notes"][0], NoteRecord("n1", "first", kAssetB));

  // Taken always, even without a change.
  Result<std::optional<Json>> again = Take(VersionOptions{"import", kNow + 1, {}, {}});
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(again->has_value());
  EXPECT_GT((**again)["id"].AsInt(), version["id"].AsInt());
  EXPECT_EQ(List().size(), 2u);
}

// name becomes the test name's suffix. edit runs between the two checkpoints. takes_version says
// whether the second checkpoint should store a version.
struct AutomaticCase {
  const char* name;
  std::function<Status(StorageTx&, TreeBuilder&)> edit;
  bool takes_version;
};

class AutomaticVersionTest : public VersionsTest,
                             public testing::WithParamInterface<AutomaticCase> {};

// After a first automatic version, an edit (or none) and a second checkpoint.
TEST_P(AutomaticVersionTest, ComparesWithTheNewestVersion) {
  PutStandardState();
  Result<std::optional<Json>> first = Automatic(kNow);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((**first)["reason"].AsString(), "auto");

  // The edit commits in its own transaction before the second checkpoint reads the state.
  Do([&](StorageTx& tx) { return GetParam().edit(tx, b_); });
  // A later time than the first checkpoint, on the same day.
  Result<std::optional<Json>> second = Automatic(kNow + 3 * kMinute);
  ASSERT_TRUE(second.ok()) << second.status().ToString();
  EXPECT_EQ(second->has_value(), GetParam().takes_version);
  EXPECT_EQ(List().size(), GetParam().takes_version ? 2u : 1u);
}

// Reads the record, edits a copy of its root, and writes the whole record back. A missing record
// is an internal error.
Status EditRoot(StorageTx& tx, const std::function<void(Json* root)>& edit) {
  ORVANE_ASSIGN_OR_RETURN(std::optional<Json> record, tx.GetWorkspaceRecord());
  if (!record.has_value()) return InternalError("no record");
  Json root = (*record)["root"];
  edit(&root);
  record->Set("root", root);
  return tx.PutWorkspaceRecord(*record);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutomaticVersionTest,
    testing::Values(
        AutomaticCase{"NoEdit", [](StorageTx&, TreeBuilder&) { return Status::Ok(); }, false},
        // The cleanup marks and unmarks notes without the user changing anything.
        AutomaticCase{"OrphanMarkOnly",
                      [](StorageTx& tx, TreeBuilder&) {
                        // Orphan marks are dropped before hashing, so marking notes alone is no
                        // change.
                        return tx.SetNotesOrphaned({"n1", "n2"}, kNow);
                      },
                      false},
        // A rewrite with the same content (the workspace saved again) is no change either.
        AutomaticCase{"SameTreeRewritten",
                      [](StorageTx& tx, TreeBuilder&) { return EditRoot(tx, [](Json*) {}); },
                      false},
        // A note that is in no card is not part of a version.
        AutomaticCase{"StrayNoteEdited",
                      [](StorageTx& tx, TreeBuilder&) {
                        // The stray note is in no card, so editing it leaves the hashed content as
                        // it was.
                        return tx.PutNotes({NoteRecord("stray", "changed")});
                      },
                      false},
        AutomaticCase{"NoteTextEdited",
                      [](StorageTx& tx, TreeBuilder&) {
                        return tx.PutNotes({NoteRecord("n2", "second, edited")});
                      },
                      true},
        AutomaticCase{"NoteDeleted",
                      [](StorageTx& tx, TreeBuilder&) { return tx.DeleteNotes({"n2"}); }, true},
        AutomaticCase{
            "CardMoved",
            [](StorageTx& tx, TreeBuilder&) {
              return EditRoot(tx, [](Json* root) {
                // Path {0} is the first card of the root, note n1. Its position is part of the
                // tree, so moving it is a change.
                Json* card = MutableNodeAtPath(root, std::vector<size_t>{0});
                card->MutableFind("xynode")->Set("position", Json::Object({{"x", 5}, {"y", 0}}));
              });
            },
            true},
        AutomaticCase{"CardAdded",
                      [](StorageTx& tx, TreeBuilder& b) {
                        // The fixture's builder is used, so the new card's ids come from the same
                        // seeded sequence.
                        return EditRoot(tx, [&](Json* root) { AddTo(root, b.Note("n3")); });
                      },
                      true}),
    [](const testing::TestParamInfo<AutomaticCase>& info) { return info.param.name; });

// A manual version made one minute earlier counts as the newest for comparison, so the unchanged
// automatic checkpoint stores nothing.
TEST_F(VersionsTest, AutomaticComparesWithANewestManualVersionToo) {
  PutStandardState();
  ASSERT_TRUE(Take(VersionOptions{"manual", kNow, "Named", {}}).ok());
  Result<std::optional<Json>> automatic = Automatic(kNow + kMinute);
  ASSERT_TRUE(automatic.ok());
  EXPECT_FALSE(automatic->has_value());
}

TEST_F(VersionsTest, EveryVersionCarriesTheHashOfItsContent) {
  PutStandardState();
  ASSERT_TRUE(Take(VersionOptions{"manual", kNow, "Named", {}}).ok());
  // The note edit makes the automatic checkpoint store a second version, with a different hash
  // from the first.
  Do([](StorageTx& tx) { return tx.PutNotes({NoteRecord("n2", "second, edited")}); });
  ASSERT_TRUE(Automatic(kNow + kMinute).ok());
  ASSERT_TRUE(InTx<Json>([&](StorageTx& tx) {
                // A third version with another reason and an empty tree, written through the
                // transactional call.
                return AddVersionOfTx(tx, kVersionCloudConflict, b_.Root(), {}, kNow + 2 * kMinute,
                                      {});
              }).is_object());
  const std::vector<Json> listed = List();
  ASSERT_EQ(listed.size(), 3u);
  for (const Json& version : listed) {
    const auto& members = version.members();
    ASSERT_FALSE(members.empty());
    // Each stored record ends with contentHash, whatever its reason.
    EXPECT_EQ(members.back().first, "contentHash") << version.Dump();
    const Json content = Content(version["id"].AsInt());
    // Recomputing the hash from the stored content must give the recorded value.
    EXPECT_EQ(version["contentHash"].AsString(),
              VersionContentHash(content["root"], content["notes"].items()))
        << version.Dump();
  }
  EXPECT_NE(listed[0]["contentHash"], listed[1]["contentHash"]);
  EXPECT_NE(listed[1]["contentHash"], listed[2]["contentHash"]);
}

// True if any logged statement reads a version's stored content.
bool ReadsVersionContent(const std::vector<std::string>& log) {
  for (const std::string& line : log) {
    if (line.find("SELECT data FROM version_data") != std::string::npos) return true;
  }
  return false;
}

TEST_F(VersionsTest, UnchangedCheckpointComparesHashesWithoutReadingTheContent) {
  PutStandardState();
  Result<std::optional<Json>> first = Automatic(kNow);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  ASSERT_TRUE(first->has_value());
  // Clearing the log leaves only the second checkpoint's statements in it.
  bridge_->ClearCalls();
  Result<std::optional<Json>> second = Automatic(kNow + 3 * kMinute);
  ASSERT_TRUE(second.ok()) << second.status().ToString();
  EXPECT_FALSE(second->has_value());
  EXPECT_EQ(List().size(), 1u);
  // An unchanged state is recognised from the newest record's hash alone, without loading its
  // content.
  EXPECT_FALSE(ReadsVersionContent(bridge_->Log()));
}

// The hash recorded is what is compared: a newest record whose hash does not match the state
// is a change even when its content would match.
TEST_F(VersionsTest, AutomaticTrustsTheNewestHash) {
  PutStandardState();
  ASSERT_TRUE(Automatic(kNow).ok());
  // Replaces the recorded hash of every version with another value, bypassing the store API, while
  // the content stays as it was.
  ASSERT_TRUE(bridge_
                  ->Execute({SqlStatement{"UPDATE versions SET record = json_set(record, "
                                          "'$.contentHash', ?)",
                                          {SqlValue(std::string(64, '0'))}}})
                  .ok());
  Result<std::optional<Json>> again = Automatic(kNow + kMinute);
  ASSERT_TRUE(again.ok()) << again.status().ToString();
  EXPECT_TRUE(again->has_value());
}

// Same shape as AutomaticCase, with edits that need no builder.
struct OlderRecordCase {
  const char* name;
  std::function<Status(StorageTx&)> edit;
  bool takes_version;
};

class OlderRecordTest : public VersionsTest, public testing::WithParamInterface<OlderRecordCase> {};

// A newest version taken before records carried their hash is compared by its content.
TEST_P(OlderRecordTest, ComparesTheNewestContent) {
  PutStandardState();
  // A hand-made record without contentHash, whose content matches the current state exactly, added
  // through the low-level AddVersion.
  InTx<int64_t>([&](StorageTx& tx) -> Result<int64_t> {
    Json record = Json::Object({{"createdAt", kNow},
                                {"day", LocalDayKey(kNow)},
                                {"reason", "auto"},
                                {"noteCount", 2},
                                {"canvasCount", 1},
                                {"assetIds", Json::Array({kAssetB})}});
    Json content = Json::Object(
        {{"root", root_},
         {"notes", Json::Array({NoteRecord("n1", "first", kAssetB), NoteRecord("n2", "second")})}});
    return tx.AddVersion(record, content);
  });
  // Confirms the record really has no hash, so the comparison has to use the content.
  ASSERT_FALSE(List().at(0).Has("contentHash"));

  Do(GetParam().edit);
  bridge_->ClearCalls();
  Result<std::optional<Json>> taken = Automatic(kNow + 3 * kMinute);
  ASSERT_TRUE(taken.ok()) << taken.status().ToString();
  EXPECT_EQ(taken->has_value(), GetParam().takes_version);
  // Whether or not a version is stored, the comparison has to read the newest content.
  EXPECT_TRUE(ReadsVersionContent(bridge_->Log()));
  EXPECT_EQ(List().size(), GetParam().takes_version ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OlderRecordTest,
    testing::Values(OlderRecordCase{"NoEdit", [](StorageTx&) { return Status::Ok(); }, false},
                    OlderRecordCase{"OrphanMarkOnly",
                                    [](StorageTx& tx) {
                                      // Orphan marks are ignored here too when comparing by
                                      // content.
                                      return tx.SetNotesOrphaned({"n1", "n2"}, kNow);
                                    },
                                    false},
                    OlderRecordCase{"NoteTextEdited",
                                    [](StorageTx& tx) {
                                      return tx.PutNotes({NoteRecord("n2", "second, edited")});
                                    },
                                    true}),
    [](const testing::TestParamInfo<OlderRecordCase>& info) { return info.param.name; });

TEST_F(VersionsTest, AutomaticTakesWhenTheNewestContentIsGone) {
  PutStandardState();
  ASSERT_TRUE(Automatic(kNow).ok());
  // Removes all stored contents while keeping the records and their hashes.
  ASSERT_TRUE(bridge_->Execute({SqlStatement{"DELETE FROM version_data", {}}}).ok());
  Result<std::optional<Json>> again = Automatic(kNow + kMinute);
  ASSERT_TRUE(again.ok()) << again.status().ToString();
  // With the newest content gone, the checkpoint stores a new version even though the hash would
  // have matched.
  EXPECT_TRUE(again->has_value());
}

TEST_F(VersionsTest, AutomaticAndDailyPruneAfterwards) {
  PutStandardState();
  // 51 automatic versions long ago: with one more, two are too many.
  std::vector<int64_t> old;
  // Each is 100 days old, well outside any per-day window, so only the newest-50 rule can keep
  // them.
  for (int i = 0; i < 51; ++i) old.push_back(kNow - 100 * kDay - i * kMinute);
  AddAutomaticAt(old);

  Result<std::optional<Json>> taken = Automatic(kNow);
  ASSERT_TRUE(taken.ok()) << taken.status().ToString();
  ASSERT_TRUE(taken->has_value());
  std::vector<Json> listed = List();
  ASSERT_EQ(listed.size(), 50u);
  // 51 old plus the new one makes 52, so two go. The new one stays and is listed first.
  EXPECT_EQ(listed.front()["id"], (**taken)["id"]);
  // The two oldest went.
  EXPECT_EQ(listed.back()["createdAt"].AsInt(), kNow - 100 * kDay - 48 * kMinute);

  // Pruning runs even when nothing is taken.
  AddAutomaticAt({kNow - 200 * kDay, kNow - 201 * kDay});
  Result<std::optional<Json>> none = Automatic(kNow + kMinute);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(List().size(), 50u);

  AddAutomaticAt({kNow - 300 * kDay});
  // One more makes 51. The daily call stores nothing because today already has versions, yet the
  // count drops back to 50.
  Result<std::optional<Json>> daily = Daily(kNow + kHour);
  ASSERT_TRUE(daily.ok());
  EXPECT_FALSE(daily->has_value());  // today has a version already
  EXPECT_EQ(List().size(), 50u);
}

TEST_F(VersionsTest, DailyOncePerLocalDay) {
  // Nested inside the fixture's UTC zone, it restores UTC when the test body ends.
  ScopedTimeZone tz("JST-9");
  PutStandardState();
  // 2024-03-14T16:00Z is 01:00 on 2024-03-15 in Tokyo; in UTC it would still be the 14th.
  const int64_t early = kNow - 20 * kHour;
  // The day key follows Tokyo time, so this early version already belongs to the next local day.
  Result<std::optional<Json>> first = Daily(early);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((**first)["reason"].AsString(), "daily");
  EXPECT_EQ((**first)["day"].AsString(), "2024-03-15");

  Result<std::optional<Json>> same_day = Daily(kNow);  // 21:00 in Tokyo
  ASSERT_TRUE(same_day.ok());
  EXPECT_FALSE(same_day->has_value());

  Result<std::optional<Json>> next_day = Daily(kNow + 4 * kHour);  // 01:00 on the 16th
  ASSERT_TRUE(next_day.ok());
  ASSERT_TRUE(next_day->has_value());
  EXPECT_EQ((**next_day)["day"].AsString(), "2024-03-16");
  EXPECT_EQ(List().size(), 2u);
}

// A manual version two hours earlier on the same day is enough to make the daily one unnecessary.
TEST_F(VersionsTest, ManualFirstVersionOfTheDayMeansNoDaily) {
  PutStandardState();
  ASSERT_TRUE(Take(VersionOptions{"manual", kNow - 2 * kHour, "Morning", {}}).ok());
  Result<std::optional<Json>> daily = Daily(kNow);
  ASSERT_TRUE(daily.ok());
  EXPECT_FALSE(daily->has_value());
  ASSERT_EQ(List().size(), 1u);
  EXPECT_EQ(List()[0]["reason"].AsString(), "manual");
}

// 80 automatic versions, two a day over 40 days (12:00 and 00:00 UTC), stored in shuffled
// order, plus versions of other reasons old and new. Version i was taken at kNow - i * 12 h,
// on the day i / 2 days before 2024-03-15.
TEST_F(VersionsTest, PruneKeepsFiftyNewestAndOnePerDayOfTheLastThirty) {
  // The versions are ordered only by their time, so an empty root is enough.
  const Json root = b_.Root();
  std::map<int64_t, int> index_of_id;
  std::set<int64_t> others;
  InTx<bool>([&](StorageTx& tx) -> Result<bool> {
    for (int k = 0; k < 80; ++k) {
      const int i = (k * 37) % 80;  // 37 is coprime to 80: every i once
      // About one in three are daily, the rest automatic, and both follow the same pruning rules.
      const std::string_view reason = i % 3 == 0 ? kVersionDaily : kVersionAuto;
      ORVANE_ASSIGN_OR_RETURN(
          Json v, AddVersionOfTx(tx, reason, root, {}, kNow - i * 12 * kHour, std::nullopt));
      index_of_id[v["id"].AsInt()] = i;
    }
    // One version of each other reason, some far older than 30 days. They must all stay regardless
    // of age.
    const std::pair<std::string_view, int64_t> kept[] = {{kVersionManual, kNow - 400 * kDay},
                                                         {kVersionRestore, kNow - 35 * kDay},
                                                         {kVersionBeforeRestore, kNow - 31 * kDay},
                                                         {kVersionImport, kNow - kHour},
                                                         {kVersionCloudConflict, kNow - 90 * kDay}};
    for (const auto& [reason, at] : kept) {
      ORVANE_ASSIGN_OR_RETURN(Json v, AddVersionOfTx(tx, reason, root, {}, at, std::nullopt));
      others.insert(v["id"].AsInt());
    }
    return true;
  });

  Result<int64_t> pruned = Await<int64_t>(
      [&](WorkspaceStorage::Callback<int64_t> done) { PruneVersions(*store_, kNow, done); });
  ASSERT_TRUE(pruned.ok()) << pruned.status().ToString();
  // 80 automatic versions with 56 kept, 24 removed; none of the other reasons go.
  EXPECT_EQ(*pruned, 24);

  // Newest 50 (i 0..49, up to 24 days back); then the newest of each further day within 30
  // days: i 50 (25 days back), 52, ... 60 (exactly 30 days old: still inside); i 61 is 12 h
  // older, outside.
  std::set<int> expected;
  for (int i = 0; i < 50; ++i) expected.insert(i);
  for (int i : {50, 52, 54, 56, 58, 60}) expected.insert(i);
  std::set<int> kept_automatic;
  std::set<int64_t> kept_others;
  // Sorts the survivors into automatic indices and other-reason ids.
  for (const Json& v : List()) {
    const int64_t id = v["id"].AsInt();
    if (others.count(id)) {
      kept_others.insert(id);
    } else {
      kept_automatic.insert(index_of_id.at(id));
    }
  }
  EXPECT_EQ(kept_automatic, expected);
  EXPECT_EQ(kept_others, others);

  // Contents went with their records; a second prune finds nothing.
  int64_t oldest_id = 0;
  // Index 79 is the oldest automatic version, and it is among the pruned ones.
  for (const auto& [id, i] : index_of_id) {
    if (i == 79) oldest_id = id;
  }
  const std::optional<Json> oldest_content =
      InTx<std::optional<Json>>([&](StorageTx& tx) { return tx.GetVersionData(oldest_id); });
  // Its content row is gone too, not only its record.
  EXPECT_FALSE(oldest_content.has_value());
  Result<int64_t> again = Await<int64_t>(
      [&](WorkspaceStorage::Callback<int64_t> done) { PruneVersions(*store_, kNow, done); });
  ASSERT_TRUE(again.ok());
  // A second prune on the same state finds nothing left to remove.
  EXPECT_EQ(*again, 0);
}

TEST_F(VersionsTest, AllVersionAssetIdsConcatenates) {
  TreeBuilder b;
  Json root = b.Root();
  AddTo(&root, b.Item("i1", kTypeImage, Json::Object({{"assetId", kAssetA}})));
  InTx<bool>([&](StorageTx& tx) -> Result<bool> {
    // The automatic version holds only the image's asset A.
    ORVANE_RETURN_IF_ERROR(AddVersionOfTx(tx, kVersionAuto, root, {}, kNow - 1, {}).status());
    // The newer version holds asset A again, from the same tree, and asset C from its note's
    // picture.
    ORVANE_RETURN_IF_ERROR(AddVersionOfTx(tx, kVersionCloudConflict, root,
                                          std::vector<Json>{NoteRecord("n", "x", kAssetC)}, kNow,
                                          {})
                               .status());
    return true;
  });
  Result<std::vector<std::string>> ids =
      Await<std::vector<std::string>>([&](auto done) { AllVersionAssetIds(*store_, done); });
  ASSERT_TRUE(ids.ok());
  // The newer version's ids come first, then the older one's. The lists are joined without
  // removing the repeated A.
  EXPECT_EQ(*ids, (std::vector<std::string>{kAssetA, kAssetC, kAssetA}));
}

TEST_F(VersionsTest, AddVersionOfStoresTheGivenContent) {
  PutStandardState();
  Json other = b_.Root();
  AddTo(&other, b_.Note("cloud"));
  const std::vector<Json> notes = {NoteRecord("cloud", "from the cloud")};
  const Json author = Json::Object({{"id", "u2"}, {"name", "Bo"}});
  Result<Json> added = Await<Json>([&](WorkspaceStorage::Callback<Json> done) {
    // The given tree, notes and author are stored as the version, not the current workspace state.
    AddVersionOf(*store_, "cloud-conflict", other, notes, kNow, author, done);
  });
  ASSERT_TRUE(added.ok()) << added.status().ToString();
  EXPECT_EQ((*added)["reason"].AsString(), "cloud-conflict");
  EXPECT_EQ((*added)["createdBy"], author);
  EXPECT_EQ((*added)["noteCount"].AsInt(), 1);
  const Json content = Content((*added)["id"].AsInt());
  EXPECT_EQ(content["root"], other);
  EXPECT_EQ(content["notes"], Json::Array(notes));
}

// --- Restore ---

TEST_F(VersionsTest, RestoreKeepsTheCurrentDocumentId) {
  PutStandardState();
  // n2 is marked orphaned before the version is taken.
  Do([](StorageTx& tx) { return tx.SetNotesOrphaned({"n2"}, kNow - kHour); });
  Result<std::optional<Json>> taken = Take(VersionOptions{"manual", kNow - kHour, {}, {}});
  ASSERT_TRUE(taken.ok() && taken->has_value());
  const int64_t id = (**taken)["id"].AsInt();

  // A cloud copy replaced everything since, its document id included.
  Json cloud_root = b_.Root();
  AddTo(&cloud_root, b_.Note("n1"));
  AddTo(&cloud_root, b_.Note("n3"));
  // The whole state is replaced, document id included, with n3 added and n1 changed.
  PutState(cloud_root, {NoteRecord("n1", "cloud text"), NoteRecord("n3", "new")}, "doc-cloud");

  Status restored = AwaitStatus(
      [&](WorkspaceStorage::Done done) { RestoreVersion(*store_, id, kNow, std::move(done)); });
  ASSERT_TRUE(restored.ok()) << restored.ToString();

  std::optional<Json> record =
      InTx<std::optional<Json>>([](StorageTx& tx) { return tx.GetWorkspaceRecord(); });
  ASSERT_TRUE(record.has_value());
  // The document id stays that of the current workspace, not the one at the time of the version.
  EXPECT_EQ((*record)["documentId"].AsString(), "doc-cloud");
  EXPECT_EQ((*record)["version"].AsInt(), 1);
  EXPECT_EQ((*record)["root"], root_);
  // The version's tree comes back, and updatedAt becomes the restore time.
  EXPECT_EQ((*record)["updatedAt"].AsInt(), kNow);
  EXPECT_TRUE(IsValidDocument(*FromWorkspaceRecord(*record)));

  std::vector<Json> notes = InTx<std::vector<Json>>([](StorageTx& tx) {
    return tx.GetNotes({"n1", "n2", "n3"});
  });
  std::map<std::string, Json> by_id;
  for (const Json& note : notes) by_id[std::string(note["id"].AsString())] = note;
  ASSERT_EQ(by_id.size(), 3u);
  EXPECT_EQ(by_id["n1"], NoteRecord("n1", "first", kAssetB));
  // n2 comes back without its orphan mark.
  EXPECT_EQ(by_id["n2"], NoteRecord("n2", "second"));  // orphan mark gone
  EXPECT_EQ(by_id["n3"], NoteRecord("n3", "new"));     // not in the version: left alone
}

TEST_F(VersionsTest, RestoreFailuresWriteNothing) {
  PutStandardState();
  Result<std::optional<Json>> taken = Take(VersionOptions{"manual", kNow, {}, {}});
  ASSERT_TRUE(taken.ok() && taken->has_value());
  const int64_t good = (**taken)["id"].AsInt();
  // A root that is only an id and a kind is accepted when stored as a version, so restoring it has
  // to be what fails.
  Result<Json> damaged = Await<Json>([&](WorkspaceStorage::Callback<Json> done) {
    AddVersionOf(*store_, "cloud-conflict", Parse(R"({"id":"root","kind":"canvas"})"),
                 {NoteRecord("n1", "would be written")}, kNow, std::nullopt, done);
  });
  ASSERT_TRUE(damaged.ok());

  struct Case {
    const char* name;
    int64_t id;
    bool delete_workspace;
    ErrorKind kind;
    std::string message;
  };
  // Each case gives the expected error kind and the exact message. WorkspaceGone is last because
  // deleting the record persists into any later case.
  const Case cases[] = {
      {"VersionGone", good + 1000, false, ErrorKind::kNotFound, "That version no longer exists."},
      {"DamagedRoot", (*damaged)["id"].AsInt(), false, ErrorKind::kCorruptWorkspace,
       "That version is damaged and could not be restored."},
      {"WorkspaceGone", good, true, ErrorKind::kNotFound,
       "The current workspace no longer exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.delete_workspace) Do([](StorageTx& tx) { return tx.DeleteWorkspaceRecord(); });
    const std::vector<Json> notes_before =
        InTx<std::vector<Json>>([](StorageTx& tx) { return tx.GetNotes({"n1"}); });
    Status status = AwaitStatus(
        [&](WorkspaceStorage::Done done) { RestoreVersion(*store_, c.id, kNow, done); });
    EXPECT_EQ(status.kind(), c.kind);
    EXPECT_EQ(status.message(), c.message);
    // n1 is unchanged after each failure. The damaged version's note is not written, nor is the
    // good version's.
    EXPECT_EQ(InTx<std::vector<Json>>([](StorageTx& tx) { return tx.GetNotes({"n1"}); }),
              notes_before);
  }
}

// --- Failures of the store ---

TEST_F(VersionsTest, FailedTakeIsRolledBackAndNotPruned) {
  PutStandardState();
  // Only the first statement matching this text fails, with the given error.
  bridge_->FailStatements("INSERT INTO version_data", DatabaseError("disk full"), 1);
  bridge_->ClearCalls();
  Result<std::optional<Json>> taken = Automatic(kNow);
  EXPECT_EQ(taken.status(), DatabaseError("disk full"));
  EXPECT_TRUE(List().empty());
  for (const std::string& line : bridge_->Log()) {
    // After a failed take, no prune runs; the log has no deletes from versions.
    EXPECT_EQ(line.find("DELETE FROM versions"), std::string::npos) << line;
  }
}

TEST_F(VersionsTest, FailedPruneIsReportedAndTheVersionStays) {
  PutStandardState();
  std::vector<int64_t> old;
  // 52 old versions plus the new one make 53, so pruning would remove three.
  for (int i = 0; i < 52; ++i) old.push_back(kNow - 100 * kDay - i * kMinute);
  AddAutomaticAt(old);
  bridge_->FailStatements("DELETE FROM version_data", DatabaseError("locked"), 1);
  Result<std::optional<Json>> taken = Automatic(kNow);
  // The prune's failure is what the checkpoint reports.
  EXPECT_EQ(taken.status(), DatabaseError("locked"));
  // The prune was one transaction: its deletions were rolled back with it.
  std::vector<Json> listed = List();
  EXPECT_EQ(listed.size(), 53u);
  // The new version committed before the prune, so it stays as the newest while none of the old
  // ones were removed.
  EXPECT_EQ(listed.front()["createdAt"].AsInt(), kNow);
}

// A document without a database (opened from a share link) keeps no versions; taking them
// must still work so that its checkpoints do not fail.
TEST(VersionsInMemory, TakingSucceedsAndKeepsNothing) {
  ManualClock clock(kNow);
  EventLoop loop(&clock);
  TreeBuilder b;
  Json root = b.Root();
  AddTo(&root, b.Note("n1"));
  MemoryWorkspaceStore store(&loop, CreateDocument(root, nullptr, "doc-m"), {NoteRecord("n1", "x")},
                             kNow);
  std::vector<Result<std::optional<Json>>> results;
  auto record = [&](Result<std::optional<Json>> r) { results.push_back(std::move(r)); };
  // All three calls are queued before the loop runs once. The in-memory store has no newest
  // version to compare with and no day to check.
  TakeAutomaticVersion(store, kNow, std::nullopt, record);
  TakeAutomaticVersion(store, kNow + 1, std::nullopt, record);
  TakeDailyVersion(store, kNow, std::nullopt, record);
  std::optional<Result<std::vector<Json>>> listed;
  store.ListVersions([&](Result<std::vector<Json>> r) { listed.emplace(std::move(r)); });
  loop.RunUntilIdle();
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) {
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    EXPECT_TRUE(r->has_value());  // nothing to compare with or count: taken each time
  }
  ASSERT_TRUE(listed.has_value() && listed->ok());
  // Nothing is listed, though each call replied with a version.
  EXPECT_TRUE((*listed)->empty());
}

// --- Restoring one item ---

TEST(CanRestoreItem, NotesStickiesAndPdfs) {
  TreeBuilder b;
  // Notes, stickies and PDF files can be restored one at a time. Files of other or missing types,
  // images, text cards and folders cannot.
  EXPECT_TRUE(CanRestoreItem(b.Note("n")));
  EXPECT_TRUE(CanRestoreItem(b.Sticky("s", "x")));
  EXPECT_TRUE(CanRestoreItem(b.Pdf("p", Json())));
  EXPECT_FALSE(CanRestoreItem(b.Item("h", kTypeFile, Json::Object({{"mimeType", "text/html"}}))));
  EXPECT_FALSE(CanRestoreItem(b.Item("e", kTypeFile, Json::Object())));
  EXPECT_FALSE(CanRestoreItem(b.Item("i", kTypeImage, Json::Object({{"assetId", kAssetA}}))));
  EXPECT_FALSE(CanRestoreItem(b.Item("t", kTypeText, Json::Object({{"text", "x"}}))));
  EXPECT_FALSE(CanRestoreItem(b.Folder("f")));
}

TEST(RestoreItem, RefusesOtherKinds) {
  TreeBuilder b;
  Json root = b.Root();
  const Json image = b.Item("i", kTypeImage, Json::Object({{"assetId", kAssetA}}));
  AddTo(&root, image);
  // An image card is refused.
  EXPECT_EQ(RestoreItem(root, image, root).status().kind(), ErrorKind::kInvalidArgument);
  Json nameless = b.Note("n");
  nameless.Erase("id");
  // A card without an id is refused.
  EXPECT_EQ(RestoreItem(root, nameless, root).status().kind(), ErrorKind::kInvalidArgument);
}

// A deleted sticky note goes back into the folder that held it when that folder still
// exists, else into the root; appended after the items there.
TEST(RestoreItem, DeletedStickyGoesBackToItsFolderOrTheRoot) {
  TreeBuilder b;
  const Json sticky = b.Sticky("s1", "remember");
  Json version_root = b.Root();
  Json old_folder = b.Folder("f1");
  AddTo(&old_folder, sticky);
  AddTo(&version_root, old_folder);

  // Runs once with the old folder still in the live tree and once without it.
  for (bool folder_exists : {true, false}) {
    SCOPED_TRACE(folder_exists ? "folder exists" : "folder gone");
    Json live = b.Root();
    AddTo(&live, b.Note("n1"));
    if (folder_exists) {
      Json folder = b.Folder("f1");
      AddTo(&folder, b.Note("n2"));
      AddTo(&live, folder);
    }
    Result<RestoredItem> out = RestoreItem(live, sticky, version_root);
    ASSERT_TRUE(out.ok()) << out.status().ToString();
    EXPECT_TRUE(out->changed);
    std::optional<FoundNode> found = FindItem(out->root, "s1");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->node, sticky);
    // Without its folder, the sticky lands in the root, whose id is "root".
    EXPECT_EQ(found->parent["id"].AsString(), folder_exists ? "f1" : "root");
    EXPECT_EQ(found->parent["items"].size(), 2u);
    // Appended last: the parent now holds its earlier card at 0 and the sticky at 1.
    EXPECT_EQ(found->path.back(), 1u);
    // The live tree itself is unchanged.
    EXPECT_FALSE(FindItem(live, "s1").has_value());
  }
}

TEST(RestoreItem, NoteCardGetsItsOldNameAndExactlyItsOldData) {
  TreeBuilder b;
  Json old_note = b.Note("n1");
  old_note.Set("name", "Old title");
  old_note.MutableFind("xynode")->Set("data",
                                      Parse(R"({"color":"blue","collapsed":false,"tags":["a"]})"));
  Json version_root = b.Root();
  AddTo(&version_root, old_note);

  Json live_note = old_note;
  live_note.Set("name", "New title");
  live_note.MutableFind("xynode")->Set("data", Parse(R"({"locked":true,"color":"red"})"));
  live_note.MutableFind("xynode")->Set("position", Json::Object({{"x", 40}, {"y", 50}}));
  Json live = b.Root();
  Json folder = b.Folder("f1");
  AddTo(&folder, b.Sticky("s1", "untouched"));
  AddTo(&live, folder);
  AddTo(&live, live_note);

  Result<RestoredItem> out = RestoreItem(live, old_note, version_root);
  ASSERT_TRUE(out.ok()) << out.status().ToString();
  EXPECT_TRUE(out->changed);
  // Index 1, because the folder comes first in the live root.
  const Json& restored = out->root["items"][1];
  EXPECT_EQ(restored["name"].AsString(), "Old title");
  // `color` kept its place; `locked` went; the rest came back in the old order.
  EXPECT_EQ(restored["xynode"]["data"].Dump(),
            R"({"color":"blue","collapsed":false,"tags":["a"]})");
  // Only name and data: the card stays where it is now.
  EXPECT_EQ(restored["xynode"]["position"], live_note["xynode"]["position"]);
  // Untouched parts of the tree keep their identity.
  EXPECT_TRUE(out->root["items"][0].SameAs(live["items"][0]));
}

TEST(RestoreItem, PdfGetsItsNameAndHighlightsOnly) {
  TreeBuilder b;
  const Json h1 = Parse(R"({"id":"h1","page":1,"rects":[],"text":"one","color":"yellow"})");
  const Json h2 = Parse(R"({"id":"h2","page":2,"rects":[],"text":"two","color":"blue"})");

  struct Case {
    const char* name;
    Json old_highlights;
    std::optional<std::string> restored;  // Dump of the live card's highlights after
  };
  // The expected Dump of the highlights after restore, or nullopt when the key must be gone.
  const Case cases[] = {
      {"ReplacesThem", Json::Array({h1}), "[" + h1.Dump() + "]"},
      {"EmptyListIsKept", Json::Array(), "[]"},
      {"NoneRemovesThem", Json(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json old_pdf = b.Pdf("p1", c.old_highlights);
    Json version_root = b.Root();
    AddTo(&version_root, old_pdf);

    // The live card has two highlights, a new name and a new file name.
    Json live_pdf = b.Pdf("p1", Json::Array({h1, h2}));
    live_pdf.Set("name", "Renamed");
    live_pdf.MutableFind("xynode")->MutableFind("data")->Set("fileName", "renamed.pdf");
    Json live = b.Root();
    AddTo(&live, live_pdf);

    Result<RestoredItem> out = RestoreItem(live, old_pdf, version_root);
    ASSERT_TRUE(out.ok()) << out.status().ToString();
    EXPECT_TRUE(out->changed);
    const Json& card = out->root["items"][0];
    EXPECT_EQ(card["name"], old_pdf["name"]);
    // The file name is not restored; only the name and the highlights come back.
    EXPECT_EQ(card["xynode"]["data"]["fileName"].AsString(), "renamed.pdf");
    const Json* highlights = card["xynode"]["data"].Find("highlights");
    if (c.restored.has_value()) {
      ASSERT_NE(highlights, nullptr);
      EXPECT_EQ(highlights->Dump(), *c.restored);
    } else {
      EXPECT_EQ(highlights, nullptr);
    }
  }
}

TEST(RestoreItem, NothingWhenKindChangedOrAlreadyAsItWas) {
  TreeBuilder b;
  const Json old_note = b.Note("x1");
  Json version_root = b.Root();
  AddTo(&version_root, old_note);

  Json now_sticky = b.Root();
  AddTo(&now_sticky, b.Sticky("x1", "became a sticky"));
  Json unchanged = b.Root();
  AddTo(&unchanged, old_note);

  // A card whose kind changed, or that already matches the version, is left alone.
  for (const Json* live : {&now_sticky, &unchanged}) {
    Result<RestoredItem> out = RestoreItem(*live, old_note, version_root);
    ASSERT_TRUE(out.ok()) << out.status().ToString();
    EXPECT_FALSE(out->changed);
    // When nothing changes, the result is the very tree passed in, not a copy.
    EXPECT_TRUE(out->root.SameAs(*live));
  }
}

}  // namespace
}  // namespace orvane
