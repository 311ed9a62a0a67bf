/*
 * Tests the canvas and history commands end to end through a fixture built on CommandsTest. Each
 * test calls commands by name with JSON arguments, using Ok where the call must succeed and Call
 * where it receives a Result. It then reads the open space's root canvas back through Root(), the
 * fixture's Ids and Item helpers, the saved database row and the events collected in heard_. Most
 * tests first add cards and keep the returned ids. They then check what a command changed, that
 * each change is one undo step, and that refused calls return an exact message and leave the
 * canvas and history as they were.
 */
#include "engine/api/canvas_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/testing_commands.h"
#include "engine/api/workspace_commands.h"
#include "engine/storage/document_patch.h"

namespace orvane {
namespace {

// The commands over a real database on one manual-clock loop.
class CanvasCommandsTest : public CommandsTest {
 protected:
  // Collects the root canvas's item ids in list order, which is also their stacking order: moving
  // the sticky forward turns (s, n) into (n, s). Comparing whole vectors therefore checks
  // membership and restacking at once.
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const Json& item : Root()["items"].items()) ids.emplace_back(item["id"].AsString());
    return ids;
  }
  // Scans the root items in a line and returns nullptr when no item has the id; tests use that
  // null to see that a card was removed, for example a blank text card.
  const Json* Item(std::string_view id) {
    for (const Json& item : Root()["items"].items()) {
      if (item["id"].AsString() == id) return &item;
    }
    return nullptr;
  }
  // Reads what was persisted rather than the live store: the first column of the first row
  // selected from the workspace table, parsed as JSON, then its "root". A failed or empty select
  // gives a null Json.
  Json StoredRoot() {
    Result<std::vector<SqlRow>> rows = raw_->Select("SELECT record FROM workspace", {});
    if (!rows.ok() || rows->empty()) return Json();
    return (*ParseJson(std::get<std::string>(rows->front().front().second)))["root"];
  }
};

TEST_F(CanvasCommandsTest, NewCardsArePlacedAndEachIsOneUndoStepSavedAtOnce) {
  Json note = Ok("canvas.addNote", R"({"at":{"x":100,"y":100}})");
  EXPECT_EQ(note["xynode"]["type"].AsString(), "blockNote");
  // The position is the drop point minus half the default box: 100 - 20 = 80 and 100 - (-13) =
  // 113, so a new note is 160 wide and 226 high.
  EXPECT_EQ(note["xynode"]["position"].Dump(), R"({"x":20,"y":-13})");  // centred on the point
  // Saved without waiting for the save delay: a committed step saves at once.
  EXPECT_EQ(StoredRoot()["items"].size(), 1u);

  // Next to the view's centre, the spot is taken by the note: the nearest free one.
  Json sticky = Ok("canvas.addSticky", R"({"center":{"x":100,"y":100},"style":"taped"})");
  // The sticky was placed next to the view's centre, a spot the note already covers. The test
  // checks only that it did not land at the origin, not which free spot was picked.
  EXPECT_EQ(sticky["xynode"]["data"]["style"].AsString(), "taped");
  // With no colour given, the "taped" style supplies its own colour.
  EXPECT_EQ(sticky["xynode"]["data"]["color"].AsString(), "pink");  // the style's colour
  EXPECT_TRUE(sticky["xynode"]["data"]["createdAt"].is_int());
  EXPECT_NE(sticky["xynode"]["position"].Dump(), R"({"x":0,"y":0})");

  // An unknown style falls back to "classic" without an error, while a valid explicit colour is
  // kept as given.
  Json other = Ok("canvas.addSticky", R"({"style":"nonsense","color":"dark"})");
  EXPECT_EQ(other["xynode"]["data"]["style"].AsString(), "classic");
  EXPECT_EQ(other["xynode"]["data"]["color"].AsString(), "dark");
  Json text = Ok("canvas.addText");
  // The exact dump shows that a text card starts with empty text and the "md" size, and has no
  // createdAt, unlike the sticky.
  EXPECT_EQ(text["xynode"]["data"].Dump(), R"({"text":"","size":"md"})");
  EXPECT_EQ(Ids().size(), 4u);

  EXPECT_EQ(Ok("history.state").Dump(), R"({"canUndo":true,"canRedo":false})");
  // Four adds make four steps, undone newest first. A fifth undo reports changed false because
  // nothing is left to undo, and the saved row follows the undo without waiting.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(Ok("history.undo")["changed"].AsBool());
  EXPECT_TRUE(StoredRoot()["items"].empty());
  EXPECT_TRUE(Ok("history.redo")["changed"].AsBool());
  // One redo re-applies the step undone last, which is the oldest add, so only the note comes
  // back.
  EXPECT_EQ(Ids(), std::vector<std::string>{std::string(note["id"].AsString())});
  // The last "history.state" event heard is checked, not a reply: after one redo both undo and
  // redo are open.
  Json last_state;
  for (const auto& [event, data] : heard_) {
    if (event == "history.state") last_state = data;
  }
  EXPECT_EQ(last_state.Dump(), R"({"canUndo":true,"canRedo":true})");
}

TEST_F(CanvasCommandsTest, MovingIsOneStepAndANoOpMakesNone) {
  const std::string a(Ok("canvas.addSticky")["id"].AsString());
  const std::string b(Ok("canvas.addSticky")["id"].AsString());
  const std::string move =
      R"({"positions":[{"id":")" + a + R"(","x":5,"y":6},{"id":")" + b + R"(","x":7,"y":8}]})";
  // Both positions in one call make a single step.
  EXPECT_TRUE(Ok("canvas.moveItems", move)["changed"].AsBool());
  EXPECT_EQ((*Item(a))["xynode"]["position"].Dump(), R"({"x":5,"y":6})");
  // Sending the same positions again changes nothing, so no step is made. The next undo then
  // reverts the first move of both cards together.
  EXPECT_FALSE(Ok("canvas.moveItems", move)["changed"].AsBool());
  ASSERT_TRUE(Ok("history.undo")["changed"].AsBool());  // undoes both moves at once
  EXPECT_NE((*Item(a))["xynode"]["position"].Dump(), R"({"x":5,"y":6})");
  EXPECT_NE((*Item(b))["xynode"]["position"].Dump(), R"({"x":7,"y":8})");
  // The second undo reaches the add of sticky b, leaving only a.
  ASSERT_TRUE(Ok("history.undo")["changed"].AsBool());  // then the second sticky
  EXPECT_EQ(Ids(), std::vector<std::string>{a});
}

