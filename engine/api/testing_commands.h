// Test fixture for command tests: the workspace and canvas commands (and whatever a test adds)
// registered over a real SQL space on one manual-clock loop, every event heard kept.
#ifndef ORVANE_ENGINE_API_TESTING_COMMANDS_H_
#define ORVANE_ENGINE_API_TESTING_COMMANDS_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/api/canvas_commands.h"
#include "engine/api/command_table.h"
#include "engine/api/event_bus.h"
#include "engine/api/space_controller.h"
#include "engine/api/workspace_commands.h"
#include "engine/storage/testing_sql_space.h"

namespace orvane {

class CommandsTest : public SqlSpaceTest {
 protected:
  CommandsTest()
      : space_(
            &loop_, &loop_, [this](const std::optional<std::string>&) { return bridge_; }, &events_,
            SpaceControllerOptions{}) {
    EXPECT_TRUE(RegisterWorkspaceCommands(&table_, &space_).ok());
    EXPECT_TRUE(RegisterCanvasCommands(&table_, &space_).ok());
  }

  // Runs `cmd` and the loop until idle (the clock does not move: only immediate saves happen).
  Result<Json> Call(std::string_view cmd, std::string_view args = "{}") {
    std::optional<Result<Json>> out;
    table_.Dispatch(cmd, *ParseJson(args), [&](Result<Json> r) { out.emplace(std::move(r)); });
    loop_.RunUntilIdle();
    if (!out) return InternalError(std::string(cmd) + " did not answer");
    return *out;
  }
  // As Call, failing the test unless the command succeeded.
  Json Ok(std::string_view cmd, std::string_view args = "{}") {
    Result<Json> r = Call(cmd, args);
    EXPECT_TRUE(r.ok()) << cmd << ": " << r.status().message();
    return r.ok() ? *r : Json();
  }
  // The open space's root canvas.
  Json Root() { return space_.session()->store().document()["root"]; }

  EventBus events_;
  std::vector<std::pair<std::string, Json>> heard_;
  uint64_t subscription_ = events_.Subscribe(
      [this](std::string_view e, const Json& d) { heard_.emplace_back(std::string(e), d); });
  CommandTable table_;
  SpaceController space_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_TESTING_COMMANDS_H_
