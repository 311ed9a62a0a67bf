// Pointer tools and moving in a real browser against `orvane serve`: a band selects cards, a
// drag snaps the group to another card's line with a guide on screen (Alt turns it off), and
// the hand tool pans over cards without selecting or moving them.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, waitFor, dragPointer } from "./harness.mjs";

const session = browserSession("interactions");

const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);

async function positions() {
  const root = (await engineCall(session.page, "document.snapshot")).root;
  return Object.fromEntries(root.items.map((item) => [item.id, item.xynode.position]));
}

function drag(from, to, during) {
  return dragPointer(session.page, from, to, { steps: 10, threshold: 8, during });
}

async function boxOf(id) {
  const box = await node(id).boundingBox();
  assert.ok(box !== null);
  return box;
}

async function zoom() {
  return session.page.evaluate(() => {
    const match = /scale\(([\d.e-]+)\)/.exec(
      document.querySelector(".react-flow__viewport").style.transform,
    );
    return match ? Number(match[1]) : 1;
  });
}

test("a dragged card snaps to another card's edge, with a guide; Alt turns snapping off", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  const a = (await engineCall(page, "canvas.addText", { at: { x: 300, y: 200 } })).id;
  await engineCall(page, "canvas.commitText", { id: a, text: "Anchor" });
  const b = (await engineCall(page, "canvas.addSticky", { at: { x: 700, y: 500 } })).id;
  await page.goto(session.server.url);
  await node(b).waitFor();
  const scale = await zoom();
  const start = await positions();

  // Bring the sticky's left edge to 3 screen pixels right of the text card's left edge.
  const boxA = await boxOf(a);
  const boxB = await boxOf(b);
  const grab = { x: boxB.x + 30, y: boxB.y + boxB.height - 20 };
  const to = { x: grab.x - (boxB.x - boxA.x) + 3, y: grab.y + 40 };
  let guides = 0;
  await drag(grab, to, async () => {
    guides = await page.locator('[data-testid="snap-guides"] line[data-axis="x"]').count();
  });
  assert.equal(guides, 1, "a vertical guide while dragging");
  const snapped = await waitFor(
    () => positions(),
    (now) => now[b].y !== start[b].y,
    15_000,
    "the drop",
  );
  assert.equal(snapped[b].x, snapped[a].x, "left edges line up exactly");
  assert.equal(await page.locator('[data-testid="snap-guides"]').count(), 0, "guides gone");

  // With Alt held the same drag keeps the 3-pixel offset.
  const again = await boxOf(b);
  const from = { x: again.x + 30, y: again.y + again.height - 20 };
  await page.keyboard.down("Alt");
  await drag(from, { x: from.x + 3, y: from.y + 40 });
  await page.keyboard.up("Alt");
  const free = await waitFor(
    () => positions(),
    (now) => now[b].y !== snapped[b].y,
    15_000,
    "the second drop",
  );
  assert.ok(Math.abs(free[b].x - (snapped[a].x + 3 / scale)) < 0.6, `not snapped: ${free[b].x}`);
  assert.deepEqual(session.errors, []);
});

test("a band selects the cards it touches; the hand tool pans over cards and selects nothing", async () => {
  const page = session.page;
  const before = await positions();
  const ids = Object.keys(before);
  // A band from empty canvas above-left of both cards to past the sticky's top-left corner.
  const boxes = await Promise.all(ids.map(boxOf));
  const left = Math.min(...boxes.map((box) => box.x)) - 30;
  const top = Math.min(...boxes.map((box) => box.y)) - 30;
  const sticky = boxes.reduce((lowest, box) => (box.y > lowest.y ? box : lowest));
  await drag({ x: left, y: top }, { x: sticky.x + 20, y: sticky.y + 20 });
  await waitFor(
    () => page.locator(".react-flow__node.selected").count(),
    (count) => count === 2,
    15_000,
    "both cards selected",
  );
  await page.keyboard.press("Escape");

  await page.keyboard.press("h");
  await page.locator('.canvas[data-tool="hand"]').waitFor();
  const viewport = () =>
    page.evaluate(() => document.querySelector(".react-flow__viewport").style.transform);
  const seen = await viewport();
  const card = await boxOf(ids[0]);
  await drag({ x: card.x + 20, y: card.y + 20 }, { x: card.x + 140, y: card.y + 90 });
  await waitFor(viewport, (now) => now !== seen, 15_000, "the view panned");
  await page.mouse.click(card.x + 150, card.y + 100);
  await page.waitForTimeout(300);
  assert.equal(await page.locator(".react-flow__node.selected").count(), 0);
  assert.deepEqual(await positions(), before, "no card moved");

  await page.keyboard.press("v");
  await page.locator('.canvas[data-tool="selection"]').waitFor();
  assert.deepEqual(session.errors, []);
});