TEST_F(CanvasCommandsTest, RemovingAndRenamingAreUndoneWhole) {
  const std::string a(Ok("canvas.addNote")["id"].AsString());
  const std::string b(Ok("canvas.addText")["id"].AsString());
  // Writes an edge from a to b straight into the store, so that removing a must take the
  // connection with it and undo must bring both back.
  space_.session()->store().Update([&](Json& doc) {
    doc.MutableFind("root")->Set(
        "edges", Json::Array({Json::Object({{"id", "e"}, {"source", a}, {"target", b}})}));
  });
  EXPECT_EQ(Ok("canvas.removeItems", R"({"ids":[")" + a + R"("]})")["removed"].Dump(),
            "[\"" + a + "\"]");
  EXPECT_TRUE(Root()["edges"].empty());
  EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
  // Undo puts a back at its old place, first in the list, rather than appending it.
  EXPECT_EQ(Ids(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Root()["edges"].size(), 1u);

  // The name is trimmed before it is stored. Renaming to "Plan" afterwards is therefore a no-op
  // that reports changed false and adds no step.
  EXPECT_TRUE(
      Ok("canvas.renameItem", R"({"id":")" + a + R"(","name":"  Plan "})")["changed"].AsBool());
  EXPECT_EQ((*Item(a))["name"].AsString(), "Plan");
  EXPECT_FALSE(
      Ok("canvas.renameItem", R"({"id":")" + a + R"(","name":"Plan"})")["changed"].AsBool());

  struct Failure {
    std::string cmd;
    std::string args;
    std::string message;
  };
  // Malformed arguments are refused with the argument path and the expected type, and a missing
  // card or canvas with one sentence. None of these calls may alter the canvas.
  const Failure failures[] = {
      {"canvas.renameItem", R"({"id":"nobody","name":"x"})", "That card no longer exists."},
      {"canvas.addNote", R"({"canvasId":"gone"})", "That canvas no longer exists."},
      {"canvas.moveItems", R"({"positions":[{"id":"x","x":"far"}]})",
       "Invalid argument `positions[0].x` of command `canvas.moveItems`: expected a finite "
       "number, got a string"},
      {"canvas.moveItems", R"({"positions":[],"order":[1]})",
       "Invalid argument `order` of command `canvas.moveItems`: expected an array of strings"},
  };
  const Json before = Root();
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.cmd);
    Result<Json> r = Call(f.cmd, f.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().message(), f.message);
  }
  // SameAs compares the whole root with the copy taken before the failures.
  EXPECT_TRUE(Root().SameAs(before));
  // The rename is the newest step.
  EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
  EXPECT_EQ((*Item(a))["name"].AsString(), "");
}

// Builds {"ids":[...]} with `extra` members appended.
std::string IdsArgs(const std::vector<std::string>& ids, std::string_view extra = "") {
  std::string out = R"({"ids":[)";
  // Example: ids {"a", "b"} with extra `,"list":true` give {"ids":["a","b"],"list":true}. `extra`
  // must start with a comma, and ids are inserted as they are, without JSON escaping.
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? ",\"" : "\"") + ids[i] + "\"";
  out += "]";
  out += extra;
  return out + "}";
}

TEST_F(CanvasCommandsTest, ALockedCardRefusesMoveAndDeleteButItsContentStillEdits) {
  const std::string s(Ok("canvas.addSticky")["id"].AsString());
  const std::string n(Ok("canvas.addNote")["id"].AsString());
  // Locking one card returns the list of ids whose lock changed, here just the sticky.
  EXPECT_EQ(Ok("canvas.toggleLock", IdsArgs({s}))["changed"].size(), 1u);
  // Mixed selection: not all locked, so everything ends locked.
  EXPECT_EQ(Ok("canvas.toggleLock", IdsArgs({s, n}))["changed"].Dump(), "[\"" + n + "\"]");
  // With every card of this selection locked, toggling unlocks it, so only n is free again. The
  // sticky stays locked for the rest of the test.
  EXPECT_EQ(Ok("canvas.toggleLock", IdsArgs({n}))["changed"].Dump(), "[\"" + n + "\"]");

  const Json before = *Item(s);
  // A move of a locked card reports changed false and makes no step.
  EXPECT_FALSE(
      Ok("canvas.moveItems", R"({"positions":[{"id":")" + s + R"(","x":900,"y":9}]})")["changed"]
          .AsBool());
  // The removal returns an empty list and leaves the card exactly as it was.
  EXPECT_TRUE(Ok("canvas.removeItems", IdsArgs({s}))["removed"].empty());
  EXPECT_TRUE(Item(s)->SameAs(before));
  // Locking guards position and existence only: content still changes through updateCard.
  EXPECT_TRUE(
      Ok("canvas.updateCard",
         R"({"id":")" + s + R"(","type":"sticky","fields":{"text":"still editable"}})")["changed"]
          .AsBool());
  EXPECT_EQ((*Item(s))["xynode"]["data"]["text"].AsString(), "still editable");
}

