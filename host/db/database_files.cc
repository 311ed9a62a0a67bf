/*
 * Names, finds, deletes and lists the SQL service's database files in the application data
 * directory. LocateDatabaseFile resolves the directory through the caller's provider, creates it,
 * and once copies the earlier identifier's default database over. That copy brings the -wal and
 * -shm companions first and the main file last, under a temporary name that is flushed and
 * renamed. The absence of the main file is what marks the carry-over as still to do.
 * ListDatabaseNames reverses the naming that DatabaseFileName applies, and it neither creates the
 * directory nor carries anything over.
 */
#include "host/db/database_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Named files are prefix + name + suffix; ListDatabaseNames strips both to recover the name.
constexpr std::string_view kNamedPrefix = "quorvel-";
constexpr std::string_view kSuffix = ".sqlite";
// The main file is copied under this name and renamed when complete.
constexpr std::string_view kCarryOverTemp = "quorvel.sqlite.carry-over";

Result<std::string> DataDir(const DataDirProvider& data_dir) {
  // An empty provider is treated like a failing one and reported as "No app data directory: none
  // given".
  Result<std::string> dir = data_dir ? data_dir() : Result<std::string>(IoError("none given"));
  if (!dir.ok()) return IoError("No app data directory: " + dir.status().message());
  return dir;
}

// True when a directory entry named `path` exists (a dangling link counts). An entry that
// cannot be examined counts as present: nothing is written over what we cannot see.
bool EntryPresent(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present. Any error other
  // than "not found" also counts as present, which skips the carry-over rather than writing over
  // an entry that cannot be seen.
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return true;
  return fs::exists(st);
}

// Copies `from` to `to` (replacing it) and flushes the copy to disk.
Status CopyDurably(const fs::path& from, const fs::path& to) {
  auto fail = [&](const std::string& why) {
    return IoError("Can't copy " + from.string() + ": " + why);
  };
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(ec.message());
  int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  int rc = ::fsync(fd);
  // Saved before close, which may change errno.
  int fsync_errno = errno;
  ::close(fd);
  if (rc != 0) return fail(std::strerror(fsync_errno));
  return Status::Ok();
}

void SyncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // best effort: without it a crash at worst repeats the carry-over
  ::close(fd);
}

Status CarryOverEarlierData(const fs::path& dir) {
  const fs::path current_main = dir / kDefaultDatabaseFile;
  // Already present, whatever it is: nothing is copied, not even missing companions.
  if (EntryPresent(current_main)) return Status::Ok();
  const fs::path earlier = dir.parent_path() / kEarlierDataDirName;
  const fs::path earlier_main = earlier / kDefaultDatabaseFile;
  std::error_code ec;
  // A failed existence check reads as false, so an unreadable earlier directory means no
  // carry-over rather than an error.
  if (!fs::exists(earlier_main, ec)) return Status::Ok();

  const std::string main_name(kDefaultDatabaseFile);
  // The companions go first, so the main file, whose arrival ends the carry-over, never appears
  // without them. Overwriting replaces copies left by an interrupted earlier attempt.
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path source = earlier / (main_name + suffix);
    if (!fs::exists(source, ec)) continue;
    ORVANE_RETURN_IF_ERROR(CopyDurably(source, dir / (main_name + suffix)));
  }
  const fs::path temp = dir / kCarryOverTemp;
  Status copied = CopyDurably(earlier_main, temp);
  if (copied.ok()) {
    // A rename within one directory replaces atomically, so the main file appears whole or not at
    // all.
    fs::rename(temp, current_main, ec);
    if (ec) copied = IoError("Can't copy " + earlier_main.string() + ": " + ec.message());
  }
  if (!copied.ok()) {
    // Only the temporary file is removed; companions already copied stay and are overwritten on
    // the next attempt.
    fs::remove(temp, ec);
    return copied;
  }
  SyncDirectory(dir);
  return Status::Ok();
}

}  // namespace

// Bytes are checked one by one, so any non-ASCII byte fails, as does a 65-character name.
bool IsValidDatabaseName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDatabaseNameLength) return false;
  for (char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

Result<std::string> DatabaseFileName(const std::optional<std::string>& database) {
  if (!database) return std::string(kDefaultDatabaseFile);
  if (!IsValidDatabaseName(*database)) return InvalidArgument("Invalid database name");
  std::string file(kNamedPrefix);
  file += *database;
  file += kSuffix;
  return file;
}

Result<std::string> LocateDatabaseFile(const DataDirProvider& data_dir,
                                       std::string_view file_name) {
  ORVANE_ASSIGN_OR_RETURN(std::string dir_text, DataDir(data_dir));
  std::error_code ec;
  fs::create_directories(dir_text, ec);
  if (ec) return IoError("Can't create " + dir_text + ": " + ec.message());
  fs::path dir(dir_text);
  // "/a/b/" has an empty filename, so its parent_path would be "/a/b"; trimming here makes
  // CarryOverEarlierData look for the sibling in "/a".
  if (!dir.has_filename()) dir = dir.parent_path();  // "/a/b/" -> "/a/b", for its parent
  // Runs whichever file is asked for, named databases included.
  ORVANE_RETURN_IF_ERROR(CarryOverEarlierData(dir));
  return (dir / file_name).string();
}

Status DeleteDatabaseFiles(const std::string& path) {
  // Main file first; the first failure stops, leaving any later companions in place.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = path + suffix;
    std::error_code ec;
    fs::remove(file, ec);  // a missing file is not an error
    if (ec) return IoError("Can't delete " + file + ": " + ec.message());
  }
  return Status::Ok();
}

Result<std::vector<std::string>> ListDatabaseNames(const DataDirProvider& data_dir) {
  ORVANE_ASSIGN_OR_RETURN(std::string dir, DataDir(data_dir));
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return names;
  if (ec) return IoError("Can't read " + dir + ": " + ec.message());
  // An entry that cannot be read ends the listing with what was read so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The strict length test drops "quorvel-.sqlite", whose name would be empty. The default
    // "quorvel.sqlite" lacks the hyphen, so it is never listed.
    if (file.size() <= kNamedPrefix.size() + kSuffix.size() || !file.starts_with(kNamedPrefix) ||
        !file.ends_with(kSuffix)) {
      continue;
    }
    std::string_view name(file);
    name.remove_prefix(kNamedPrefix.size());
    name.remove_suffix(kSuffix.size());
    // Entries whose middle is not a valid name, such as one containing a dot, are silently
    // skipped.
    if (IsValidDatabaseName(name)) names.emplace_back(name);
  }
  return names;
}

}  // namespace orvane
