// The canvas in a real browser against `orvane serve`: adding, moving, undo and redo,
// deleting, and that everything survives a reload and a restart and reaches a second tab.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  browserSession,
  drawnCards,
  engineCards,
  screenshotPath,
  startServer,
  waitFor,
  watchErrors,
} from "./harness.mjs";

const session = browserSession("canvas");

const same = (a, b) => Math.abs(a - b) < 0.5;
const samePlace = (a, b) => a !== undefined && b !== undefined && same(a.x, b.x) && same(a.y, b.y);
const ofType = (cards, type) => Object.entries(cards).filter(([, card]) => card.type === type);

async function drawnOfType(type, count) {
  return waitFor(
    () => drawnCards(session.page),
    (cards) => ofType(cards, type).length === count,
    15_000,
    `${count} ${type} card(s) drawn`,
  );
}

test("a fresh space shows the guide; the toolbar adds a sticky and a note", async () => {
  await session.page.goto(session.server.url);
  await session.page.getByText("Start anywhere.").waitFor();
  await session.page
    .getByText("Add a note from the toolbar, then let your thoughts grow from there.")
    .waitFor();

  await session.page.getByTestId("add-sticky").click();
  await drawnOfType("sticky", 1);
  await session.page.getByTestId("add-note").click();
  await drawnOfType("blockNote", 1);
  await session.page.getByTestId("empty-guide").waitFor({ state: "detached" });

  const cards = await engineCards(session.page);
  assert.equal(ofType(cards, "sticky").length, 1);
  assert.equal(ofType(cards, "blockNote").length, 1);
});

let stickyId;
let startPlace;
let movedPlace;

test("a drag moves the card once at the drop; undo and redo follow", async () => {
  const [id] = ofType(await engineCards(session.page), "sticky")[0];
  stickyId = id;
  startPlace = (await engineCards(session.page))[id];
  const box = await session.page.locator(`.react-flow__node[data-id="${id}"]`).boundingBox();
  assert.ok(box !== null);
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await session.page.mouse.move(from.x, from.y);
  await session.page.mouse.down();
  await session.page.mouse.move(from.x + 60, from.y + 30, { steps: 5 });
  await session.page.mouse.move(from.x + 180, from.y + 90, { steps: 10 });
  await session.page.mouse.up();

  movedPlace = (
    await waitFor(
      () => engineCards(session.page),
      (cards) => !samePlace(cards[id], startPlace),
      15_000,
      "the move to reach the engine",
    )
  )[id];
  await waitFor(
    () => drawnCards(session.page),
    (cards) => samePlace(cards[id], movedPlace),
  );

  // Undo with the keyboard: focus on the canvas, not in a field.
  await session.page.locator(".react-flow__pane").click({ position: { x: 20, y: 20 } });
  await session.page.keyboard.press("Control+z");
  await waitFor(
    () => engineCards(session.page),
    (cards) => samePlace(cards[id], startPlace),
  );
  await waitFor(
    () => drawnCards(session.page),
    (cards) => samePlace(cards[id], startPlace),
  );

  await session.page.keyboard.press("Control+Shift+z");
  await waitFor(
    () => engineCards(session.page),
    (cards) => samePlace(cards[id], movedPlace),
  );
  await waitFor(
    () => drawnCards(session.page),
    (cards) => samePlace(cards[id], movedPlace),
  );
});

test("a reload shows the cards where they were", async () => {
  await session.page.reload();
  await waitFor(
    () => drawnCards(session.page),
    (cards) => samePlace(cards[stickyId], movedPlace),
  );
  assert.equal(Object.keys(await drawnCards(session.page)).length, 2);
});

test("a restarted server keeps everything", async () => {
  await session.server.stop();
  session.server = await startServer(session.dataDir);
  await session.page.goto(session.server.url);
  const cards = await waitFor(
    () => drawnCards(session.page),
    (drawn) => Object.keys(drawn).length === 2,
    15_000,
    "both cards after the restart",
  );
  assert.ok(samePlace(cards[stickyId], movedPlace));
});

test("a second tab sees the first tab's changes", async () => {
  const second = await session.browser.context.newPage();
  const secondErrors = watchErrors(second);
  await second.goto(session.server.url);
  await waitFor(
    () => drawnCards(second),
    (cards) => Object.keys(cards).length === 2,
  );

  await session.page.getByTestId("add-text").click();
  await waitFor(
    () => drawnCards(second),
    (cards) => ofType(cards, "text").length === 1,
  );

  // Delete the sticky in the first tab: select it (Shift adds it to the selection without
  // opening its text, as a plain click would), then press Delete.
  await session.page.locator(".react-flow__pane").click({ position: { x: 20, y: 20 } });
  await session.page
    .locator(`.react-flow__node[data-id="${stickyId}"]`)
    .click({ modifiers: ["Shift"] });
  await session.page.keyboard.press("Delete");
  await waitFor(
    () => drawnCards(second),
    (cards) => !(stickyId in cards),
  );
  await waitFor(
    () => engineCards(session.page),
    (cards) => !(stickyId in cards),
  );

  await session.page.screenshot({ path: screenshotPath("canvas.png") });
  await second.close();
  assert.deepEqual(secondErrors, []);
});

test("the page raised no errors", () => {
  assert.deepEqual(session.errors, []);
});
