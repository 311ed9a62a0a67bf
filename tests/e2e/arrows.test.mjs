// Free arrows in a real browser against `orvane serve`: drawn between two cards with the arrow
// tool, following a card moved by a real drag, bent with the bend handle, its end pulled off
// its card, recoloured from the arrow's toolbar, undone step by step back to where the canvas started, and still so after a
// reload.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, drawnCards, engineCall, screenshotPath, waitFor } from "./harness.mjs";

const session = browserSession("arrows");

async function engineItems() {
  const document = await engineCall(session.page, "document.snapshot");
  return document.root.items;
}

const arrowsOf = (items) => items.filter((item) => item.xynode.type === "arrow");
const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);

// The centre of a card on screen.
async function centerOf(id) {
  const box = await node(id).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// A canvas point on screen, from the view's transform.
async function toScreen(point) {
  return session.page.evaluate(({ x, y }) => {
    const viewport = document.querySelector(".react-flow__viewport");
    const match = /translate\(([-\d.e]+)px,\s*([-\d.e]+)px\)\s*scale\(([-\d.e]+)\)/.exec(
      viewport.style.transform,
    );
    const [tx, ty, zoom] = match.slice(1).map(Number);
    const pane = document.querySelector(".react-flow").getBoundingClientRect();
    return { x: pane.left + x * zoom + tx, y: pane.top + y * zoom + ty };
  }, point);
}

// An arrow's absolute ends and bend as the engine holds them.
function arrowPoints(arrow) {
  const { position, data } = arrow.xynode;
  return {
    start: { x: position.x + data.start.x, y: position.y + data.start.y },
    end: { x: position.x + data.end.x, y: position.y + data.end.y },
    bend: data.bend ?? 0,
  };
}

async function drag(from, to, steps = 12) {
  const mouse = session.page.mouse;
  await mouse.move(from.x, from.y);
  await mouse.down();
  await mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps });
  await mouse.move(to.x, to.y, { steps });
  await mouse.up();
}

