// A child process for the durability test: opens the default space of a data directory and
// edits it without pause, flushing after every edit. After each flush that completed it prints
// "saved N" (N counts edits since the space was created, kept in the root canvas's name), so
// the parent knows what must survive a kill at any later moment. Every fifth edit also adds a
// card, every seventh saves a note.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/api/event_bus.h"
#include "engine/api/space_controller.h"
#include "engine/core/event_loop.h"
#include "engine/core/random.h"
#include "engine/core/worker_thread.h"
#include "engine/storage/document.h"
#include "host/db/sql_service.h"
#include "host/db/sql_service_bridge.h"

namespace orvane {
namespace {

int64_t CounterOf(const Json& document) {
  std::string name(document["root"]["name"].AsString());
  if (name.rfind("edit ", 0) != 0) return 0;
  return std::strtoll(name.c_str() + 5, nullptr, 10);
}

class Editor {
 public:
  Editor(EventLoop* loop, SpaceController* space) : loop_(loop), space_(space) {}

  void Start() {
    space_->OpenDefault([this](Status st) {
      if (!st.ok()) {
        std::fprintf(stderr, "open failed: %s\n", st.message().c_str());
        std::exit(2);
      }
      counter_ = CounterOf(space_->session()->store().document());
      Next();
    });
  }

 private:
  void Next() {
    WorkspaceSession* session = space_->session();
    int64_t n = ++counter_;
    session->store().Update([&](Json& doc) {
      Json* root = doc.MutableFind("root");
      root->Set("name", "edit " + std::to_string(n));
      if (n % 5 == 0) {
        ItemOptions item{.type = "sticky", .name = "card " + std::to_string(n)};
        Result<Json> card = CreateItem(item, &random_);
        if (card.ok()) root->MutableFind("items")->PushBack(*card);
      }
    });
    auto after_note = [this, session, n] {
      session->Flush([this, n](Status st) {
        if (!st.ok()) {
          std::fprintf(stderr, "flush failed: %s\n", st.message().c_str());
          std::exit(3);
        }
        std::printf("saved %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
        loop_->Post([this] { Next(); });
      });
    };
    if (n % 7 != 0) return after_note();
    Json blocks = Json::Array(
        {Json::Object({{"id", "b"},
                       {"type", "paragraph"},
                       {"props", Json::Object()},
                       {"content", Json::Array({Json::Object({{"type", "text"},
                                                              {"text", "note " + std::to_string(n)},
                                                              {"styles", Json::Object()}})})},
                       {"children", Json::Array()}})});
    session->notes().Save("note-" + std::to_string(n % 3), blocks, "note " + std::to_string(n),
                          [after_note](Status) { after_note(); });
  }

  EventLoop* loop_;
  SpaceController* space_;
  SeededRandom random_{static_cast<uint64_t>(getpid())};
  int64_t counter_ = 0;
};

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: editor_child DATA_DIR\n");
    return 1;
  }
  std::string dir = argv[1];
  SqlService sql([dir] { return Result<std::string>(dir); });
  EventLoop loop;
  WorkerThread io;
  EventBus events;
  SpaceControllerOptions options;
  options.save_delay_ms = 5;
  SpaceController space(
      &loop, &io,
      [&sql](const std::optional<std::string>& db) -> std::shared_ptr<SqlBridge> {
        return std::make_shared<SqlServiceBridge>(&sql, db);
      },
      &events, options);
  Editor editor(&loop, &space);
  loop.Post([&] { editor.Start(); });
  loop.Run();  // until killed
  return 0;
}
