/*
 * Works out the application data directory from environment values: DataDirEnvFromProcess captures
 * the relevant variables once, and ResolveDataDir reads only that struct, so its precedence can be
 * tested with any values.
 */
#include "host/lib/app_config.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orvane {

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one both give an empty string, and every later check treats
  // empty as unset.
  return v ? std::string(v) : std::string();
}
}  // namespace

DataDirEnv DataDirEnvFromProcess(std::string_view flag) {
  DataDirEnv env;
  env.override_dir = flag.empty() ? Env("ORVANE_DATA_DIR") : std::string(flag);
  env.xdg_data_home = Env("XDG_DATA_HOME");
  env.home = Env("HOME");
  return env;
}

Result<std::string> ResolveDataDir(const DataDirEnv& env) {
  namespace fs = std::filesystem;
  if (!env.override_dir.empty()) {
    std::error_code ec;
    fs::path p = fs::absolute(env.override_dir, ec);
    if (ec) return Status(ErrorKind::kNotFound, ec.message());
    // lexically_normal only rewrites the text, removing "." segments; the directory need not
    // exist.
    return p.lexically_normal().string();
  }
  // The XDG base directory rules ignore relative values.
  if (!env.xdg_data_home.empty() && env.xdg_data_home[0] == '/') {
    return (fs::path(env.xdg_data_home) / kAppId).string();
  }
  if (!env.home.empty()) {
    return (fs::path(env.home) / ".local" / "share" / kAppId).string();
  }
  return Status(ErrorKind::kNotFound, "neither XDG_DATA_HOME nor HOME is set");
}

}  // namespace orvane
