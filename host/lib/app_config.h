// The program's fixed identity and where its data lives.
#ifndef ORVANE_HOST_LIB_APP_CONFIG_H_
#define ORVANE_HOST_LIB_APP_CONFIG_H_

#include <map>
#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace orvane {

inline constexpr std::string_view kProductName = "Orvane";
inline constexpr std::string_view kVersion = "0.1.9";
inline constexpr std::string_view kAppId = "app.orvane.desktop";
// The identifier of earlier releases; the SQL service still carries its files over.
inline constexpr std::string_view kEarlierAppId = "app.quorvel.desktop";
inline constexpr std::string_view kDescription =
    "A local-first visual workspace for notes and ideas";
inline constexpr std::string_view kAuthors = "Orvane contributors";

// The environment variables the data directory depends on (tests pass their own).
struct DataDirEnv {
  std::string override_dir;   // --data-dir, else ORVANE_DATA_DIR; empty when neither
  std::string xdg_data_home;  // XDG_DATA_HOME
  std::string home;           // HOME
};

// Reads ORVANE_DATA_DIR, XDG_DATA_HOME and HOME from the process environment; `flag` is the
// value of --data-dir (empty when not given) and wins over ORVANE_DATA_DIR.
DataDirEnv DataDirEnvFromProcess(std::string_view flag);

// The application data directory: the override when set; else $XDG_DATA_HOME/app.orvane.desktop
// when XDG_DATA_HOME is an absolute path; else $HOME/.local/share/app.orvane.desktop. Fails
// (kNotFound, the reason as message) when none of them is usable. Relative overrides are made
// absolute against the working directory. Nothing is created here.
Result<std::string> ResolveDataDir(const DataDirEnv& env);

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_APP_CONFIG_H_