test("zoom controls and the overview map move the view", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  await page.locator(".react-flow__node").first().waitFor();
  const percent = page.getByTestId("zoom-percent");
  await page.getByRole("button", { name: "Zoom to 100%" }).click();
  await waitFor(
    () => percent.textContent(),
    (text) => text === "100 %",
    15_000,
    "100 %",
  );
  await page.getByRole("button", { name: "Zoom in" }).click();
  await waitFor(
    () => percent.textContent(),
    (text) => text !== "100 %",
    15_000,
    "zoomed in",
  );
  assert.ok(Number.parseInt(await percent.textContent(), 10) > 100);
  await percent.click();
  await waitFor(
    () => percent.textContent(),
    (text) => text === "100 %",
    15_000,
    "back to 100 %",
  );

  // A press on the map away from the outlined view centres the view there at once.
  const map = await page.getByTestId("minimap").boundingBox();
  const view = await page.getByTestId("minimap-view").boundingBox();
  const target =
    view.x - map.x > map.width / 2
      ? { x: map.x + 6, y: map.y + map.height / 2 }
      : { x: map.x + map.width - 6, y: map.y + map.height / 2 };
  // While pressed the map holds still, so the outline sits where the press is.
  await page.mouse.move(target.x, target.y);
  await page.mouse.down();
  const moved = await page.getByTestId("minimap-view").boundingBox();
  await page.mouse.up();
  assert.ok(
    Math.abs(moved.x + moved.width / 2 - target.x) < 12,
    `the outline centred on the press: ${JSON.stringify({ moved, target })}`,
  );
  await page.getByRole("button", { name: "Fit to screen" }).click();
  assert.deepEqual(session.errors, []);
});

test("pasted text becomes a note, read as Markdown", async () => {
  const page = session.page;
  const before = new Set(Object.keys(await positions()));
  await page.locator(".react-flow__pane").hover({ position: { x: 200, y: 300 } });
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/plain", "# Packing\n\n- socks\n- a **good** book");
    document.body.dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
    );
  });
  const after = await waitFor(
    () => engineCall(page, "document.snapshot"),
    (document) => document.root.items.some((item) => !before.has(item.id)),
    15_000,
    "the pasted note",
  );
  const card = after.root.items.find((item) => !before.has(item.id));
  assert.equal(card.xynode.type, "blockNote");
  const note = await engineCall(page, "notes.get", { id: card.id });
  // Stored in the engine's own Markdown form (bullets as "*").
  assert.equal(note.markdown, "# Packing\n\n* socks\n* a **good** book\n");
  await node(card.id).and(page.locator(".selected")).waitFor();
  assert.deepEqual(session.errors, []);
});

test("? shows the keyboard shortcuts and hides them again", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  await page.locator(".react-flow__pane").waitFor();
  await page.keyboard.press("Shift+?");
  const panel = page.getByTestId("shortcuts-panel");
  await panel.waitFor();
  await page.getByRole("dialog", { name: "Keyboard shortcuts" }).waitFor();
  assert.equal(
    await panel
      .locator(".shortcuts__row", { hasText: "Move around the canvas" })
      .locator("kbd")
      .textContent(),
    "H",
  );
  await page.keyboard.press("Shift+?");
  await panel.waitFor({ state: "detached" });
});
