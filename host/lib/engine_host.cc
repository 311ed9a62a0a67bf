#include "host/lib/engine_host.h"

#include <utility>

#include "engine/api/canvas_commands.h"
#include "engine/api/workspace_commands.h"
#include "host/db/sql_service_bridge.h"
#include "host/lib/host_commands.h"

namespace orvane {

EngineHost::EngineHost(DataDirEnv env)
    : sql_([env = std::move(env)] { return ResolveDataDir(env); }),
      space_(
          &loop_, &storage_thread_,
          [this](const std::optional<std::string>& database) -> std::shared_ptr<SqlBridge> {
            return std::make_shared<SqlServiceBridge>(&sql_, database);
          },
          &events_, SpaceControllerOptions{}) {}

Result<std::unique_ptr<EngineHost>> EngineHost::Create(DataDirEnv env) {
  std::unique_ptr<EngineHost> host(new EngineHost(std::move(env)));
  ORVANE_RETURN_IF_ERROR(RegisterHostCommands(&host->table_, HostServices{&host->sql_}));
  ORVANE_RETURN_IF_ERROR(RegisterWorkspaceCommands(&host->table_, &host->space_));
  ORVANE_RETURN_IF_ERROR(RegisterCanvasCommands(&host->table_, &host->space_));
  return host;
}

EngineHost::~EngineHost() { Shutdown(); }

void EngineHost::Start() {
  if (started_) return;
  started_ = true;
  engine_thread_ = std::thread([this] { loop_.Run(); });
}

void EngineHost::Submit(std::string request, std::function<void(std::string reply)> send) {
  loop_.Post([this, request = std::move(request), send = std::move(send)]() mutable {
    HandleRequestText(table_, request, std::move(send));
  });
}

void EngineHost::Shutdown() {
  if (!started_ || stopped_) return;
  stopped_ = true;
  loop_.Post([this] { space_.Shutdown([this] { loop_.Stop(); }); });
  engine_thread_.join();
}

}  // namespace orvane
