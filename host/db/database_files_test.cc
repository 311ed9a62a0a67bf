/*
 * Tests the database-file helpers. DatabaseFileName turns an optional space name into a file name.
 * LocateDatabaseFile asks a DataDirProvider for the data directory, creates it, and carries the
 * default database over from the sibling "app.quorvel.desktop" directory. DeleteDatabaseFiles
 * removes a database with its "-wal" and "-shm" companions, and ListDatabaseNames reads the valid
 * names back. Each test works inside a TestDir and passes a fixed-directory provider, so only the
 * temporary tree is touched. FilesIn snapshots a directory's names and contents, so each test can
 * compare a whole expected directory state in one check.
 */
#include "host/db/database_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "engine/core/test_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The lambda captures `dir` by value, so the provider stays usable after the argument is gone, and
// it never fails.
DataDirProvider FixedDir(const std::string& dir) {
  return [dir]() -> Result<std::string> { return dir; };
}

// The regular files directly in `dir`, with their contents.
std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  // With the error_code overload, a missing directory does not throw: the iterator starts at its
  // end, and the map comes back empty, just as an empty directory's would.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // Keys are bare file names, so expected maps compare the same whatever the temporary path is.
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

TEST(DatabaseFileName, NamesSelectFiles) {
  // 64 characters is the longest name accepted; the 65-character case below is rejected.
  const std::string max_name(64, 'a');
  struct Case {
    std::optional<std::string> database;
    std::string file;  // empty: rejected
  } cases[] = {
      {std::nullopt, "quorvel.sqlite"},
      {"abc-DEF-123", "quorvel-abc-DEF-123.sqlite"},
      {"6f1c2a9e-0b7d-4c1e-9a55-2b3c4d5e6f70",
       "quorvel-6f1c2a9e-0b7d-4c1e-9a55-2b3c4d5e6f70.sqlite"},
      {max_name, "quorvel-" + max_name + ".sqlite"},
      {std::string(65, 'a'), ""},
      {"", ""},
      {"a_b", ""},
      {"a.b", ""},
      {"../x", ""},
      {"a b", ""},
      {"caf\xC3\xA9", ""},
  };
  // A missing name maps to "quorvel.sqlite", and any other name to "quorvel-" + name + ".sqlite".
  // The empty string, an underscore, a dot, a slash, a space and non-ASCII bytes are all rejected
  // with one fixed message.
  for (const Case& c : cases) {
    Result<std::string> file = DatabaseFileName(c.database);
    if (c.file.empty()) {
      // value_or("-") labels a failing case in the output even when it has no name.
      EXPECT_EQ(file.status().message(), "Invalid database name") << c.database.value_or("-");
    } else {
      ASSERT_TRUE(file.ok()) << file.status().ToString();
      EXPECT_EQ(*file, c.file);
    }
  }
}

TEST(LocateDatabaseFile, CreatesTheDirectoryWithParents) {
  TestDir tmp;
  // Neither "share" nor "deep" exists beforehand, so the call must create every missing parent.
  const std::string dir = tmp / "share/deep/app.orvane.desktop";
  Result<std::string> path = LocateDatabaseFile(FixedDir(dir), "quorvel-a.sqlite");
  ASSERT_TRUE(path.ok()) << path.status().ToString();
  EXPECT_EQ(*path, dir + "/quorvel-a.sqlite");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(FileExists(*path));  // locating creates no database file
}

TEST(LocateDatabaseFile, ReportsDirectoryAndProviderFailures) {
  TestDir tmp;
  // A regular file stands where a parent directory must go. Creation then fails, and the OS
  // message is prefixed with "Can't create" and the path.
  ASSERT_TRUE(WriteFile(tmp / "file", "x"));
  const std::string under_file = tmp / "file/app.orvane.desktop";
  EXPECT_EQ(LocateDatabaseFile(FixedDir(under_file), "quorvel.sqlite").status().message(),
            "Can't create " + under_file + ": Not a directory");

  // Both LocateDatabaseFile and ListDatabaseNames keep a provider's own error message behind the
  // prefix "No app data directory: ".
  DataDirProvider failing = []() -> Result<std::string> { return IoError("HOME is not set"); };
  EXPECT_EQ(LocateDatabaseFile(failing, "quorvel.sqlite").status().message(),
            "No app data directory: HOME is not set");
  EXPECT_EQ(ListDatabaseNames(failing).status().message(),
            "No app data directory: HOME is not set");
}

