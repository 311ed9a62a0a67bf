/*
 * Tests UndoHistory over a DocumentStore seeded with a canvas root that holds two sticky cards:
 * "a" at x 0 and "b" at x 300. The fixture builds the history lazily on the first call, so a test
 * can choose the limit. It also counts the on_step and on_gesture callbacks. Edits reach the
 * document only through store_.Update. MoveStep wraps one such edit in Run and reports whether the
 * root changed. The tests then check step grouping, undo and redo, gestures, the step limit and
 * state listeners against the cards' x positions.
 */
#include "engine/canvas/undo_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/canvas/items.h"
#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/core/test_json.h"
#include "engine/storage/document.h"

namespace orvane {
namespace {

class UndoHistoryTest : public ::testing::Test {
 protected:
  // loop_ takes &clock_ and store_ takes &loop_, so the members must stay declared in the order
  // clock_, loop_, store_. Members are built in declaration order, not in the order of this list.
  UndoHistoryTest()
      : loop_(&clock_),
        store_(&loop_, J(R"({"documentId":"d","version":1,"root":{"id":"root","name":"Home",
          "kind":"canvas","edges":[],"items":[
          {"id":"a","name":"A","kind":"node","xynode":{"id":"a","type":"sticky",
            "position":{"x":0,"y":0},"width":200,"height":200,"data":{"text":""}}},
          {"id":"b","name":"B","kind":"node","xynode":{"id":"b","type":"sticky",
            "position":{"x":300,"y":0},"width":200,"height":200,"data":{"text":""}}}]}})")) {}

  // Only the first call builds the history, so only the first call's `limit` counts. A test that
  // wants a different limit must call history(n) before anything else touches it.
  UndoHistory& history(size_t limit = kUndoLimit) {
    if (!history_) {
      UndoHistory::Options options;
      options.limit = limit;
      options.on_step = [this] { ++steps_; };
      options.on_gesture = [this](std::string_view e) { gestures_.emplace_back(e); };
      history_.emplace(&store_, std::move(options));
    }
    return *history_;
  }

  // Moves card `id` of the root to x as an edit of the live document.
  void Move(std::string_view id, double x) {
    store_.Update([&](Json& document) {
      Json* root = document.MutableFind("root");
      ApplyPositions(root, {{std::string(id), Point{x, 0}}});
    });
  }
  // The lambda tells Run whether the edit changed anything. It compares Root() before and after
  // with SameAs, which compares objects by node pointer, so an Update that leaves the root node
  // untouched counts as no change.
  bool MoveStep(std::string_view id, double x) {
    return history().Run([&] {
      const Json before = Root();
      Move(id, x);
      return !before.SameAs(Root());
    });
  }
  // Returns -1 when no item of the root has the id.
  double X(std::string_view id) {
    for (const Json& item : Root()["items"].items()) {
      if (item["id"].AsString() == id) return item["xynode"]["position"]["x"].AsDouble();
    }
    return -1;
  }
  Json Root() { return store_.document()["root"]; }

