/*
 * Runs the comment commands through the CommandsTest fixture. The tests check each command's
 * answer and the root canvas's `threads` afterwards: adding, resolving, replying, moving and
 * deleting, the space-wide `comments.all` listing, and the conversion of comments older documents
 * stored on cards. The fixture's clock gives the expected times.
 */
#include "engine/api/comment_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/testing_commands.h"

namespace orvane {
namespace {

class CommentCommandsTest : public CommandsTest {
 protected:
  // Registers the comment commands on the fixture's table and space before each test.
  CommentCommandsTest() { EXPECT_TRUE(RegisterCommentCommands(&table_, &space_).ok()); }

  // Builds an argument object from a thread id and the remaining members: Args("t1",
  // R"("resolved":true)") gives {"threadId":"t1","resolved":true}.
  std::string Args(std::string_view thread_id, std::string_view rest) {
    return R"({"threadId":")" + std::string(thread_id) + R"(",)" + std::string(rest) + "}";
  }
  // The root canvas's thread list.
  Json Threads() { return Root()["threads"]; }
};

TEST_F(CommentCommandsTest, EachChangeIsOneUndoStepAndBlankTextNone) {
  const std::string sticky(Ok("canvas.addSticky", R"({"at":{"x":100,"y":100}})")["id"].AsString());
  const Json sticky_at = Root()["items"][0]["xynode"]["position"];

  // Whitespace-only text gives null.
  EXPECT_TRUE(NoStep("canvas.addThread", R"({"at":{"x":1,"y":2},"text":"  "})").is_null());
  const Json thread =
      OneStep("canvas.addThread", (R"({"at":{"x":300,"y":40},"text":" First ","anchorId":")" +
                                   sticky + R"(","author":{"id":"u1","name":"Ann"}})")
                                      .c_str());
  const std::string id(thread["id"].AsString());
  // The anchor stores the pin's x as an offset from the card's position.
  EXPECT_EQ(thread["anchor"]["dx"].AsDouble(), 300 - sticky_at["x"].AsDouble());
  const Json& first = thread["comments"][0];
  // The stored text is trimmed: " First " becomes "First".
  EXPECT_EQ(first["text"].AsString(), "First");
  // Only the author members that were given are stored.
  EXPECT_EQ(first["author"].Dump(), R"({"id":"u1","name":"Ann"})");
  EXPECT_EQ(first["createdAt"].AsInt(), clock_.NowMs());
  EXPECT_EQ(Threads()[0], thread);

  OneStep("canvas.setThreadResolved", Args(id, R"("resolved":true)"));
  EXPECT_TRUE(Threads()[0]["resolved"].AsBool());
  // Resolving an already resolved thread answers {changed: false}.
  EXPECT_FALSE(
      NoStep("canvas.setThreadResolved", Args(id, R"("resolved":true)"))["changed"].AsBool());
  EXPECT_TRUE(NoStep("canvas.replyToThread", Args(id, R"("text":"")")).is_null());
  // Replying reopens; without an author the comment is "Me"'s.
  const Json reply = OneStep("canvas.replyToThread", Args(id, R"("text":"Second")"));
  EXPECT_EQ(reply["author"].Dump(), R"({"name":"Me"})");
  // The reply reopened the thread, so `resolved` is removed from it.
  EXPECT_FALSE(Threads()[0].Has("resolved"));
  EXPECT_EQ(Error("canvas.replyToThread", Args("nope", R"("text":"x")")),
            "That comment thread no longer exists.");

  // Dropped on empty canvas: the anchor goes.
  EXPECT_TRUE(
      OneStep("canvas.moveThread", Args(id, R"("at":{"x":5000,"y":5000})"))["moved"].AsBool());
  EXPECT_FALSE(Threads()[0].Has("anchor"));

  EXPECT_TRUE(
      OneStep("canvas.deleteComment",
              Args(id, R"("commentId":")" + std::string(reply["id"].AsString()) + "\""))["removed"]
          .AsBool());
  // The opening comment remains after the reply is deleted.
  EXPECT_EQ(Threads()[0]["comments"].size(), 1u);
  // An explicit "root" reaches the same canvas the earlier calls reached without `canvasId`.
  EXPECT_TRUE(OneStep("canvas.deleteThread", Args(id, R"("canvasId":"root")"))["removed"].AsBool());
  // Deleting the last thread removes the `threads` member altogether.
  EXPECT_FALSE(Root().Has("threads"));
  // A second delete of the same thread answers {removed: false}.
  EXPECT_FALSE(NoStep("canvas.deleteThread", Args(id, R"("canvasId":"root")"))["removed"].AsBool());
}