TEST(LocateDatabaseFile, CarriesOverTheEarlierDefaultDatabase) {
  using Files = std::map<std::string, std::string>;
  // Each case gives the earlier and current directories' files before the call, and the current
  // directory's expected files after it.
  struct Case {
    const char* what;
    Files earlier;         // files in app.quorvel.desktop
    Files current_before;  // files already in the current directory
    Files current_after;
  } cases[] = {
      {"only the main file exists: only it is copied",
       {{"quorvel.sqlite", "old-main"}},
       {},
       {{"quorvel.sqlite", "old-main"}}},
      {"main, wal and shm are all copied",
       {{"quorvel.sqlite", "old-main"},
        {"quorvel.sqlite-wal", "old-wal"},
        {"quorvel.sqlite-shm", "old-shm"},
        {"quorvel-x.sqlite", "other space"}},
       {},
       {{"quorvel.sqlite", "old-main"},
        {"quorvel.sqlite-wal", "old-wal"},
        {"quorvel.sqlite-shm", "old-shm"}}},
      {"the current directory has a default database: nothing is copied",
       {{"quorvel.sqlite", "old-main"}, {"quorvel.sqlite-wal", "old-wal"}},
       {{"quorvel.sqlite", "new-main"}},
       {{"quorvel.sqlite", "new-main"}}},
      {"no earlier main file: companions alone are not copied",
       {{"quorvel.sqlite-wal", "old-wal"}, {"quorvel.sqlite-shm", "old-shm"}},
       {},
       {}},
      {"an interrupted carry-over is done again, replacing its leftovers",
       {{"quorvel.sqlite", "old-main"}, {"quorvel.sqlite-wal", "old-wal"}},
       {{"quorvel.sqlite-wal", "partial"}, {"quorvel.sqlite.carry-over", "partial"}},
       {{"quorvel.sqlite", "old-main"}, {"quorvel.sqlite-wal", "old-wal"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir tmp;
    const std::string earlier = tmp / "app.quorvel.desktop";
    const std::string current = tmp / "app.orvane.desktop";
    fs::create_directories(earlier);
    // Without files, the current directory is left absent, so carrying over must also work in a
    // directory that LocateDatabaseFile creates itself.
    if (!c.current_before.empty()) fs::create_directories(current);
    for (const auto& [name, text] : c.earlier) ASSERT_TRUE(WriteFile(earlier + "/" + name, text));
    for (const auto& [name, text] : c.current_before) {
      ASSERT_TRUE(WriteFile(current + "/" + name, text));
    }
    // Whatever file is asked for, the check runs; a trailing slash does not change the sibling.
    Result<std::string> path = LocateDatabaseFile(FixedDir(current + "/"), "quorvel-x.sqlite");
    ASSERT_TRUE(path.ok()) << path.status().ToString();
    // Only the default database's main, -wal and -shm files move, and only when the main file
    // exists and the current directory has no main file. The named "quorvel-x.sqlite" is never
    // copied, even though it is the name asked for. Leftover "-wal" and ".carry-over" files from
    // an interrupted run are replaced or removed.
    EXPECT_EQ(FilesIn(current), c.current_after);
    EXPECT_EQ(FilesIn(earlier), c.earlier);  // the old files stay
  }
}

TEST(LocateDatabaseFile, FailedCopyLeavesNoMainFile) {
  TestDir tmp;
  const std::string earlier = tmp / "app.quorvel.desktop";
  const std::string current = tmp / "app.orvane.desktop";
  // A directory under the -wal name makes the companion copy fail while the earlier main file
  // exists. The check below shows that the failure leaves no main file in the current directory.
  fs::create_directories(earlier + "/quorvel.sqlite-wal");  // a directory cannot be copied
  ASSERT_TRUE(WriteFile(earlier + "/quorvel.sqlite", "old-main"));
  Result<std::string> path = LocateDatabaseFile(FixedDir(current), "quorvel.sqlite");
  EXPECT_THAT(path.status().message(),
              StartsWith("Can't copy " + earlier + "/quorvel.sqlite-wal: "));
  EXPECT_FALSE(FileExists(current + "/quorvel.sqlite"));
}

TEST(DeleteDatabaseFiles, DeletesMainThenCompanionsSkippingMissing) {
  TestDir tmp;
  // Companions are named by appending "-wal" and "-shm" to the path. "quorvel-b.sqlite" is an
  // unrelated database that must survive the deletion.
  const std::string path = tmp / "quorvel-a.sqlite";
  ASSERT_TRUE(WriteFile(path, "m"));
  ASSERT_TRUE(WriteFile(path + "-shm", "s"));
  ASSERT_TRUE(WriteFile(tmp / "quorvel-b.sqlite", "other"));
  EXPECT_TRUE(DeleteDatabaseFiles(path).ok());
  EXPECT_EQ(FilesIn(tmp.path()),
            (std::map<std::string, std::string>{{"quorvel-b.sqlite", "other"}}));
  EXPECT_TRUE(DeleteDatabaseFiles(path).ok());  // nothing left: still fine

  // A failure other than "missing" stops, after the files before it were deleted.
  ASSERT_TRUE(WriteFile(path, "m"));
  // A non-empty directory under the -wal name cannot be removed, so deletion stops there with
  // "Can't delete". The main file, deleted before it, is gone, while -shm after it remains. This
  // pins the order main, -wal, -shm.
  fs::create_directories(path + "-wal/inside");
  ASSERT_TRUE(WriteFile(path + "-shm", "s"));
  EXPECT_THAT(DeleteDatabaseFiles(path).message(), StartsWith("Can't delete " + path + "-wal: "));
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(FileExists(path + "-shm"));
}

TEST(ListDatabaseNames, ListsOnlyValidNamedDatabases) {
  TestDir tmp;
  const std::string dir = tmp / "app.orvane.desktop";
  // Listing before the directory exists succeeds with no names.
  Result<std::vector<std::string>> none = ListDatabaseNames(FixedDir(dir));
  ASSERT_TRUE(none.ok()) << none.status().ToString();
  EXPECT_THAT(*none, IsEmpty());
  EXPECT_FALSE(FileExists(dir));  // listing creates nothing

  fs::create_directories(dir);
  const std::string max_name(64, 'z');
  // Only main files of valid named databases are listed. The default file, the -wal and -shm
  // companions, an underscore name, an empty name, a ".tmp" suffix, another prefix and a raw 0xFF
  // byte are all skipped.
  for (std::string file :
       {"quorvel.sqlite", "quorvel.sqlite-wal", "quorvel-a.sqlite", "quorvel-a.sqlite-wal",
        "quorvel-a.sqlite-shm", "quorvel-B-2.sqlite", "quorvel-bad_name.sqlite", "quorvel-.sqlite",
        "quorvel-x.sqlite.tmp", "other.sqlite", "quorvel-\xFF.sqlite"}) {
    ASSERT_TRUE(WriteFile(dir + "/" + file, ""));
  }
  ASSERT_TRUE(WriteFile(dir + "/quorvel-" + max_name + ".sqlite", ""));
  // A 65-character name is skipped like any other invalid name.
  ASSERT_TRUE(WriteFile(dir + "/quorvel-" + max_name + "z.sqlite", ""));
  Result<std::vector<std::string>> names = ListDatabaseNames(FixedDir(dir));
  ASSERT_TRUE(names.ok()) << names.status().ToString();
  // Names come back without prefix or suffix, and their order is not fixed.
  EXPECT_THAT(*names, UnorderedElementsAre("a", "B-2", max_name));

  ASSERT_TRUE(WriteFile(tmp / "plain-file", ""));
  // Listing through a path that is a regular file fails with "Can't read", the path and the OS
  // message.
  EXPECT_EQ(ListDatabaseNames(FixedDir(tmp / "plain-file")).status().message(),
            "Can't read " + (tmp / "plain-file") + ": Not a directory");
}

}  // namespace
}  // namespace orvane
