// Every kind of card in a real browser against `orvane serve`: drawn from the engine's
// records, changed through the card toolbar, the context menu and the keys, and undone back to
// an empty canvas.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, drawnCards, engineCall, screenshotPath, waitFor } from "./harness.mjs";

const session = browserSession("cards");

const PIN = "Prevents moving, resizing, arranging and deleting. Content can still be edited.";

// The root canvas's items as the engine holds them, in stacking order.
async function engineItems() {
  const document = await engineCall(session.page, "document.snapshot");
  return document.root.items;
}

async function engineItem(id) {
  return (await engineItems()).find((item) => item.id === id);
}

// Waits until the engine's record of `id` satisfies `accept`.
function engineWait(id, accept, what) {
  return waitFor(
    () => engineItem(id),
    (item) => item !== undefined && accept(item),
    15_000,
    what,
  );
}

const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);
const ids = {};

async function newId(before, type) {
  const items = await waitFor(
    () => engineItems(),
    (list) => list.some((item) => !before.has(item.id) && kindOf(item) === type),
    15_000,
    `a new ${type}`,
  );
  return items.find((item) => !before.has(item.id) && kindOf(item) === type).id;
}

function kindOf(item) {
  return item.kind === "canvas" ? "folder" : item.xynode.type;
}

async function known() {
  return new Set((await engineItems()).map((item) => item.id));
}

// An empty spot of the canvas, away from the cards and the toolbars.
async function clickEmpty() {
  await session.page.locator(".react-flow__pane").click({ position: { x: 30, y: 400 } });
}

// Each test after the first starts from cards of its own, made through the engine on a cleared
// canvas, so a test that fails leaves nothing the next one depends on. Fills `ids` with the
// kinds asked for (note, sticky, text, link) and reloads the page onto them.
async function freshCards(...kinds) {
  const page = session.page;
  if (page.url() === "about:blank") await page.goto(session.server.url);
  const old = await engineItems();
  const locked = old.filter((item) => item.locked === true).map((item) => item.id);
  if (locked.length > 0) await engineCall(page, "canvas.toggleLock", { ids: locked });
  if (old.length > 0) {
    await engineCall(page, "canvas.removeItems", {
      ids: old.map((item) => item.id),
    });
  }
  for (const key of Object.keys(ids)) delete ids[key];
  const at = (i) => ({ x: 200 + i * 340, y: 220 });
  for (const [i, kind] of kinds.entries()) {
    if (kind === "note") {
      ids.note = (await engineCall(page, "canvas.addNote", { at: at(i) })).id;
    } else if (kind === "sticky") {
      ids.sticky = (await engineCall(page, "canvas.addSticky", { at: at(i) })).id;
      const text = "Groceries\nmilk and eggs";
      await engineCall(page, "canvas.commitText", { id: ids.sticky, text });
    } else if (kind === "text") {
      ids.text = (await engineCall(page, "canvas.addText", { at: at(i) })).id;
      await engineCall(page, "canvas.commitText", {
        id: ids.text,
        text: "Heading",
      });
    } else if (kind === "link") {
      const data = { url: "https://www.example.com/page" };
      ids.link = (
        await engineCall(page, "canvas.addCard", {
          type: "link",
          data,
          at: at(i),
        })
      ).id;
    }
  }
  // The view is the one the canvas opens with, whatever an earlier test left.
  await page.evaluate(() => localStorage.clear());
  await page.goto(session.server.url);
  await waitFor(
    () => drawnCards(page),
    (cards) => Object.values(ids).every((id) => id in cards),
    15_000,
    "the test's cards drawn",
  );
}