test("an arrow drawn between two cards follows them, bends, recolours and undoes", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  const left = (await engineCall(page, "canvas.addSticky", { at: { x: 200, y: 300 } })).id;
  const right = (await engineCall(page, "canvas.addSticky", { at: { x: 700, y: 300 } })).id;
  await page.reload();
  await waitFor(
    () => drawnCards(page),
    (cards) => left in cards && right in cards,
    15_000,
    "both cards drawn",
  );
  const before = await engineItems();
  const rightBefore = before.find((item) => item.id === right).xynode.position;

  // Draw from the middle of one card to the middle of the other with the arrow tool.
  await page.getByTestId("arrow-tool").click();
  await page.getByTestId("arrow-tool-layer").waitFor();
  // While drawing, both cards the ends would bind to are outlined.
  const from = await centerOf(left);
  const to = await centerOf(right);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await waitFor(
    () =>
      page
        .locator(".react-flow__node.card--drop-target")
        .evaluateAll((all) => all.map((node) => node.dataset.id).sort()),
    (ids) => JSON.stringify(ids) === JSON.stringify([left, right].sort()),
    15_000,
    "both cards outlined",
  );
  await page.mouse.up();
  assert.equal(await page.locator(".card--drop-target").count(), 0);
  const [arrow] = arrowsOf(
    await waitFor(
      () => engineItems(),
      (items) => arrowsOf(items).length === 1,
      15_000,
      "the drawn arrow",
    ),
  );
  assert.equal(arrow.xynode.data.startBinding?.id, left, "bound to the first card");
  assert.equal(arrow.xynode.data.endBinding?.id, right, "bound to the second card");
  assert.equal(arrow.xynode.data.bend, undefined, "the default style is straight");
  // The tool turned off and the new arrow is the selection: its handles show.
  assert.equal(await page.getByTestId("arrow-tool-layer").count(), 0);
  await page.getByTestId("arrow-handle-bend").waitFor();

  // Move the right card down with a real drag, by a spot away from the arrow's end.
  await page.locator(".react-flow__pane").click({ position: { x: 30, y: 600 } });
  await page.getByTestId("arrow-handles").waitFor({ state: "detached" });
  const rightBox = await node(right).boundingBox();
  const grip = { x: rightBox.x + rightBox.width / 2, y: rightBox.y + rightBox.height - 20 };
  const line = page.getByTestId("arrow-hit");
  const lineBefore = await line.getAttribute("d");
  await page.mouse.move(grip.x, grip.y);
  await page.mouse.down();
  await page.mouse.move(grip.x, grip.y + 150, { steps: 15 });
  // While the card is dragged its arrow already stretches with it.
  await waitFor(
    () => line.getAttribute("d"),
    (d) => d !== lineBefore,
    5_000,
    "the arrow redrawn during the drag",
  );
  await page.mouse.up();
  const moved = await waitFor(
    () => engineItems(),
    (items) => items.find((item) => item.id === right).xynode.position.y > rightBefore.y + 50,
    15_000,
    "the right card moved",
  );
  const rightAfter = moved.find((item) => item.id === right).xynode;
  const followed = arrowPoints(arrowsOf(moved)[0]);
  const bound = arrowsOf(moved)[0].xynode.data.endBinding;
  assert.ok(
    Math.abs(followed.end.y - (rightAfter.position.y + bound.y * rightAfter.height)) < 0.01,
    `the arrow's end followed the card: ${JSON.stringify(followed.end)}`,
  );

  // Select the arrow by its line, then drag its bend handle off the line.
  const middle = await toScreen({
    x: (followed.start.x + followed.end.x) / 2,
    y: (followed.start.y + followed.end.y) / 2,
  });
  await page.mouse.click(middle.x, middle.y);
  const handle = page.getByTestId("arrow-handle-bend");
  await handle.waitFor();
  const handleBox = await handle.boundingBox();
  assert.ok(handleBox.width >= 11 && handleBox.width <= 16, `handle ${handleBox.width} px wide`);
  const at = { x: handleBox.x + handleBox.width / 2, y: handleBox.y + handleBox.height / 2 };
  await drag(at, { x: at.x + 40, y: at.y - 60 });
  const bent = await waitFor(
    () => engineItems(),
    (items) => typeof arrowsOf(items)[0].xynode.data.bend === "number",
    15_000,
    "the arrow bent",
  );
  const bentArrow = arrowsOf(bent)[0];
  assert.ok(Number.isInteger(bentArrow.xynode.data.bend), "the bend is rounded");
  assert.deepEqual(bentArrow.xynode.data.endBinding, bound, "the bend kept the bindings");

  // Drag the end handle off the card onto the empty canvas: that end comes loose.
  const endBox = await page.getByTestId("arrow-handle-end").boundingBox();
  const endAt = { x: endBox.x + endBox.width / 2, y: endBox.y + endBox.height / 2 };
  await drag(endAt, { x: endAt.x + 260, y: endAt.y + 40 });
  const loose = arrowsOf(
    await waitFor(
      () => engineItems(),
      (items) => arrowsOf(items)[0].xynode.data.endBinding === undefined,
      15_000,
      "the end unbound",
    ),
  )[0];
  assert.equal(loose.xynode.data.startBinding?.id, left, "the start stays bound");
  assert.equal(loose.xynode.data.bend, bentArrow.xynode.data.bend, "the bend is kept");

  // Recolour it from its toolbar: the arrow changes and the pick is remembered.
  await page.getByTestId("arrow-toolbar").waitFor();
  await page.locator('[data-testid="arrow-colors"] [data-color="#e03131"]').click();
  await waitFor(
    () => engineItems(),
    (items) => arrowsOf(items)[0].xynode.data.color === "#e03131",
    15_000,
    "the arrow recoloured",
  );
  const remembered = JSON.parse(await page.evaluate(() => localStorage["quorvel:arrow-style"]));
  assert.equal(remembered.color, "#e03131");
  await page.screenshot({ path: screenshotPath("arrows-bent-red.png") });

  // Undo colour, end, bend, move and drawing, one step each.
  const steps = [
    (items) => arrowsOf(items)[0]?.xynode.data.color !== "#e03131",
    (items) => arrowsOf(items)[0]?.xynode.data.endBinding?.id === right,
    (items) => arrowsOf(items)[0]?.xynode.data.bend === undefined,
    (items) => items.find((item) => item.id === right).xynode.position.y === rightBefore.y,
    (items) => arrowsOf(items).length === 0,
  ];
  for (const [index, accept] of steps.entries()) {
    await page.keyboard.press("Control+z");
    await waitFor(() => engineItems(), accept, 15_000, `undo step ${index + 1}`);
  }
  const undone = await engineItems();
  assert.deepEqual(
    undone.map((item) => [item.id, item.xynode.position]),
    before.map((item) => [item.id, item.xynode.position]),
  );

  await page.reload();
  await waitFor(
    () => drawnCards(page),
    (cards) => left in cards && right in cards,
    15_000,
    "the cards drawn after the reload",
  );
  const drawn = await drawnCards(page);
  assert.deepEqual(Object.keys(drawn).sort(), [left, right].sort(), "no arrow drawn");
  assert.equal(drawn[right].y, rightBefore.y);
  assert.deepEqual(session.errors, []);
});
