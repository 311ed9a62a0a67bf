// The engine as every front end runs it: the SQL service, the engine loop on a thread of its
// own, the storage thread, the open space and the one command table.
//
// `orvane rpc`, `orvane serve` and the desktop window each make one EngineHost and differ
// only in how requests arrive and replies and events leave.
//
// Thread-safety: Submit, events() and table() may be used from any thread once Start() has
// returned. A reply or event callback runs on the engine loop thread and must not block; a
// transport hands it to its own thread (GTK's main context, the server's strand).
#ifndef ORVANE_HOST_LIB_ENGINE_HOST_H_
#define ORVANE_HOST_LIB_ENGINE_HOST_H_

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/api/command_table.h"
#include "engine/api/event_bus.h"
#include "engine/api/space_controller.h"
#include "engine/core/event_loop.h"
#include "engine/core/status.h"
#include "engine/core/worker_thread.h"
#include "engine/storage/asset_import.h"
#include "engine/storage/asset_store.h"
#include "host/db/sql_service.h"
#include "host/lib/app_config.h"
#include "host/lib/write_fault_bridge.h"

namespace orvane {

class EngineHost {
 public:
  // Builds the services and registers every engine and host command. Nothing runs yet.
  // Fails with the registration error (a programming error: two commands of one name).
  static Result<std::unique_ptr<EngineHost>> Create(DataDirEnv env);
  // As above, with the test hooks chosen by the caller instead of by ORVANE_TEST_HOOKS=1. With
  // them, the command `test.failSaves {"on": bool}` makes every write of the open space's
  // database fail until it is turned off (host/lib/write_fault_bridge.h). Never for users.
  static Result<std::unique_ptr<EngineHost>> Create(DataDirEnv env, bool test_hooks);

  // Shuts down if Shutdown() was not called (without waiting for a final checkpoint's reply
  // callbacks to reach anyone).
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  // The table, before Start(): a front end may register its own commands (the window's
  // dialogs and opener). After Start() it is read-only.
  CommandTable* mutable_table() { return &table_; }
  const CommandTable& table() const { return table_; }
  EventBus* events() { return &events_; }
  EventLoop* loop() { return &loop_; }
  SqlService* sql() { return &sql_; }
  // Turns uploaded bytes into stored assets and card facts (engine/storage/asset_import.h).
  // Use it on the engine loop only (post there first).
  AssetImporter* importer() { return &importer_; }

  // Starts the engine loop on its own thread. Call once.
  void Start();

  // Handles one request text ({"id", "cmd", "args"}) on the engine loop; `send` gets the
  // reply text exactly once, on the engine loop thread, possibly after later requests'
  // replies. Any thread. REQUIRES: Start() was called and Shutdown() was not.
  void Submit(std::string request, std::function<void(std::string reply)> send);

  // Asset bytes for the front ends' asset routes (GET asset/<id>, POST asset). Both may be
  // called from any thread; `done` runs exactly once, on the engine loop thread, and must not
  // block. Only the open space is read or written: with no space open (none opened yet, or
  // its opening failed) they fail with kUnavailable "No space is open". REQUIRES: Start() was
  // called and Shutdown() was not.
  //
  // ReadAssetPart answers the asset's facts and the span of its bytes that `pick` chooses from
  // its size (AssetStore::ReadPart: only that span is read), nullopt when the open space holds
  // no asset `id`, kInvalidArgument when `id` is not an asset id, kUnavailable when no space
  // is open. `done` runs on the engine loop.
  using ReadAssetDone = std::function<void(Result<std::optional<AssetPart>>)>;
  void ReadAssetPart(std::string id, AssetSpanPicker pick, ReadAssetDone done);
  // ImportAsset brings an upload into the open space through the importer (pictures prepared,
  // thumbnail or preview stored) and answers the JSON text of AssetImporter::Import's facts
  // ({"assetId", "mimeType", "fileName", "size", "kind", ...}); the same bytes twice give the
  // same id. The one place a file enters a space.
  using ImportAssetDone = std::function<void(Result<std::string>)>;
  void ImportAsset(std::string bytes, std::string file_name, std::string mime_type,
                   ImportAssetDone done);

  // Closes the open space with a final checkpoint (what is pending is written), stops the
  // engine loop and joins its thread. Blocks the caller. Answers OK when everything edited is
  // on disk, else the storage error (SpaceController::Shutdown): a process exits 0 only on OK.
  // Idempotent: a later call answers the first one's outcome. Not on the engine loop.
  Status Shutdown();

 private:
  EngineHost(DataDirEnv env, std::shared_ptr<WriteFaultSwitch> write_faults);

  SqlService sql_;
  // Set only with test hooks; every space's bridge is then wrapped in a WriteFaultBridge.
  std::shared_ptr<WriteFaultSwitch> write_faults_;
  EventLoop loop_;
  WorkerThread storage_thread_;
  // Decoding pictures, PDF pages and video frames, off the engine loop and the storage thread.
  WorkerThread media_thread_;
  // Comparing versions for the history panel (change counts, marks, item histories).
  WorkerThread history_thread_;
  // The sql_* commands: their SQLite work, off the engine loop and apart from the store's.
  WorkerThread sql_thread_;
  EventBus events_;
  SpaceController space_;
  AssetImporter importer_;
  CommandTable table_;
  std::thread engine_thread_;
  bool started_ = false;
  bool stopped_ = false;
  Status shutdown_status_;  // written on the engine loop before it stops, read after the join
};

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_ENGINE_HOST_H_