TEST_F(CommentCommandsTest, AllThreadsAcrossTheSpace) {
  const std::string folder(Ok("canvas.addFolder", R"({"name":"Work"})")["id"].AsString());
  // A note card named by its text, as the panel shows it.
  const std::string note(Ok("canvas.addNote", R"({"at":{"x":100,"y":100}})")["id"].AsString());
  Ok("notes.save", (R"({"id":")" + note + R"(","blocks":[{"type":"paragraph",
      "content":[{"type":"text","text":"Milk","styles":{}}]}]})")
                       .c_str());
  Ok("canvas.addThread",
     (R"({"at":{"x":0,"y":0},"text":"on the note","anchorId":")" + note + R"("})").c_str());
  // The folder's thread becomes the newer activity, so it must come first in the listing.
  clock_.Advance(1000);
  Ok("canvas.addThread",
     (R"({"canvasId":")" + folder + R"(","at":{"x":5,"y":6},"text":"in Work"})").c_str());

  const Json all = Ok("comments.all");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["thread"]["comments"][0]["text"].AsString(), "in Work");
  EXPECT_EQ(all[0]["canvasId"].AsString(), folder);
  // A canvas inside a folder has a path of two names.
  EXPECT_EQ(all[0]["path"].size(), 2u);
  EXPECT_EQ(all[0]["position"].Dump(), R"({"x":5,"y":6})");
  EXPECT_TRUE(all[0]["anchorId"].is_null());
  EXPECT_EQ(all[0]["lastAt"].AsInt(), clock_.NowMs());
  EXPECT_EQ(all[1]["anchorId"].AsString(), note);
  // The note card is named by its saved text, "Milk".
  EXPECT_EQ(all[1]["anchorName"].AsString(), "Milk");
  EXPECT_EQ(all[1]["position"].Dump(), R"({"x":0,"y":0})");
}

TEST_F(CommentCommandsTest, LegacyCardCommentsAreConvertedOutsideTheUndoHistory) {
  const std::string sticky(Ok("canvas.addSticky", R"({"at":{"x":100,"y":100}})")["id"].AsString());
  // A card as older documents stored it, its comments on the card itself.
  ASSERT_TRUE(space_.session()
                  ->store()
                  .TryUpdate([](Json& document) -> Status {
                    // Writes the card's comments in the old form straight into the document, which
                    // makes no history step.
                    Json* item = &document.MutableFind("root")->MutableFind("items")->MutableAt(0);
                    item->Set("comments", ParseJson(R"([{"id":"c1","text":"old","author":
                        {"name":"Ann"},"createdAt":5}])")
                                              .value());
                    item->Set("commentsResolved", true);
                    return Status::Ok();
                  })
                  .ok());
  const Json state = Ok("history.state");
  EXPECT_TRUE(Ok("canvas.migrateLegacyComments")["changed"].AsBool());
  // The conversion leaves the undo history as it was.
  EXPECT_EQ(Ok("history.state"), state);
  const Json item = Root()["items"][0];
  EXPECT_FALSE(item.Has("comments"));
  EXPECT_FALSE(item.Has("commentsResolved"));
  ASSERT_EQ(Threads().size(), 1u);
  EXPECT_EQ(Threads()[0]["anchor"]["id"].AsString(), sticky);
  EXPECT_TRUE(Threads()[0]["resolved"].AsBool());
  EXPECT_EQ(Threads()[0]["comments"][0]["text"].AsString(), "old");
  // A second run finds nothing left to convert.
  EXPECT_FALSE(Ok("canvas.migrateLegacyComments")["changed"].AsBool());
  EXPECT_EQ(Error("canvas.migrateLegacyComments", R"({"canvasId":"nope"})"),
            "That canvas no longer exists.");
  // No step of its own: undo takes back the card's creation, not the conversion.
  EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
  // The only step undone is the sticky's creation, so no items remain.
  EXPECT_EQ(Root()["items"].size(), 0u);
}

}  // namespace
}  // namespace orvane