test("one card of each kind is drawn", async () => {
  await session.page.goto(session.server.url);
  await session.page.getByText("Start anywhere.").waitFor();

  let seen = await known();
  await session.page.getByTestId("add-note").click();
  ids.note = await newId(seen, "blockNote");

  // A new sticky opens for typing; its text is committed when the editor is left.
  seen = await known();
  await session.page.getByTestId("add-sticky").click();
  ids.sticky = await newId(seen, "sticky");
  await session.page.getByTestId("card-editor").waitFor();
  await session.page.keyboard.type("Groceries");
  await session.page.keyboard.press("Enter");
  await session.page.keyboard.type("milk and eggs");
  await clickEmpty();
  await engineWait(
    ids.sticky,
    (item) => item.xynode.data.text === "Groceries\nmilk and eggs",
    "the sticky's text",
  );

  seen = await known();
  await session.page.getByTestId("add-text").click();
  ids.text = await newId(seen, "text");
  await session.page.getByTestId("card-editor").waitFor();
  await session.page.keyboard.type("Heading");
  await session.page.keyboard.press("Escape");
  await engineWait(ids.text, (item) => item.xynode.data.text === "Heading", "the text");

  seen = await known();
  await session.page.getByTestId("add-folder").click();
  ids.folder = await newId(seen, "folder");
  assert.equal((await engineItem(ids.folder)).name, "New folder");

  seen = await known();
  // The new folder is selected: its own toolbar shows, the tool bar does not.
  assert.equal(await session.page.getByTestId("more-tools").count(), 0);
  await session.page.keyboard.press("Escape");
  await session.page.getByTestId("more-tools").click();
  await session.page.getByTestId("add-link").click();
  await session.page.getByPlaceholder("Paste a link…").fill("https://www.example.com/page");
  await session.page.keyboard.press("Enter");
  ids.link = await newId(seen, "link");

  for (const [key, type, data] of [
    ["excerpt", "excerpt", { text: "A quoted line", color: "blue", source: { page: 3 } }],
    ["section", "section", {}],
    ["arrow", "arrow", {}],
  ]) {
    const made = await engineCall(session.page, "canvas.addCard", {
      type,
      data,
      at: { x: 900, y: 600 },
    });
    ids[key] = made.id;
  }

  const drawn = await waitFor(
    () => drawnCards(session.page),
    (cards) => Object.keys(ids).every((key) => ids[key] in cards),
    15_000,
    "every card drawn",
  );
  assert.equal(drawn[ids.folder].type, "folder");
  assert.equal(drawn[ids.sticky].type, "sticky");
  await session.page.getByText("example.com").first().waitFor();
  await session.page.getByText("A quoted line").waitFor();
  await session.page.getByText("Groceries").waitFor();
  assert.equal(
    await node(ids.excerpt).locator(".card").getAttribute("data-color"),
    "#6ea8f7",
    "an excerpt is drawn in its card colour",
  );
});

test("the card toolbar changes colour, style and size", async () => {
  await freshCards("note", "sticky", "text");
  // Note colour.
  await node(ids.note).click();
  await session.page.getByTestId("card-toolbar").waitFor();
  await session.page.locator('[data-testid="card-colors"] [data-color="#ffd9b8"]').click();
  await engineWait(ids.note, (item) => item.xynode.data.color === "#ffd9b8", "the note colour");
  await waitFor(
    () => node(ids.note).locator(".card").getAttribute("data-color"),
    (color) => color === "#ffd9b8",
  );

  // Sticky colour, style (the dated style prints a date and draws a clip) and font size.
  await node(ids.sticky).click();
  await session.page.getByTestId("sticky-style").waitFor();
  await session.page.locator('[data-testid="sticky-colors"] [data-color="blue"]').click();
  await engineWait(ids.sticky, (item) => item.xynode.data.color === "blue", "the sticky colour");
  await session.page.getByTestId("sticky-style").click();
  await session.page.getByRole("option", { name: "Dated", exact: true }).click();
  await engineWait(ids.sticky, (item) => item.xynode.data.style === "dated", "the sticky style");
  await node(ids.sticky).locator(".sticky__date").waitFor();
  await node(ids.sticky).locator(".sticky__clip").waitFor();
  await session.page.getByTestId("sticky-font-size").click();
  await session.page.getByRole("option", { name: "32", exact: true }).click();
  await engineWait(ids.sticky, (item) => item.xynode.data.fontSize === 32, "the font size");
  await session.page.getByTestId("sticky-font-size").click();
  await session.page.getByRole("option", { name: "20", exact: true }).click();
  await engineWait(ids.sticky, (item) => !("fontSize" in item.xynode.data), "the default size");
  await session.page.getByTestId("sticky-bold").click();
  await engineWait(ids.sticky, (item) => item.xynode.data.bold === false, "regular text");
  await session.page.getByTestId("sticky-align").click();
  await engineWait(ids.sticky, (item) => item.xynode.data.align === "center", "centred text");
  await session.page.getByTestId("sticky-align").click();
  await engineWait(ids.sticky, (item) => item.xynode.data.align === "right", "right-aligned");

  // Text size.
  await clickEmpty();
  await node(ids.text).click();
  await session.page.getByTestId("text-size-xl").click();
  await engineWait(ids.text, (item) => item.xynode.data.size === "xl", "the text size");
  await waitFor(
    () => node(ids.text).locator(".card").getAttribute("data-size"),
    (size) => size === "xl",
  );
});

test("a corner handle resizes the selected sticky in one step", async () => {
  await freshCards("sticky");
  await node(ids.sticky).click({ modifiers: ["Shift"] });
  const handle = node(ids.sticky).locator(".react-flow__resize-control.handle.bottom.right");
  await handle.waitFor();
  const box = await handle.boundingBox();
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await session.page.mouse.move(from.x, from.y);
  await session.page.mouse.down();
  await session.page.mouse.move(from.x + 40, from.y + 40, { steps: 5 });
  await session.page.mouse.move(from.x + 80, from.y + 80, { steps: 5 });
  await session.page.mouse.up();
  const resized = await engineWait(
    ids.sticky,
    (item) => item.xynode.width > 250,
    "the sticky's new size",
  );
  // A corner keeps the aspect ratio of the square sticky.
  assert.ok(Math.abs(resized.xynode.width - resized.xynode.height) < 1);
});

