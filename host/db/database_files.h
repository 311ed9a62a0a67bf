// Where the SQL service's database files live, and how they are named, found, carried over
// from the earlier application identifier, deleted and listed.
//
// The default space's database is "quorvel.sqlite"; a named space's is "quorvel-{name}.sqlite"
// where the name is 1 to 64 ASCII letters, digits or hyphens. Every file lies directly in the
// application data directory. The earlier identifier's directory is the sibling
// "app.quorvel.desktop" (same parent); its default database is copied over once.
//
// Thread-safety: the functions keep no state; callers serialise calls that touch the same
// files (the SQL service does so under its table lock).
#ifndef ORVANE_HOST_DB_DATABASE_FILES_H_
#define ORVANE_HOST_DB_DATABASE_FILES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/status.h"

namespace orvane {

// Returns the application data directory, or an error whose message is the platform's text
// ("HOME is not set" ...). Called on the thread of the SQL command; must be thread-safe.
using DataDirProvider = std::function<Result<std::string>()>;

inline constexpr size_t kMaxDatabaseNameLength = 64;
inline constexpr std::string_view kDefaultDatabaseFile = "quorvel.sqlite";
inline constexpr std::string_view kEarlierDataDirName = "app.quorvel.desktop";

// 1 to 64 characters, each A-Z, a-z, 0-9 or '-'.
bool IsValidDatabaseName(std::string_view name);

// nullopt: "quorvel.sqlite"; a valid name: "quorvel-{name}.sqlite"; anything else fails with
// kInvalidArgument "Invalid database name".
Result<std::string> DatabaseFileName(const std::optional<std::string>& database);

// The path of `file_name` in the data directory. On the way it creates the directory with
// its missing parents (mode 0777 before the umask; an existing one is left alone) and, when the
// directory has no "quorvel.sqlite" but the earlier identifier's directory has one, copies
// that file's "-wal", "-shm" and then the main file over (whichever exist; the old files stay).
// The main file is written under a temporary name, flushed to disk and renamed last, so an
// interrupted carry-over leaves no "quorvel.sqlite" and is done again by the next call.
// Errors: "No app data directory: {}", "Can't create {dir}: {}", "Can't copy {source}: {}".
Result<std::string> LocateDatabaseFile(const DataDirProvider& data_dir, std::string_view file_name);

// Deletes `path`, then `path`-wal, then `path`-shm. Missing files are skipped; any other
// failure stops with "Can't delete {path}: {}".
Status DeleteDatabaseFiles(const std::string& path);

// The names of the named databases in the data directory, in directory order: entries
// "quorvel-{name}.sqlite" with a valid name. Neither creates the directory nor carries
// anything over. A missing directory gives an empty list. Errors: "No app data directory:
// {}", "Can't read {dir}: {}".
Result<std::vector<std::string>> ListDatabaseNames(const DataDirProvider& data_dir);

}  // namespace orvane

#endif  // ORVANE_HOST_DB_DATABASE_FILES_H_