  ManualClock clock_;
  EventLoop loop_;
  DocumentStore store_;
  std::optional<UndoHistory> history_;
  int steps_ = 0;
  std::vector<std::string> gestures_;
};

// steps_ counts on_step calls. Two committing runs give 2; the no-op MoveStep and the nested inner
// Run add none. Two undos and two redos then raise it to 6, so on_step also fires on each
// successful Undo and Redo, but not on the refused ones.
TEST_F(UndoHistoryTest, EachRunIsOneStepAndANoOpIsNone) {
  EXPECT_TRUE(MoveStep("a", 10));
  EXPECT_EQ(history().state(), (UndoHistory::State{true, false}));
  EXPECT_FALSE(MoveStep("a", 10));  // already there: no step
  // Nested runs are one step.
  history().Run([&] {
    Move("a", 20);
    history().Run([&] { Move("b", 20); });
  });
  EXPECT_EQ(steps_, 2);

  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(X("a"), 10);
  EXPECT_EQ(X("b"), 300);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(X("a"), 0);
  EXPECT_FALSE(history().Undo());
  EXPECT_EQ(history().state(), (UndoHistory::State{false, true}));
  ASSERT_TRUE(history().Redo());
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(X("a"), 20);
  EXPECT_EQ(X("b"), 20);
  EXPECT_FALSE(history().Redo());
  EXPECT_EQ(steps_, 6);
}

// After undoing a's move, b's item must be the very same node (SameAs), not just an equal copy.
TEST_F(UndoHistoryTest, UndoKeepsTheNodesOfCardsThatDidNotChange) {
  MoveStep("a", 10);
  const Json b_before = Root()["items"][1];
  ASSERT_TRUE(history().Undo());
  EXPECT_TRUE(Root()["items"][1].SameAs(b_before));
  EXPECT_EQ(X("a"), 0);
}

TEST_F(UndoHistoryTest, ANewStepClearsRedo) {
  MoveStep("a", 10);
  ASSERT_TRUE(history().Undo());
  MoveStep("b", 50);
  EXPECT_EQ(history().state(), (UndoHistory::State{true, false}));
  EXPECT_FALSE(history().Redo());
}

// Five moves inside one gesture make no steps and leave both stacks empty, and Undo is refused
// until EndGesture. EndGesture commits one step, reports its name once, and undoing it returns a
// to x 0, its place at the first BeginGesture.
TEST_F(UndoHistoryTest, AGestureIsOneStepCommittedAtItsEnd) {
  history().BeginGesture();
  for (int x = 1; x <= 5; ++x) {
    MoveStep("a", x);          // inside the gesture: no step of its own
    history().BeginGesture();  // a second begin keeps the first start
  }
  EXPECT_EQ(history().state(), (UndoHistory::State{false, false}));
  EXPECT_FALSE(history().Undo());  // refused during the gesture
  history().EndGesture("items_dragged");
  EXPECT_EQ(gestures_, std::vector<std::string>{"items_dragged"});
  EXPECT_EQ(steps_, 1);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(X("a"), 0);

  // A gesture that changed nothing makes no step and reports nothing.
  history().BeginGesture();
  history().EndGesture("items_dragged");
  EXPECT_EQ(gestures_.size(), 1u);
}

// RevertGesture puts back the start but stays in the gesture. CancelGesture puts it back and ends
// the gesture, and neither of them leaves a step.
TEST_F(UndoHistoryTest, RevertAndCancelRestoreTheStart) {
  history().BeginGesture();
  Move("a", 40);
  history().RevertGesture();
  EXPECT_EQ(X("a"), 0);
  EXPECT_TRUE(history().in_gesture());
  Move("a", 50);
  history().CancelGesture();
  EXPECT_EQ(X("a"), 0);
  EXPECT_FALSE(history().in_gesture());
  EXPECT_EQ(history().state(), (UndoHistory::State{false, false}));
}

// With limit 3, five steps move a to 1 through 5. Only the newest three (3, 4, 5) can be undone,
// so undoing stops at x 2.
TEST_F(UndoHistoryTest, KeepsTheNewestStepsUpToTheLimit) {
  history(3);
  for (int x = 1; x <= 5; ++x) MoveStep("a", x);
  int undone = 0;
  while (history().Undo()) ++undone;
  EXPECT_EQ(undone, 3);
  EXPECT_EQ(X("a"), 2);
}

// The listener hears one state per change of the stacks: after the step {true,false}, after Undo
// {false,true}, after Clear {false,false}. The step after Unsubscribe adds nothing.
TEST_F(UndoHistoryTest, ListenersHearEveryChangeOfTheStacks) {
  std::vector<UndoHistory::State> heard;
  const uint64_t id = history().Subscribe([&](UndoHistory::State s) { heard.push_back(s); });
  MoveStep("a", 1);
  history().Undo();
  history().Clear();
  history().Unsubscribe(id);
  MoveStep("a", 2);
  EXPECT_EQ(heard, (std::vector<UndoHistory::State>{{true, false}, {false, true}, {false, false}}));
}

}  // namespace
}  // namespace orvane