test("a sticky collapses to a strip with its subtitle and expands again", async () => {
  await freshCards("sticky");
  await node(ids.sticky).click();
  await session.page.getByTestId("card-collapse").click();
  await engineWait(ids.sticky, (item) => item.collapsed === true, "the collapse");
  await waitFor(
    () => drawnCards(session.page),
    (cards) => cards[ids.sticky]?.type === "collapsed",
  );
  await node(ids.sticky).getByText("milk and eggs").waitFor();

  await clickEmpty();
  await node(ids.sticky).dblclick();
  await engineWait(ids.sticky, (item) => item.collapsed === undefined, "the expand");
  await waitFor(
    () => drawnCards(session.page),
    (cards) => cards[ids.sticky]?.type === "sticky",
  );
});

test("a locked card refuses move and delete, and its text still edits", async () => {
  await freshCards("text");
  await node(ids.text).click();
  await session.page.getByTestId("card-lock").click();
  await engineWait(ids.text, (item) => item.locked === true, "the lock");
  assert.equal(await node(ids.text).getByTestId("lock-badge").getAttribute("title"), PIN);

  const before = (await engineItem(ids.text)).xynode.position;
  const box = await node(ids.text).boundingBox();
  await session.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await session.page.mouse.down();
  await session.page.mouse.move(box.x + box.width / 2 + 150, box.y + box.height / 2 + 80, {
    steps: 10,
  });
  await session.page.mouse.up();
  await clickEmpty();
  await node(ids.text).click();
  await session.page.keyboard.press("Delete");

  // The context menu offers no delete for it either.
  await node(ids.text).click({ button: "right" });
  await session.page.getByTestId("context-menu").waitFor();
  assert.equal(await session.page.locator('[data-entry="delete"]').isDisabled(), true);
  await session.page.keyboard.press("Escape");
  await session.page.getByTestId("context-menu").waitFor({ state: "detached" });

  const after = await engineItem(ids.text);
  assert.ok(after !== undefined, "the locked card is still there");
  assert.deepEqual(after.xynode.position, before);

  await node(ids.text).dblclick();
  await session.page.getByTestId("card-editor").waitFor();
  await session.page.keyboard.press("End");
  await session.page.keyboard.type(" still editable");
  await clickEmpty();
  await engineWait(
    ids.text,
    (item) => item.xynode.data.text === "Heading still editable",
    "the locked card's text",
  );
});

test("the context menu restacks, duplicates and deletes", async () => {
  await freshCards("note", "link");
  const order = async () => (await engineItems()).map((item) => item.id);
  await node(ids.note).click({ button: "right" });
  await session.page.locator('[data-entry="front"]').click();
  await waitFor(order, (list) => list.at(-1) === ids.note, 15_000, "the note on top");
  await node(ids.note).click({ button: "right" });
  await session.page.locator('[data-entry="back"]').click();
  await waitFor(order, (list) => list[0] === ids.note, 15_000, "the note at the back");

  const seen = await known();
  await node(ids.link).click({ button: "right", position: { x: 24, y: 16 } });
  await session.page.locator('[data-entry="duplicate"]').click();
  const copy = await newId(seen, "link");
  assert.equal((await engineItem(copy)).xynode.data.url, "https://www.example.com/page");

  // The copy is selected: its menu deletes it.
  // Near its top: the rest of it may lie under the bottom toolbar.
  await node(copy).click({ button: "right", position: { x: 24, y: 16 } });
  await session.page.locator('[data-entry="delete"]').click();
  await waitFor(
    () => engineItem(copy),
    (item) => item === undefined,
    15_000,
    "the copy deleted",
  );
  await waitFor(
    () => drawnCards(session.page),
    (cards) => !(copy in cards),
  );
  await session.page.screenshot({ path: screenshotPath("cards.png") });
});

test("undo walks every step back to the empty canvas", async () => {
  // The space began empty, so undoing everything done in it (by any test) empties it again.
  if (session.page.url() === "about:blank") await session.page.goto(session.server.url);
  await session.page.getByTestId("add-sticky").waitFor();
  await clickEmpty();
  // Every step changed the document, so each undo shows as a new document.
  const rootText = async () =>
    JSON.stringify((await engineCall(session.page, "document.snapshot")).root);
  for (let step = 0; step < 200; step += 1) {
    const state = await engineCall(session.page, "history.state");
    if (!state.canUndo) break;
    const before = await rootText();
    await session.page.keyboard.press("Control+z");
    await waitFor(rootText, (now) => now !== before, 15_000, `undo step ${step + 1}`);
  }
  assert.deepEqual(await engineItems(), []);
  await waitFor(
    () => drawnCards(session.page),
    (cards) => Object.keys(cards).length === 0,
    15_000,
    "no cards drawn",
  );
  await session.page.getByText("Start anywhere.").waitFor();
});

test("the page raised no errors", () => {
  assert.deepEqual(session.errors, []);
});
