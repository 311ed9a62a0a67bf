/*
 * Builds the engine's services, registers the commands and runs the engine loop on a thread of its
 * own. The constructor makes the SQL service, the space controller, whose bridge factory wraps
 * each database when test hooks are on, and the importer, which finds the open space's store each
 * time it is used. Submit, ReadAssetPart and ImportAsset all post to the engine loop, so the
 * session is only looked at there. Shutdown first closes the command connections on the SQL
 * thread, then shuts the space down on the loop, which stops the loop, and then joins its thread.
 */
#include "host/lib/engine_host.h"

#include <cstdlib>
#include <future>
#include <string_view>
#include <utility>

#include "engine/api/arrow_commands.h"
#include "engine/api/asset_commands.h"
#include "engine/api/canvas_commands.h"
#include "engine/api/comment_commands.h"
#include "engine/api/folder_commands.h"
#include "engine/api/history_commands.h"
#include "engine/api/section_commands.h"
#include "engine/api/workspace_commands.h"
#include "host/db/sql_service_bridge.h"
#include "host/lib/host_commands.h"

namespace orvane {

// Members are built in the header's declaration order. So write_faults_, loop_ and the worker
// threads exist before space_ and importer_ take their addresses, and the bridge lambda can read
// write_faults_ whenever a database is opened.
EngineHost::EngineHost(DataDirEnv env, std::shared_ptr<WriteFaultSwitch> write_faults)
    : sql_([env = std::move(env)] { return ResolveDataDir(env); }),
      write_faults_(std::move(write_faults)),
      space_(
          &loop_, &storage_thread_,
          [this](const std::optional<std::string>& database) -> std::shared_ptr<SqlBridge> {
            auto bridge = std::make_shared<SqlServiceBridge>(&sql_, database);
            // One switch wraps every bridge, so a single test.failSaves call affects whichever
            // space is open.
            if (write_faults_ == nullptr) return bridge;
            return std::make_shared<WriteFaultBridge>(std::move(bridge), write_faults_);
          },
          &events_, SpaceControllerOptions{}),
      importer_(
          [this]() -> AssetStore* {
            // The store is looked up on each import because the open space can change, or there
            // may be none (nullptr).
            WorkspaceSession* session = space_.session();
            return session != nullptr ? &session->assets() : nullptr;
          },
          &loop_, &media_thread_) {}

Result<std::unique_ptr<EngineHost>> EngineHost::Create(DataDirEnv env) {
  // Hooks are on only when the variable is exactly "1"; any other value leaves them off.
  const char* hooks = std::getenv("ORVANE_TEST_HOOKS");
  return Create(std::move(env), hooks != nullptr && std::string_view(hooks) == "1");
}

Result<std::unique_ptr<EngineHost>> EngineHost::Create(DataDirEnv env, bool test_hooks) {
  // The constructor is private, so std::make_unique cannot be used.
  std::unique_ptr<EngineHost> host(
      new EngineHost(std::move(env), test_hooks ? std::make_shared<WriteFaultSwitch>() : nullptr));
  // A failed registration returns its error, and the host is destroyed unstarted; its Shutdown
  // then returns at once.
  ORVANE_RETURN_IF_ERROR(RegisterHostCommands(
      &host->table_, HostServices{&host->sql_, &host->sql_thread_, &host->loop_}));
  ORVANE_RETURN_IF_ERROR(RegisterWorkspaceCommands(&host->table_, &host->space_));
  ORVANE_RETURN_IF_ERROR(RegisterCanvasCommands(&host->table_, &host->space_));
  ORVANE_RETURN_IF_ERROR(RegisterArrowCommands(&host->table_, &host->space_));
  ORVANE_RETURN_IF_ERROR(RegisterSectionCommands(&host->table_, &host->space_));
  ORVANE_RETURN_IF_ERROR(RegisterCommentCommands(&host->table_, &host->space_));
  ORVANE_RETURN_IF_ERROR(RegisterFolderCommands(&host->table_, &host->space_));
  ORVANE_RETURN_IF_ERROR(
      RegisterAssetCommands(&host->table_, &host->space_, &host->loop_, &host->media_thread_));
  ORVANE_RETURN_IF_ERROR(
      RegisterHistoryCommands(&host->table_, &host->space_, &host->loop_, &host->history_thread_));
  if (test_hooks) {
    // The command keeps its own reference to the switch.
    std::shared_ptr<WriteFaultSwitch> faults = host->write_faults_;
    ORVANE_RETURN_IF_ERROR(host->table_.RegisterSync(
        {"test.failSaves",
         "Test hook: while on, every write of the open space's database fails.",
         {{"on", ArgType::kBool, true, false, "true to fail writes, false to let them through"}}},
        [faults](const Json& args) -> Result<Json> {
          faults->Set(args["on"].AsBool());
          return Json();
        }));
  }
  return host;
}

EngineHost::~EngineHost() {
  // A caller that needs the outcome calls Shutdown itself first; this one only stops.
  (void)Shutdown();
}

void EngineHost::Start() {
  // A second call does nothing, so the loop never gets two threads.
  if (started_) return;
  started_ = true;
  engine_thread_ = std::thread([this] { loop_.Run(); });
}

void EngineHost::Submit(std::string request, std::function<void(std::string reply)> send) {
  loop_.Post([this, request = std::move(request), send = std::move(send)]() mutable {
    HandleRequestText(table_, request, std::move(send));
  });
}

namespace {

Status NoSpaceOpen() { return Status(ErrorKind::kUnavailable, "No space is open"); }

}  // namespace

void EngineHost::ReadAssetPart(std::string id, AssetSpanPicker pick, ReadAssetDone done) {
  loop_.Post([this, id = std::move(id), pick = std::move(pick), done = std::move(done)]() mutable {
    // The id is checked before the session, so a bad id gets kInvalidArgument even with no space
    // open. The store calls `done` itself.
    if (!IsAssetId(id)) return done(InvalidArgument("Not an asset id"));
    WorkspaceSession* session = space_.session();
    if (session == nullptr) return done(NoSpaceOpen());
    session->assets().ReadPart(std::move(id), std::move(pick), std::move(done));
  });
}

void EngineHost::ImportAsset(std::string bytes, std::string file_name, std::string mime_type,
                             ImportAssetDone done) {
  loop_.Post([this, bytes = std::move(bytes), file_name = std::move(file_name),
              mime_type = std::move(mime_type), done = std::move(done)]() mutable {
    // The import's facts are turned into JSON text for the route, and its errors are passed
    // through unchanged.
    if (space_.session() == nullptr) return done(NoSpaceOpen());
    importer_.Import(std::move(bytes), std::move(file_name), std::move(mime_type),
                     [done = std::move(done)](Result<Json> facts) {
                       if (!facts.ok()) return done(facts.status());
                       done(facts->Dump());
                     });
  });
}

Status EngineHost::Shutdown() {
  // Later calls, and a call before Start, return the stored status without waiting.
  if (!started_ || stopped_) return shutdown_status_;
  stopped_ = true;
  // The commands already queued run first; then their connections close, rolling back a
  // transaction a script began and never committed: it would otherwise hold the database's
  // write lock and make the final save fail.
  std::promise<void> commands_closed;
  // The wait below keeps commands_closed alive until this task has set it. The connections are
  // closed before the space's final save, so an open transaction cannot hold the write lock.
  sql_thread_.Post([this, &commands_closed] {
    sql_.CloseCommandConnections();
    commands_closed.set_value();
  });
  commands_closed.get_future().wait();
  loop_.Post([this] {
    space_.Shutdown([this](Status outcome) {
      // The outcome is stored before Stop, so it is already written when the join returns and it
      // is read.
      shutdown_status_ = std::move(outcome);
      loop_.Stop();
    });
  });
  engine_thread_.join();
  return shutdown_status_;
}

}  // namespace orvane