TEST_F(CanvasCommandsTest, ColourCollapseRestackAndDuplicate) {
  const std::string s(Ok("canvas.addSticky", R"({"at":{"x":0,"y":0}})")["id"].AsString());
  const std::string n(Ok("canvas.addNote", R"({"at":{"x":50,"y":50}})")["id"].AsString());
  // setColor returns a count, not ids, and only one of the two cards counts as changed.
  EXPECT_EQ(Ok("canvas.setColor", IdsArgs({s, n}, R"(,"color":"#ffd9b8")"))["changed"].AsInt(), 1);
  // Sets a tint first, so the next call can show that choosing a sticky colour removes it.
  Ok("canvas.updateCard", R"({"id":")" + s + R"(","type":"sticky","fields":{"tint":"#ff8787"}})");
  // setStickyColor skips the note, which is not a sticky, so the count is 1.
  EXPECT_EQ(Ok("canvas.setStickyColor", IdsArgs({s, n}, R"(,"color":"blue")"))["changed"].AsInt(),
            1);
  EXPECT_EQ((*Item(s))["xynode"]["data"]["color"].AsString(), "blue");
  EXPECT_FALSE((*Item(s))["xynode"]["data"].Has("tint"));
  // "mauve" is not among the sticky colours, so the call fails.
  EXPECT_FALSE(Call("canvas.setStickyColor", IdsArgs({s}, R"(,"color":"mauve")")).ok());

  // setCollapsed returns the ids it changed, like toggleLock.
  EXPECT_EQ(Ok("canvas.setCollapsed", IdsArgs({s}, R"(,"collapsed":true)"))["changed"].size(), 1u);
  EXPECT_TRUE((*Item(s))["collapsed"].AsBool());
  // The note overlaps the sticky and lies above it: forward puts the sticky on top.
  EXPECT_TRUE(Ok("canvas.moveInLayers", R"({"id":")" + s + R"(","direction":"forward"})")["changed"]
                  .AsBool());
  // The sticky now lies above the note, so it comes after it in the list.
  EXPECT_EQ(Ids(), (std::vector<std::string>{n, s}));

  // Gives the note a body so that the duplicate can show the note's content is copied along with
  // the card.
  ASSERT_TRUE(
      Call("notes.save",
           R"({"id":")" + n +
               R"(","blocks":[{"type":"paragraph","content":[{"type":"text","text":"hi"}]}],)"
               R"("markdown":"hi"})")
          .ok());
  // duplicate returns a map from each old id to its new id. The copy gets a fresh canonical UUID
  // and is appended at the end of the list, on top of the stack.
  Json copied = Ok("canvas.duplicate", IdsArgs({n}));
  const std::string copy(copied["ids"][n].AsString());
  ASSERT_TRUE(IsCanonicalUuid(copy));
  EXPECT_EQ(Ids(), (std::vector<std::string>{n, s, copy}));
  // The copied markdown comes back from notes.get with a trailing newline.
  EXPECT_EQ(Ok("notes.get", R"({"id":")" + copy + R"("})")["markdown"].AsString(), "hi\n");
  // Every connected view hears of the copy's note (else its card stays blank until a reload).
  EXPECT_TRUE(std::any_of(heard_.begin(), heard_.end(), [&](const auto& event) {
    return event.first == "notes.changed" &&
           event.second["changed"][copy]["preview"].AsString() == "hi";
  }));

  // Each command was one step; undo walks them back in order.
  Ok("history.undo");
  EXPECT_EQ(Ids(), (std::vector<std::string>{n, s}));
  Ok("history.undo");
  EXPECT_EQ(Ids(), (std::vector<std::string>{s, n}));
  Ok("history.undo");
  EXPECT_FALSE((*Item(s))["collapsed"].AsBool());
}

TEST_F(CanvasCommandsTest, AddCardMakesEveryKindButNotesAndFolders) {
  // The name is trimmed to "Docs". A link card is 300 by 260 by default, so centring it on the
  // origin gives (-150, -130).
  Json link = Ok("canvas.addCard",
                 R"({"type":"link","data":{"url":"https://example.com","status":"loading"},)"
                 R"("name":"  Docs ","at":{"x":0,"y":0}})");
  EXPECT_EQ(link["xynode"]["type"].AsString(), "link");
  EXPECT_EQ(link["name"].AsString(), "Docs");
  EXPECT_EQ(link["xynode"]["width"].AsDouble(), 300);
  EXPECT_EQ(link["xynode"]["position"].Dump(), R"({"x":-150,"y":-130})");  // centred
  // A section takes the given width and starts with empty data.
  Json section = Ok("canvas.addCard", R"({"type":"section","width":400,"height":300})");
  EXPECT_EQ(section["xynode"]["width"].AsDouble(), 400);
  EXPECT_EQ(section["xynode"]["data"].Dump(), "{}");
  // An excerpt made with text and colour. It is not checked further but counts toward the four
  // cards below.
  Ok("canvas.addCard", R"({"type":"excerpt","data":{"text":"a quote","color":"blue"}})");
  // A link given only its url gets the status "loading" filled in.
  EXPECT_EQ(
      Ok("canvas.addCard", R"({"type":"link","data":{"url":"http://a.org"}})")["xynode"]["data"]
          .Dump(),
      R"({"url":"http://a.org","status":"loading"})");

  struct Failure {
    std::string args;
    std::string message;
  };
  // Notes and folders are refused with a pointer to their own add command. A bad kind or url fails
  // before anything is added, and a negative width is refused rather than raised to the minimum.
  const Failure failures[] = {
      {R"({"type":"blockNote"})", "Note cards are added with canvas.addNote."},
      {R"({"type":"canvas"})", "Folders are added with canvas.addFolder."},
      {R"({"type":"poster"})", "Unknown card kind \"poster\"."},
      {R"j({"type":"link","data":{"url":"javascript:alert(1)"}})j",
       "A link card needs an http or https address, not \"javascript:alert(1)\"."},
      {R"({"type":"link"})", "A link card needs an http or https address."},
      {R"({"type":"arrow","width":-5})", "The width is too small: at least 1."},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.args);
    Result<Json> r = Call("canvas.addCard", f.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().message(), f.message);
  }
  // Only the four successful calls added cards, each one its own undo step.
  EXPECT_EQ(Ids().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
  EXPECT_TRUE(Ids().empty());
}

TEST_F(CanvasCommandsTest, FoldersGetFreeNames) {
  // The first folder, given no name, is called "New folder".
  EXPECT_EQ(Ok("canvas.addFolder")["name"].AsString(), "New folder");
  // Because "New folder" is taken, the default name gets a number, starting at 2.
  Json second = Ok("canvas.addFolder", R"({"defaultName":"New folder"})");
  EXPECT_EQ(second["name"].AsString(), "New folder 2");
  // A folder is an item of kind "canvas" that holds its own items array.
  EXPECT_EQ(second["kind"].AsString(), "canvas");
  EXPECT_TRUE(second["items"].is_array());
  // A given name is trimmed and used as it is, with no number added.
  EXPECT_EQ(Ok("canvas.addFolder", R"({"name":" Trips "})")["name"].AsString(), "Trips");
  // Undo removes only the last folder, leaving the two others.
  Ok("history.undo");
  EXPECT_EQ(Ids().size(), 2u);
}

TEST_F(CanvasCommandsTest, LinkTargetsNameWhatLinksLeadTo) {
  const std::string folder(Ok("canvas.addFolder", R"({"name":"Trips"})")["id"].AsString());
  const std::string note(Ok("canvas.addNote")["id"].AsString());
  ASSERT_TRUE(
      Call("notes.save", R"({"id":")" + note + R"(","blocks":[],"markdown":"Packing list\nsocks"})")
          .ok());
  // Looks up the root canvas, a folder, a note and an unknown id in one call. The reply is an
  // object keyed by the ids asked for.
  Json targets =
      Ok("notes.linkTargets", R"({"ids":["root",")" + folder + R"(",")" + note + R"(","gone"]})");
  // The root canvas is titled "Home" and is its own canvasId.
  EXPECT_EQ(targets["root"].Dump(),
            R"({"id":"root","kind":"canvas","title":"Home","canvasId":"root"})");
  EXPECT_EQ(targets[folder]["title"].AsString(), "Trips");
  EXPECT_EQ(targets[note]["kind"].AsString(), "note");
  // A note's canvasId names the canvas its card lies on.
  EXPECT_EQ(targets[note]["canvasId"].AsString(), "root");
  // An unknown id maps to null instead of failing the whole call.
  EXPECT_TRUE(targets["gone"].is_null());
  // ids given as a string rather than an array is refused.
  EXPECT_FALSE(Call("notes.linkTargets", R"({"ids":"root"})").ok());
}

TEST_F(CanvasCommandsTest, LinkSuggestionsOfferNotesAndFoldersAndANewNote) {
  // A note made for a link typed in another note is named by the link's text.
  Json made = Ok("canvas.addNote", R"({"name":" Ideas "})");
  // The given name is trimmed like any other name.
  EXPECT_EQ(made["name"].AsString(), "Ideas");
  const std::string ideas(made["id"].AsString());
  // The note being edited, renamed "Ideas draft", is passed as noteId and so never appears among
  // its own suggestions.
  const std::string editing(Ok("canvas.addNote")["id"].AsString());
  Ok("canvas.renameItem", R"({"id":")" + editing + R"(","name":"Ideas draft"})");
  const std::string other(Ok("canvas.addNote")["id"].AsString());
  // "ideas" appears only in the second line of this note's text, so it can match by text only, not
  // by title.
  ASSERT_TRUE(Call("notes.save", R"({"id":")" + other +
                                     R"(","blocks":[{"type":"paragraph","content":[)"
                                     R"({"type":"text","text":"Shopping\nfind new ideas"}]}]})")
                  .ok());
  // Equal scores and times keep the order of the tree: the folder comes after the notes.
  const std::string folder(Ok("canvas.addFolder", R"({"name":"Ideas box"})")["id"].AsString());
  // Asks for suggestions as they would appear while typing in the "Ideas draft" note.
  auto suggest = [&](std::string_view query) {
    return Ok("notes.linkSuggestions",
              R"({"query":")" + std::string(query) + R"(","noteId":")" + editing + R"("})");
  };
  // Title matches first (the note being edited left out), then a text match with its snippet;
  // the typed title is offered as a new note, as no result is titled so.
  Json ide = suggest("ide");
  // Three items: the "Ideas" note by title, the folder, then the text match. The text match's
  // subtext joins its lines with a space.
  ASSERT_EQ(ide["items"].size(), 3u);
  EXPECT_EQ(ide["items"][0].Dump(),
            R"({"id":")" + ideas + R"(","kind":"note","title":"Ideas","subtext":"Home"})");
  EXPECT_EQ(ide["items"][1]["id"].AsString(), folder);
  EXPECT_EQ(ide["items"][2]["subtext"].AsString(), "Shopping find new ideas");
  // The query is offered as a new note title exactly as typed.
  EXPECT_EQ(ide["create"].AsString(), "ide");
  EXPECT_TRUE(suggest(" IDEAS ")["create"].is_null());  // "Ideas" exists, in any case
  // An empty query offers no new note.
  EXPECT_TRUE(suggest("")["create"].is_null());
  EXPECT_EQ(suggest("")["items"][0]["id"].AsString(), other);  // newest notes first

  // The limit cuts the search results to the single title match.
  Json found = Ok("search.entries", R"({"query":"ideas","cards":true,"limit":1})");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["title"].AsString(), "Ideas");
  // Tags of notes and cards alike, most used first.
  const std::string sticky(Ok("canvas.addSticky")["id"].AsString());
  // Tags are read from the "#" words in committed sticky text.
  Ok("canvas.commitText", R"({"id":")" + sticky + R"(","text":"#later and #idea"})");
  const std::string second(Ok("canvas.addSticky")["id"].AsString());
  Ok("canvas.commitText", R"({"id":")" + second + R"(","text":"one more #idea"})");
  // "idea" is used twice, so it ranks before "later", which is used once.
  EXPECT_EQ(Ok("search.tags").Dump(), R"([{"tag":"idea","count":2},{"tag":"later","count":1}])");
}

TEST_F(CanvasCommandsTest, CommittingTextStoresItOrRemovesABlankTextCard) {
  const std::string text(Ok("canvas.addText")["id"].AsString());
  const std::string sticky(Ok("canvas.addSticky")["id"].AsString());
  const std::string note(Ok("canvas.addNote")["id"].AsString());
  auto commit = [&](const std::string& id, std::string_view value) {
    return Call("canvas.commitText",
                R"({"id":")" + id + R"(","text":")" + std::string(value) + R"("})");
  };
  // The first commit changes the text card; the identical second commit reports no change and
  // makes no step.
  EXPECT_EQ(commit(text, "Heading")->Dump(), R"({"changed":true,"removed":false})");
  EXPECT_EQ(commit(text, "Heading")->Dump(), R"({"changed":false,"removed":false})");
  // A sticky may be empty; a text card left blank goes, in one step.
  EXPECT_EQ(commit(sticky, "")->Dump(), R"({"changed":false,"removed":false})");
  // The JSON text is two spaces, a newline and a space, which counts as blank. The text card is
  // removed in the same step, and undo restores it with its last text.
  EXPECT_EQ(commit(text, "  \\n ")->Dump(), R"({"changed":true,"removed":true})");
  EXPECT_EQ(Item(text), nullptr);
  Ok("history.undo");
  ASSERT_NE(Item(text), nullptr);
  EXPECT_EQ((*Item(text))["xynode"]["data"]["text"].AsString(), "Heading");

  // A locked text card is never removed: it takes the empty text.
  Ok("canvas.toggleLock", IdsArgs({text}));
  // A locked text card is not removed: the blank commit stores the empty text and reports changed,
  // not removed.
  EXPECT_EQ(commit(text, "")->Dump(), R"({"changed":true,"removed":false})");
  ASSERT_NE(Item(text), nullptr);

  // Notes keep their text in notes, so commitText refuses them.
  EXPECT_EQ(commit(note, "x").status().message(), "Only sticky notes and text cards hold text.");
  EXPECT_EQ(commit("nobody", "x").status().message(), "That card no longer exists.");
}

// Two windows edit one sticky: the later commit names the text its window saw, and the
// engine writes it only while that is still the stored text.
TEST_F(CanvasCommandsTest, CommitWithABaseNeverOverwritesAnotherWindowsText) {
  const std::string sticky(Ok("canvas.addSticky")["id"].AsString());
  auto commit = [&](const std::string& text, const std::string& base) {
    return Ok("canvas.commitText",
              R"({"id":")" + sticky + R"(","text":")" + text + R"(","base":")" + base + R"("})");
  };
  // The base "" matches a new sticky's stored empty text, so the write goes through.
  EXPECT_EQ(commit("first", "").Dump(), R"({"changed":true,"removed":false})");
  // The other window opened its editor on "" and has not heard of "first".
  EXPECT_EQ(commit("second", "").Dump(),
            R"({"changed":false,"removed":false,"conflict":true,"text":"first"})");
  // The refused write leaves "first" stored. The conflict reply carries that current text so the
  // stale window can show it.
  EXPECT_EQ((*Item(sticky))["xynode"]["data"]["text"].AsString(), "first");
  // The same text again, or a base that is current, writes as usual.
  EXPECT_EQ(commit("first", "").Dump(), R"({"changed":false,"removed":false})");
  // A base equal to the stored text lets the write go through.
  EXPECT_EQ(commit("third", "first").Dump(), R"({"changed":true,"removed":false})");
}

TEST_F(CanvasCommandsTest, BulletModeAndResizing) {
  const std::string sticky(Ok("canvas.addSticky")["id"].AsString());
  const std::string text(Ok("canvas.addText")["id"].AsString());
  // Gives the sticky two lines, so the list mode has two lines to mark.
  Ok("canvas.commitText", R"({"id":")" + sticky + R"(","text":"milk\neggs"})");
  // The text card is skipped, so the count is 1. Turning the list on prefixes each line with a
  // bullet and a space and sets list to true.
  EXPECT_EQ(
      Ok("canvas.setStickyList", IdsArgs({sticky, text}, R"(,"list":true)"))["changed"].AsInt(), 1);
  EXPECT_EQ((*Item(sticky))["xynode"]["data"]["text"].AsString(), "\u2022 milk\n\u2022 eggs");
  EXPECT_TRUE((*Item(sticky))["xynode"]["data"]["list"].AsBool());
  Ok("canvas.setStickyList", IdsArgs({sticky}, R"(,"list":false)"));
  // Turning it off strips the prefixes and removes the field rather than storing false.
  EXPECT_EQ((*Item(sticky))["xynode"]["data"]["text"].AsString(), "milk\neggs");
  EXPECT_FALSE((*Item(sticky))["xynode"]["data"].Has("list"));
  Ok("history.undo");
  // Undo restores both the bulleted text and the list field in one step.
  EXPECT_TRUE((*Item(sticky))["xynode"]["data"]["list"].AsBool());

  auto resize = [&](const std::string& id) {
    return Ok("canvas.resizeItem", R"({"id":")" + id + R"(","width":300,"height":250})");
  };
  EXPECT_TRUE(resize(sticky)["changed"].AsBool());
  EXPECT_EQ((*Item(sticky))["xynode"]["width"].AsDouble(), 300);
  EXPECT_EQ((*Item(sticky))["xynode"]["height"].AsDouble(), 250);
  // Resizing to the current size reports no change and makes no step.
  EXPECT_FALSE(resize(sticky)["changed"].AsBool());
  // From the top-left corner the card moves too, in the same step.
  EXPECT_TRUE(Ok("canvas.resizeItem",
                 R"({"id":")" + sticky + R"(","width":320,"height":260,"x":-7,"y":-9})")["changed"]
                  .AsBool());
  // The resize moved the card's position to the given top-left corner.
  EXPECT_EQ((*Item(sticky))["xynode"]["position"].Dump(), R"({"x":-7,"y":-9})");
  Ok("history.undo");
  // Undo restores the width of 300, so position and size form one step.
  EXPECT_EQ((*Item(sticky))["xynode"]["width"].AsDouble(), 300);
  // x without y is refused.
  EXPECT_FALSE(
      Call("canvas.resizeItem", R"({"id":")" + sticky + R"(","width":320,"height":260,"x":1})")
          .ok());
  // A text card's height follows its text.
  EXPECT_TRUE(resize(text)["changed"].AsBool());
  EXPECT_EQ((*Item(text))["xynode"]["width"].AsDouble(), 300);
  // A text card keeps no stored height, even though a height was sent.
  EXPECT_FALSE((*Item(text))["xynode"].Has("height"));
  Ok("history.undo");
  // Undo shows that a new text card is 260 wide.
  EXPECT_EQ((*Item(text))["xynode"]["width"].AsDouble(), 260);
  // Never below the kind's smallest box.
  Ok("canvas.resizeItem", R"({"id":")" + sticky + R"(","width":10,"height":500})");
  // Width 10 is raised to the sticky's smallest width of 120, while height 500 is kept as given.
  EXPECT_EQ((*Item(sticky))["xynode"]["width"].AsDouble(), 120);
  EXPECT_EQ((*Item(sticky))["xynode"]["height"].AsDouble(), 500);
  Ok("canvas.toggleLock", IdsArgs({text}));
  // A locked card is not resized at all: the call reports changed false and the width stays at
  // 260.
  EXPECT_FALSE(resize(text)["changed"].AsBool());
  EXPECT_EQ((*Item(text))["xynode"]["width"].AsDouble(), 260);
}

// Values that would make the canvas unusable (cards a universe away, sizes of 1e308, colours
// that are not colours, names of a million characters) are refused with one plain sentence
// that names the value and its limit, and nothing changes.
TEST_F(CanvasCommandsTest, ValuesThatWouldBreakTheCanvasAreRefused) {
  const std::string note(Ok("canvas.addNote")["id"].AsString());
  const std::string sticky(Ok("canvas.addSticky")["id"].AsString());
  const std::string card = R"("id":")" + sticky + R"(")";
  const std::string link(
      Ok("canvas.addCard", R"({"type":"link","data":{"url":"https://example.com"}})")["id"]
          .AsString());
  const std::string link_card = R"("id":")" + link + R"(","type":"link")";
  // The name is far over the 1,000-character limit, and the text is exactly one character over the
  // 200,000 limit.
  const std::string long_name(1000001, 'n');
  const std::string long_text(200001, 't');
  struct Failure {
    std::string cmd;
    std::string args;
    std::string message;
  };
  // Shared beginning of the sticky colour message. For "#ffffff" the message ends there, while for
  // a value that is not a colour at all it quotes the value.
  const std::string sticky_colours =
      "The sticky colour must be one of yellow, pink, green, blue, purple, peach, white or dark";
  // The two colour paths word their refusals differently: setColor gives one fixed sentence about
  // six hex digits, while card data names the rejected value.
  const Failure failures[] = {
      {"canvas.addCard", R"({"type":"sticky","at":{"x":1e300,"y":1e300}})",
       "The drop point's x is too large: at most 1,000,000,000."},
      {"canvas.addCard", R"({"type":"section","width":1e308})",
       "The width is too large: at most 1,000,000."},
      {"canvas.addCard", R"({"type":"text","name":")" + long_name + R"("})",
       "The name is too long: at most 1,000 characters."},
      {"canvas.addNote", R"({"center":{"x":0,"y":1e999}})",
       "Invalid argument `center.y` of command `canvas.addNote`: expected a finite number, got "
       "Infinity"},
      {"canvas.addFolder", R"({"name":")" + long_name + R"("})",
       "The name is too long: at most 1,000 characters."},
      // What the payload of a new card holds is checked as any other write of a card.
      {"canvas.addCard", R"({"type":"sticky","data":{"text":")" + long_text + R"("}})",
       "The text is too long: at most 200,000 characters."},
      {"canvas.addCard", R"j({"type":"sticky","data":{"color":"red; background:url(x)"}})j",
       sticky_colours + ", not \"red; background:url(x)\"."},
      {"canvas.addCard", R"({"type":"text","data":{"color":"#zzzzzz"}})",
       "The colour must be a hex colour such as #f7c948, not \"#zzzzzz\"."},
      {"canvas.addCard", R"j({"type":"section","data":{"color":"red; background:url(x)"}})j",
       "The colour must be a hex colour such as #f7c948, not \"red; background:url(x)\"."},
      {"canvas.setColor", IdsArgs({note}, R"j(,"color":"red; background:url(x)")j"),
       "The colour must be written as # and six hex digits, like #f7c948."},
      {"canvas.setColor", IdsArgs({note}, R"(,"color":"#zzzzzz")"),
       "The colour must be written as # and six hex digits, like #f7c948."},
      {"canvas.setStickyColor", IdsArgs({sticky}, R"(,"color":"#ffffff")"), sticky_colours + "."},
      {"canvas.commitText", "{" + card + R"(,"text":")" + long_text + R"("})",
       "The text is too long: at most 200,000 characters."},
      {"canvas.renameItem", "{" + card + R"(,"name":")" + long_name + R"("})",
       "The name is too long: at most 1,000 characters."},
      {"canvas.updateCard", "{" + card + R"j(,"type":"sticky","fields":{"tint":"url(x)"}})j",
       "The tint must be a hex colour such as #f7c948, not \"url(x)\"."},
      {"canvas.updateCard", "{" + card + R"(,"type":"sticky","fields":{"fontSize":1e308}})",
       "The font size must be one of 12, 14, 15, 16, 18, 20, 24, 28, 32, 40 or 48, not 1e+308."},
      {"canvas.updateCard",
       "{" + card + R"(,"type":"sticky","fields":{"text":")" + long_text + R"("}})",
       "The text is too long: at most 200,000 characters."},
      // A card's fields change through its own controls only, and keep their kind's rules.
      {"canvas.updateCard", "{" + link_card + R"j(,"fields":{"url":"javascript:alert(1)"}})j",
       "A link card needs an http or https address, not \"javascript:alert(1)\"."},
      {"canvas.updateCard", "{" + link_card + R"(,"fields":{"url":{"href":"https://x.org"}}})",
       "The address must be text, not an object."},
      {"canvas.updateCard", "{" + link_card + R"(,"fields":{"title":"Not yours"}})",
       "The field `title` of a link card cannot be changed."},
      {"canvas.updateCard", "{" + card + R"(,"type":"sticky","fields":{"bogus":1}})",
       "A sticky card has no field `bogus`."},
      {"canvas.updateCard", "{" + card + R"(,"type":"sticky","fields":{"text":{"a":1}}})",
       "The text must be text, not an object."},
      {"canvas.updateCard", "{" + card + R"(,"type":"sticky","fields":{"style":"nope"}})",
       "The sticky style must be one of classic, ticket, notebook, pinned, grid, taped, stamp, "
       "polaroid, torn or dated, not \"nope\"."},
      {"canvas.updateCard", "{" + card + R"(,"type":"sticky","fields":{"bold":"yes"}})",
       "Bold must be true or false, not \"yes\"."},
      {"canvas.moveItems", R"({"positions":[{)" + card + R"(,"x":1e300,"y":0}]})",
       "The position's x is too large: at most 1,000,000,000."},
      {"canvas.resizeItem", "{" + card + R"(,"width":1e308,"height":200})",
       "The width is too large: at most 1,000,000."},
      {"canvas.resizeItem", "{" + card + R"(,"width":300,"height":200,"x":-1e12,"y":0})",
       "The left edge is too small: at least -1,000,000,000."},
      {"canvas.moveInLayers", "{" + card + R"(,"direction":"sideways"})",
       "The direction must be one of back, front, forward or backward."},
  };
  // Every failure must leave the root exactly as it was.
  const Json before = Root();
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.cmd + " " + f.args.substr(0, 120));
    Result<Json> r = Call(f.cmd, f.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().message(), f.message);
  }
  EXPECT_TRUE(Root().SameAs(before));
  // History still holds only the three adds: no refused call left a step.
  EXPECT_EQ(Ok("history.state").Dump(), R"({"canUndo":true,"canRedo":false})");

  // At the limits, and a colour in capitals is stored as the picker writes it.
  Ok("canvas.addCard", R"({"type":"section","width":1000000,"at":{"x":-999e6,"y":999e6}})");
  // Text of exactly 200,000 characters is accepted.
  Ok("canvas.commitText", "{" + card + R"(,"text":")" + std::string(200000, 't') + R"("})");
  Ok("canvas.setColor", IdsArgs({note}, R"(,"color":"#A1B2C3")"));
  // A capital hex colour is stored in lower case.
  EXPECT_EQ((*Item(note))["xynode"]["data"]["color"].AsString(), "#a1b2c3");
}

// A space saved before the bounds were enforced opens as it is, and stays usable: new cards
// are placed among the content one can reach, the far card can still be edited and brought
// back, and no new write puts anything out of bounds.
TEST_F(CanvasCommandsTest, ACardStoredOutOfBoundsKeepsTheCanvasUsable) {
  const std::string far(Ok("canvas.addSticky", R"({"at":{"x":0,"y":0}})")["id"].AsString());
  // Writes the out-of-bounds position and width straight into the store, outside the commands'
  // bounds checks.
  ASSERT_TRUE(space_.session()
                  ->store()
                  .TryUpdate([&](Json& document) -> Status {
                    Json* items = document.MutableFind("root")->MutableFind("items");
                    Json* xynode = items->MutableAt(0).MutableFind("xynode");
                    xynode->Set("position", Json::Object({{"x", 1e308}, {"y", 1e308}}));
                    xynode->Set("width", 1e308);
                    return Status::Ok();
                  })
                  .ok());
  // Without a drop point a card goes right of the content: not 1e308 units away.
  EXPECT_EQ(Ok("canvas.addText")["xynode"]["position"].Dump(), R"({"x":0,"y":0})");
  // Near the view's centre, the free spot is found among the reachable cards.
  const Json near = Ok("canvas.addNote", R"({"center":{"x":0,"y":0}})")["xynode"]["position"];
  // The new note lies within 1,000 units of the origin, so placement ignored the card at 1e308.
  EXPECT_LT(std::abs(near["x"].AsDouble()), 1000);
  EXPECT_LT(std::abs(near["y"].AsDouble()), 1000);
  // The stored values are left as they are; editing the card checks only what it changes.
  EXPECT_TRUE(Ok("canvas.commitText", R"({"id":")" + far + R"(","text":"still here"})")["changed"]
                  .AsBool());
  // The commit left the huge stored width untouched.
  EXPECT_EQ((*Item(far))["xynode"]["width"].AsDouble(), 1e308);
  // A copy would be a new card out of bounds.
  EXPECT_EQ(Call("canvas.duplicate", IdsArgs({far})).status().message(),
            "The position's x is too large: at most 1,000,000,000.");
  // Moving the far card back is accepted, because only the new position is checked.
  EXPECT_TRUE(
      Ok("canvas.moveItems", R"({"positions":[{"id":")" + far + R"(","x":5,"y":5}]})")["changed"]
          .AsBool());
  EXPECT_EQ((*Item(far))["xynode"]["position"].Dump(), R"({"x":5,"y":5})");
}

TEST_F(CanvasCommandsTest, TheMirrorBuiltFromPatchesFollowsUndoAndRedo) {
  Ok("space.open");
  Ok("canvas.addSticky");
  Ok("canvas.addNote");
  Ok("history.undo");
  // The mirror starts as an empty document at version 1 and applies each document.patch event in
  // the order heard. After two adds and an undo it must equal the store's snapshot, so undo sends
  // patches too.
  Json mirror = Json::Object({{"documentId", ""}, {"version", 1}});
  for (const auto& [event, data] : heard_) {
    if (event == "document.patch") mirror = ApplyDocumentPatch(mirror, data);
  }
  EXPECT_EQ(mirror.Dump(), space_.session()->store().Snapshot().Dump());
}

// updateCard keeps each kind's rules: an accepted change is stored in its normal form and
// undone in one step; a refused one names the field and value and leaves no step behind.
TEST_F(CanvasCommandsTest, UpdateCardKeepsEachKindsRulesAndUndoesInOneStep) {
  const std::string sticky(Ok("canvas.addSticky")["id"].AsString());
  const std::string text(Ok("canvas.addText")["id"].AsString());
  const std::string link(
      Ok("canvas.addCard", R"({"type":"link","data":{"url":"https://example.com"}})")["id"]
          .AsString());
  const std::string excerpt(
      Ok("canvas.addCard", R"({"type":"excerpt","data":{"text":"q","color":"blue"}})")["id"]
          .AsString());
  const std::string section(Ok("canvas.addCard", R"({"type":"section"})")["id"].AsString());
  // id refers to the strings above, which outlive the loop. stored is a substring looked up in the
  // dumped data, so other fields may differ around it.
  struct Case {
    const std::string& id;
    const char* type;
    std::string fields;
    std::string stored;  // the data afterwards, for an accepted change
    std::string error;   // for a refused one
  } cases[] = {
      {sticky, "sticky", R"({"tint":"#FF8787"})", R"("tint":"#ff8787")", ""},
      {sticky, "sticky", R"({"text":"Plan","style":"grid"})", R"("text":"Plan")", ""},
      {text, "text", R"({"size":"lg","color":"#ABC"})", R"("size":"lg","color":"#aabbcc")", ""},
      {link, "link", R"({"url":"http://a.org/b"})", R"("url":"http://a.org/b")", ""},
      {excerpt, "excerpt", R"({"note":"  why  ","tags":["#Big Idea"]})",
       R"("note":"why","tags":["big-idea"])", ""},
      {section, "section", R"({"fit":true})", R"("fit":true)", ""},
      // What a reviewer found stored before: an unknown field, a colour and a style no sticky
      // has, text that is an object, a script address.
      {sticky, "sticky", R"({"bogus":1})", "", "A sticky card has no field `bogus`."},
      {sticky, "sticky", R"({"color":"mauve"})", "",
       "The sticky colour must be one of yellow, pink, green, blue, purple, peach, white or "
       "dark, not \"mauve\"."},
      {sticky, "sticky", R"({"style":"wavy"})", "",
       "The sticky style must be one of classic, ticket, notebook, pinned, grid, taped, stamp, "
       "polaroid, torn or dated, not \"wavy\"."},
      {text, "text", R"({"text":{"bold":"hi"}})", "", "The text must be text, not an object."},
      {link, "link", R"j({"url":"javascript:alert(1)"})j", "",
       "A link card needs an http or https address, not \"javascript:alert(1)\"."},
      {link, "link", R"({"url":null})", "", "The field `url` of a link card cannot be removed."},
      {link, "link", R"({"status":"loaded"})", "",
       "The field `status` of a link card cannot be changed."},
      {sticky, "poster", R"({"text":"x"})", "", "Unknown card kind \"poster\"."},
  };
  // A refused case must leave the root and the history state unchanged, and no step may be left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.fields);
    const std::string args =
        R"({"id":")" + c.id + R"(","type":")" + c.type + R"(","fields":)" + c.fields + "}";
    const Json before = Root();
    const Json state = Ok("history.state");
    if (!c.error.empty()) {
      Result<Json> r = Call("canvas.updateCard", args);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.status().message(), c.error);
      EXPECT_TRUE(Root().SameAs(before));
      EXPECT_EQ(Ok("history.state").Dump(), state.Dump());
      continue;
    }
    // Keeps the data from before the change so the undo below can be compared against it exactly.
    const std::string old_data = (*Item(c.id))["xynode"]["data"].Dump();
    EXPECT_TRUE(Ok("canvas.updateCard", args)["changed"].AsBool());
    const std::string data = (*Item(c.id))["xynode"]["data"].Dump();
    // The stored normal form differs from the input: "#ABC" becomes "#aabbcc", the tag "#Big Idea"
    // becomes "big-idea", and the note "  why  " is trimmed.
    EXPECT_NE(data.find(c.stored), std::string::npos) << data;
    // The same change again is no change, and no step.
    EXPECT_FALSE(Ok("canvas.updateCard", args)["changed"].AsBool());
    // One undo restores the exact old data, and afterwards both undo and redo are open.
    EXPECT_TRUE(Ok("history.undo")["changed"].AsBool());
    EXPECT_EQ((*Item(c.id))["xynode"]["data"].Dump(), old_data);
    EXPECT_EQ(Ok("history.state").Dump(), R"({"canUndo":true,"canRedo":true})");
  }
}

// The sticky toolbar's controls name what they do; the engine decides the stored fields.
TEST_F(CanvasCommandsTest, StickyToolbarCommandsKeepTheStoredFieldRules) {
  // A sticky made without a creation time, one made by canvas.addSticky with one, and a note.
  const std::string bare(
      Ok("canvas.addCard", R"({"type":"sticky","data":{"text":""}})")["id"].AsString());
  // Unlike the sticky made through addCard, a sticky made by addSticky has a createdAt of its own.
  const std::string dated(Ok("canvas.addSticky")["id"].AsString());
  const int64_t created = (*Item(dated))["xynode"]["data"]["createdAt"].AsInt();
  const std::string note(Ok("canvas.addNote")["id"].AsString());
  auto data = [&](const std::string& id) { return (*Item(id))["xynode"]["data"]; };
  // substr(1) drops the opening brace, so the result can follow another member: "ids":[...]}.
  const std::string all = IdsArgs({bare, dated, note}).substr(1);  // "ids":[...]}

  // Of the three cards only the two stickies change; the note gets no style.
  EXPECT_EQ(Ok("canvas.setStickyStyle", R"({"style":"dated",)" + all)["changed"].AsInt(), 2);
  EXPECT_EQ(data(bare)["style"].AsString(), "dated");
  // Choosing "dated" gives a sticky without a creation time the manual clock's current time, and
  // leaves an existing time as it was.
  EXPECT_EQ(data(bare)["createdAt"].AsInt(), space_.NowMs());
  EXPECT_EQ(data(dated)["createdAt"].AsInt(), created);
  EXPECT_FALSE(data(note).Has("style"));

  struct Step {
    const char* cmd;
    std::string extra;  // members before "ids"
    const char* field;
    const char* stored;  // the field's stored JSON, or "absent"
  } steps[] = {
      {"canvas.setStickyFontSize", R"("fontSize":32,)", "fontSize", "32"},
      {"canvas.setStickyFontSize", R"("fontSize":20,)", "fontSize", "absent"},
      {"canvas.setStickyBold", R"("bold":false,)", "bold", "false"},
      {"canvas.setStickyBold", R"("bold":true,)", "bold", "absent"},
      {"canvas.cycleStickyAlign", "", "align", "\"center\""},
      {"canvas.cycleStickyAlign", "", "align", "\"right\""},
      {"canvas.cycleStickyAlign", "", "align", "absent"},
  };
  // Each step acts on the bare sticky alone. A value equal to the default is stored as absence:
  // font size 20 and bold true remove the field, and align cycles through center and right and
  // then back to absent.
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.cmd) + " " + s.extra);
    const std::string before = data(bare).Dump();
    EXPECT_EQ(Ok(s.cmd, "{" + s.extra + IdsArgs({bare}).substr(1))["changed"].AsInt(), 1);
    const Json* stored = data(bare).Find(s.field);
    EXPECT_EQ(stored ? stored->Dump() : "absent", s.stored);
    // One step each: undo gives the data back, redo the change.
    Ok("history.undo");
    // Undo must give back exactly the data from before the step. Redo then re-applies it so the
    // next step starts from the changed data.
    EXPECT_EQ(data(bare).Dump(), before);
    Ok("history.redo");
  }

  const Json root = Root();
  const Json state = Ok("history.state");
  // 13 is not an allowed size, so the whole call fails, even though the note in ids would be
  // skipped anyway.
  Result<Json> r = Call("canvas.setStickyFontSize", R"({"fontSize":13,)" + all);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().message(),
            "The font size must be one of 12, 14, 15, 16, 18, 20, 24, 28, 32, 40 or 48, not 13.");
  EXPECT_FALSE(Call("canvas.setStickyStyle", R"({"style":"wavy",)" + all).ok());
  // Neither refusal changed the root or the history.
  EXPECT_TRUE(Root().SameAs(root));
  EXPECT_EQ(Ok("history.state").Dump(), state.Dump());
}

TEST_F(CanvasCommandsTest, TasksAreListedFromTheNotesOnTheCanvas) {
  const std::string a(Ok("canvas.addNote", R"({"at":{"x":0,"y":0}})")["id"].AsString());
  const std::string b(Ok("canvas.addNote", R"({"at":{"x":900,"y":0}})")["id"].AsString());
  // Turns markdown into blocks through notes.markdownToBlocks and then saves them, as the editor
  // would.
  auto save = [this](const std::string& id, std::string_view markdown) {
    Json blocks = Ok("notes.markdownToBlocks",
                     Json::Object({{"markdown", markdown}}).Dump().c_str())["blocks"];
    Ok("notes.save", Json::Object({{"id", id}, {"blocks", blocks}}).Dump().c_str());
  };
  // Note a has the heading "Trip"; of its two tasks, one has a far-off date and the other is
  // checked with a past date.
  save(a, "# Trip\n\n- [ ] pack 2099-01-02\n- [x] book 2000-01-01\n");
  // Note b has no heading, so the listing titles it with its first task line.
  save(b, "- [ ] call 2000-05-06\n- [ ] someday\n");
  // A note saved without a card on any canvas lists nothing.
  save("loose", "- [ ] orphan\n");

  // "today" is the day of the manual clock, which lies between the two dates the badges compare
  // against.
  const Json listed = Ok("tasks.list");
  EXPECT_EQ(listed["today"].AsString(), LocalDayKey(clock_.NowMs()));
  std::vector<std::string> rows;
  for (const Json& t : listed["tasks"].items()) {
    rows.push_back(std::string(t["text"].AsString()) + " | " +
                   std::string(t["noteTitle"].AsString()) + " | " +
                   std::string(t["badge"].AsString()));
    EXPECT_EQ(t["canvasId"].AsString(), "root");
  }
  // Unchecked dated tasks come first, the overdue one before the upcoming one, then the undated
  // one. The checked task comes last with the badge "none" despite its past date.
  EXPECT_EQ(rows,
            (std::vector<std::string>{
                "call 2000-05-06 | call 2000-05-06 | overdue", "pack 2099-01-02 | Trip | upcoming",
                "someday | call 2000-05-06 | none", "book 2000-01-01 | Trip | none"}));
}

TEST_F(CanvasCommandsTest, TogglingATaskEditsItsNoteUnlessTheNoteChanged) {
  const std::string id(Ok("canvas.addNote", R"({"at":{"x":0,"y":0}})")["id"].AsString());
  auto checked = [&] {
    std::vector<bool> out;
    const Json listed = Ok("tasks.list");
    for (const Json& t : listed["tasks"].items()) out.push_back(t["checked"].AsBool());
    return out;
  };
  // Sends the task's index, the text seen when the list was made, and the checked state it had
  // then.
  auto toggle = [&](int index, std::string_view text, bool was) {
    return Call(
        "tasks.toggle",
        Json::Object({{"noteId", id}, {"index", index}, {"text", text}, {"checked", was}}).Dump());
  };
  Ok("notes.save",
     Json::Object({{"id", id},
                   {"blocks", Ok("notes.markdownToBlocks",
                                 R"({"markdown":"- [ ] one\n- [ ] two\n"})")["blocks"]}})
         .Dump());
  // Toggles the second task, which was unchecked.
  ASSERT_TRUE(toggle(1, "two", false).ok());
  EXPECT_EQ(checked(), (std::vector<bool>{false, true}));
  // The note's markdown now marks the second task done. It is written back with "*" bullets.
  EXPECT_EQ(Ok("notes.get", Json::Object({{"id", id}}).Dump())["markdown"].AsString(),
            "* [ ] one\n* [x] two\n");
  // Toggling again with the new checked state unchecks it.
  ASSERT_TRUE(toggle(1, "two", true).ok());
  EXPECT_EQ(checked(), (std::vector<bool>{false, false}));

  // Listed before the note changed: refused, nothing saved.
  Result<Json> stale = toggle(0, "uno", false);
  // "uno" does not match the note's first task, so the toggle is refused and nothing is saved.
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.status().message(),
            "\u201cuno\u201d changed in its note since it was listed. Try again.");
  // Index 5 is past the last task, so the toggle is refused.
  EXPECT_FALSE(toggle(5, "one", false).ok());
  EXPECT_EQ(checked(), (std::vector<bool>{false, false}));
}

TEST_F(CanvasCommandsTest, AddingATaskMakesOrExtendsTheCanvasTasksNote) {
  // Blank text returns null and adds no card.
  EXPECT_TRUE(Ok("tasks.add", R"({"text":"  "})").is_null());
  EXPECT_EQ(Root()["items"].size(), 0u);
  auto texts = [&] {
    std::vector<std::string> out;
    const Json listed = Ok("tasks.list");
    for (const Json& t : listed["tasks"].items()) {
      out.push_back(std::string(t["noteTitle"].AsString()) + ": " +
                    std::string(t["text"].AsString()));
    }
    return out;
  };

  // The first add creates a note titled "Tasks" with a card on the root canvas. The note holds a
  // heading block and the task block.
  const Json first = OneStep("tasks.add", R"({"text":" buy milk "})");
  EXPECT_TRUE(first["created"].AsBool());
  const std::string id(first["noteId"].AsString());
  ASSERT_EQ(Root()["items"].size(), 1u);
  EXPECT_EQ(Root()["items"][0]["id"].AsString(), id);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Tasks: buy milk"}));
  const Json note = Ok("notes.get", Json::Object({{"id", id}}).Dump());
  EXPECT_EQ(note["blocks"][0]["type"].AsString(), "heading");
  EXPECT_EQ(note["blocks"].size(), 2u);

  // The note titled "Tasks" takes the next one; no card is added.
  const Json second = NoStep("tasks.add", R"({"text":"call Ann"})");
  // The second task joins the same note, and created is false.
  EXPECT_FALSE(second["created"].AsBool());
  EXPECT_EQ(second["noteId"].AsString(), id);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Tasks: buy milk", "Tasks: call Ann"}));

  // Another canvas has no "Tasks" note of its own.
  const std::string folder(Ok("canvas.addFolder", R"({"name":"Work"})")["id"].AsString());
  // On the folder's canvas the task gets a new note, not the root canvas's "Tasks" note.
  const Json third =
      Ok("tasks.add", Json::Object({{"canvasId", folder}, {"text", "draft"}}).Dump());
  EXPECT_TRUE(third["created"].AsBool());
  EXPECT_NE(third["noteId"].AsString(), id);
}

}  // namespace
}  // namespace orvane
