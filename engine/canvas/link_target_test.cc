#include "engine/canvas/link_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/event_loop.h"

namespace orvane {
namespace {

// Home holds a named note, an unnamed note, a sticky and the folder Projects, which holds a
// study canvas and a note.
constexpr char kRoot[] = R"({"id":"root","name":"Home","kind":"canvas","edges":[],"items":[
  {"id":"n1","name":"  Plan  ","kind":"node","xynode":{"type":"blockNote"}},
  {"id":"n2","name":"","kind":"node","xynode":{"type":"blockNote"}},
  {"id":"s1","name":"","kind":"node","xynode":{"type":"sticky"}},
  {"id":"f1","name":"Projects","kind":"canvas","edges":[],"items":[
    {"id":"n3","name":"Inside","kind":"node","xynode":{"type":"blockNote"}}]}]})";

TEST(LinkTargetTest, EveryKindOfIdResolves) {
  Json root = ParseJson(kRoot).value();
  ManualClock clock;
  EventLoop loop(&clock);
  NotesIndex index(&loop);
  index.Set("n2", Json::Object({{"plainText", "\n  First line\nSecond"}}));
  using K = LinkTarget::Kind;
  struct Case {
    std::string id;
    std::optional<LinkTarget> want;
  };
  for (const Case& c : std::vector<Case>{
           {"root", LinkTarget{"root", K::kCanvas, "Home", "root"}},
           {"f1", LinkTarget{"f1", K::kCanvas, "Projects", "f1"}},
           {"n1", LinkTarget{"n1", K::kNote, "Plan", "root"}},           // the trimmed name
           {"n2", LinkTarget{"n2", K::kNote, "First line", "root"}},     // else the text
           {"s1", LinkTarget{"s1", K::kNote, "Untitled", "root"}},       // else Untitled
           {"n3", LinkTarget{"n3", K::kNote, "Inside", "f1"}},           // the canvas holding it
           {"gone", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(ResolveLinkTarget(root, index.Snapshot(), c.id), c.want) << c.id;
  }
  EXPECT_EQ(ResolveLinkTarget(root, index.Snapshot(), "f1")->ToJson().Dump(),
            R"({"id":"f1","kind":"canvas","title":"Projects","canvasId":"f1"})");
}

}  // namespace
}  // namespace orvane
