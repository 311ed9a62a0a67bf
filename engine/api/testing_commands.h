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

  // As Call, expecting a failure; its message.
  std::string Error(std::string_view cmd, std::string_view args) {
    Result<Json> r = Call(cmd, args);
    EXPECT_FALSE(r.ok()) << cmd << " " << args;
    return r.ok() ? "" : r.status().message();
  }
  // Runs a command that must change the document as exactly one undo step: undo gives back
  // the root as it was, redo the root as the command left it.
  Json OneStep(std::string_view cmd, std::string_view args) {
    const std::string before = Root().Dump();
    Json result = Ok(cmd, args);
    const std::string after = Root().Dump();
    EXPECT_NE(after, before) << cmd << " changed nothing";
    EXPECT_TRUE(Ok("history.undo")["changed"].AsBool()) << cmd;
    EXPECT_EQ(Root().Dump(), before) << cmd << " was not undone in one step";
    EXPECT_TRUE(Ok("history.redo")["changed"].AsBool()) << cmd;
    EXPECT_EQ(Root().Dump(), after) << cmd;
    return result;
  }
  // Runs a command that must change nothing and make no undo step.
  Json NoStep(std::string_view cmd, std::string_view args) {
    const Json before = Root();
    const Json state = Ok("history.state");
    Json result = Ok(cmd, args);
    EXPECT_TRUE(Root().SameAs(before)) << cmd << " " << args;
    EXPECT_EQ(Ok("history.state"), state) << cmd << " " << args;
    return result;
  }

  EventBus events_;
  std::vector<std::pair<std::string, Json>> heard_;
  uint64_t subscription_ = events_.Subscribe(
      [this](std::string_view e, const Json& d) { heard_.emplace_back(std::string(e), d); });
  CommandTable table_;
  SpaceController space_;
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_API_TESTING_COMMANDS_H_
