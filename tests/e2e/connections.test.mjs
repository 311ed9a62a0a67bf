// Connections in a real browser against `orvane serve`: drawn by dragging a side dot onto
// another card's dot, labelled in place, given arrowheads, following a moved card, deleted by
// key and with a card, folded away under an excerpt, and undone back, all as the engine
// records it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, screenshotPath, waitFor, dragPointer } from "./harness.mjs";

const session = browserSession("connections");

async function rootCanvas() {
  return (await engineCall(session.page, "document.snapshot")).root;
}

function engineWait(accept, what) {
  return waitFor(() => rootCanvas(), accept, 15_000, what);
}

const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);
const drawn = (id) => session.page.locator(`.connections .connection[data-id="${id}"]`);

async function centreOf(locator) {
  const box = await locator.boundingBox();
  assert.ok(box !== null, "element has a box");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

function drag(from, to) {
  return dragPointer(session.page, from, to);
}

// The middle of a drawn connection's curve, on screen.
async function connectionMiddle(id) {
  return session.page.evaluate((edgeId) => {
    const path = document.querySelector(
      `.connections .connection[data-id="${edgeId}"] .connection__line`,
    );
    const length = path.getTotalLength();
    const point = path.getPointAtLength(length / 2);
    const matrix = path.getScreenCTM();
    return {
      x: point.x * matrix.a + point.y * matrix.c + matrix.e,
      y: point.x * matrix.b + point.y * matrix.d + matrix.f,
    };
  }, id);
}

async function undo() {
  await session.page.keyboard.press("Control+z");
}

test("a connection is drawn, labelled, follows its card, and is undone back", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  const a = (await engineCall(page, "canvas.addNote", { at: { x: 300, y: 300 } })).id;
  const b = (await engineCall(page, "canvas.addSticky", { at: { x: 800, y: 300 } })).id;
  await page.goto(session.server.url);
  await node(a).waitFor();
  await node(b).waitFor();

  // Drag from the note's right dot onto the sticky's left dot.
  await node(a).hover();
  const from = await centreOf(node(a).locator('.card-dot[data-handleid="right"]'));
  await node(b).hover();
  const to = await centreOf(node(b).locator('.card-dot[data-handleid="left"]'));
  await drag(from, to);
  const connected = await engineWait((root) => root.edges.length === 1, "the connection");
  const edge = connected.edges[0];
  assert.deepEqual(
    {
      source: edge.source,
      target: edge.target,
      sourceHandle: edge.sourceHandle,
      targetHandle: edge.targetHandle,
    },
    { source: a, target: b, sourceHandle: "right", targetHandle: "left" },
  );
  await drawn(edge.id).waitFor();
  // Dropping the same pair again, either way round, makes no second connection.
  await node(b).hover();
  await drag(
    await centreOf(node(b).locator('.card-dot[data-handleid="left"]')),
    await centreOf(node(a).locator('.card-dot[data-handleid="right"]')),
  );
  await page.waitForTimeout(300);
  assert.equal((await rootCanvas()).edges.length, 1);

  // Select the line, label it from its toolbar.
  await page.mouse.click(...Object.values(await connectionMiddle(edge.id)));
  await page.getByRole("button", { name: "Add label" }).click();
  const field = page.getByRole("textbox", { name: "Connection label" });
  await field.fill("  depends on ");
  await field.press("Enter");
  await engineWait((root) => root.edges[0]?.label === "depends on", "the label");
  await page.locator(`.connection-label[data-id="${edge.id}"]`).getByText("depends on").waitFor();

  // Escape leaves the label as it was; the arrowhead cycle goes on to both ends.
  await page.locator(`.connection-label[data-id="${edge.id}"]`).dblclick();
  await field.fill("something else");
  await field.press("Escape");
  await page.getByRole("button", { name: "Arrow at the end" }).click();
  const both = await engineWait((root) => root.edges[0]?.data?.arrow === "both", "both heads");
  assert.equal(both.edges[0].label, "depends on");
  assert.equal(await drawn(edge.id).locator(".connection__head").count(), 2);

  // Move the sticky below the note: the line now leaves the note's bottom side.
  const before = await drawn(edge.id).locator(".connection__line").getAttribute("d");
  const sticky = await centreOf(node(b));
  await drag(sticky, { x: sticky.x - 450, y: sticky.y + 380 });
  await engineWait(
    (root) => root.items.find((item) => item.id === b).xynode.position.y > 500,
    "the sticky moved",
  );
  const after = await drawn(edge.id).locator(".connection__line").getAttribute("d");
  assert.notEqual(after, before);
  const noteBox = await node(a).boundingBox();
  const start = await page.evaluate((edgeId) => {
    const path = document.querySelector(`.connection[data-id="${edgeId}"] .connection__line`);
    const point = path.getPointAtLength(0);
    const matrix = path.getScreenCTM();
    return { x: point.x * matrix.a + matrix.e, y: point.y * matrix.d + matrix.f };
  }, edge.id);
  assert.ok(Math.abs(start.y - (noteBox.y + noteBox.height)) < 2, "leaves the note's bottom");
  assert.ok(Math.abs(start.x - (noteBox.x + noteBox.width / 2)) < 2, "from its middle");
  await page.screenshot({ path: screenshotPath("connections.png") });

  // Delete the line by key; undo brings it back. (Escape first: the moved sticky's toolbar
  // would take the click.)
  await page.keyboard.press("Escape");
  await page.mouse.click(...Object.values(await connectionMiddle(edge.id)));
  await page.keyboard.press("Delete");
  await engineWait((root) => root.edges.length === 0, "the connection deleted");
  await undo();
  await engineWait((root) => root.edges.length === 1, "the connection back");
  await drawn(edge.id).waitFor();

  // An arrow bound at both ends to the two cards (drawn through the engine; the arrow tool has
  // its own test).
  const items = Object.fromEntries((await rootCanvas()).items.map((item) => [item.id, item]));
  const centre = (item) => ({
    x: item.xynode.position.x + (item.xynode.width ?? 160) / 2,
    y: item.xynode.position.y + (item.xynode.height ?? 200) / 2,
  });
  const arrow = (
    await engineCall(page, "canvas.addArrow", { start: centre(items[a]), end: centre(items[b]) })
  ).id;
  const arrowOf = (root) => root.items.find((item) => item.id === arrow);
  const bound = arrowOf(await rootCanvas());
  assert.deepEqual([bound.xynode.data.startBinding?.id, bound.xynode.data.endBinding?.id], [a, b]);

  // Deleting a card takes its connections with it, in the same step; the arrow keeps its
  // binding to the deleted card and its end stays where it was.
  await page.keyboard.press("Escape");
  await node(a).click({ position: { x: 12, y: 12 } });
  await page.keyboard.press("Delete");
  const deleted = await engineWait(
    (root) => root.edges.length === 0 && !root.items.some((item) => item.id === a),
    "note deleted",
  );
  assert.equal(await drawn(edge.id).count(), 0);
  const left = arrowOf(deleted);
  assert.equal(left.xynode.data.startBinding?.id, a);
  assert.deepEqual(
    {
      x: left.xynode.position.x + left.xynode.data.start.x,
      y: left.xynode.position.y + left.xynode.data.start.y,
    },
    centre(items[a]),
  );
  await undo();
  await engineWait(
    (root) => root.edges.length === 1 && root.items.some((item) => item.id === a),
    "note back",
  );
  await drawn(edge.id).waitFor();
  await undo();
  await engineWait((root) => arrowOf(root) === undefined, "the arrow undone");

  // Undo the move, the arrowheads, the label and the connection itself.
  for (const what of ["move", "arrowheads", "label", "connection"]) {
    const seen = JSON.stringify(await rootCanvas());
    await undo();
    await waitFor(
      () => rootCanvas(),
      (root) => JSON.stringify(root) !== seen,
      15_000,
      what,
    );
  }
  const undone = await rootCanvas();
  assert.equal(undone.edges.length, 0);
  await page.reload();
  await node(a).waitFor();
  assert.equal(await page.locator(".connections .connection").count(), 0);
  assert.deepEqual(session.errors, []);
});

test("a folded excerpt hides the cards hanging off it, and shows how many", async () => {
  const page = session.page;
  const excerpt = (
    await engineCall(page, "canvas.addCard", {
      type: "excerpt",
      data: { text: "A sentence worth keeping", color: "green" },
      at: { x: 300, y: 900 },
    })
  ).id;
  const first = (await engineCall(page, "canvas.addText", { at: { x: 700, y: 900 } })).id;
  const second = (await engineCall(page, "canvas.addText", { at: { x: 1100, y: 900 } })).id;
  const edges = [
    (await engineCall(page, "canvas.connect", { source: excerpt, target: first })).id,
    (await engineCall(page, "canvas.connect", { source: first, target: second })).id,
  ];
  await page.goto(session.server.url);
  await node(second).waitFor();
  const marker = node(excerpt).locator(".fold-marker");
  await marker.click();
  await engineWait(
    (root) => root.items.find((item) => item.id === excerpt).xynode.data.dependenciesCollapsed,
    "folded",
  );
  await waitFor(
    () => page.locator(".react-flow__node").evaluateAll((nodes) => nodes.map((n) => n.dataset.id)),
    (ids) => !ids.includes(first) && !ids.includes(second) && ids.includes(excerpt),
    15_000,
    "the tree hidden",
  );
  assert.equal(await marker.textContent(), "+2");
  assert.equal(await marker.getAttribute("aria-label"), "Show 2 hidden cards");
  const drawnIds = () =>
    page.locator(".connections .connection").evaluateAll((all) => all.map((g) => g.dataset.id));
  assert.deepEqual(
    (await drawnIds()).filter((id) => edges.includes(id)),
    [],
  );
  await marker.click();
  await node(second).waitFor();
  await waitFor(drawnIds, (ids) => edges.every((id) => ids.includes(id)), 15_000, "lines back");

  // An excerpt without dependencies gets a first one from its toolbar, open for typing.
  const lonely = (
    await engineCall(page, "canvas.addCard", {
      type: "excerpt",
      data: { text: "On its own", color: "pink" },
      at: { x: 300, y: 1300 },
    })
  ).id;
  await page.goto(session.server.url);
  await node(lonely).waitFor();
  await node(lonely).click({ position: { x: 20, y: 10 } });
  await page.getByRole("button", { name: "Add or collapse dependencies" }).click();
  const made = await engineWait(
    (root) => root.edges.some((edge) => edge.source === lonely),
    "a first dependency",
  );
  const dependency = made.items.find(
    (item) => item.id === made.edges.find((edge) => edge.source === lonely).target,
  );
  assert.equal(dependency.xynode.type, "text");
  assert.equal(dependency.xynode.data.text, "Dependency");
  await node(dependency.id).locator("textarea, [contenteditable=true]").first().waitFor();
  await page.keyboard.press("Escape");

  // A sticky dragged onto the excerpt hangs off it: highlighted while over it, then connected
  // and placed to its right, in one step.
  const sticky = (await engineCall(page, "canvas.addSticky", { at: { x: 900, y: 1700 } })).id;
  await page.goto(session.server.url);
  await node(sticky).waitFor();
  const from = await centreOf(node(sticky));
  const onto = await centreOf(node(lonely));
  const mouse = page.mouse;
  await mouse.move(from.x, from.y);
  await mouse.down();
  for (let step = 1; step <= 12; step += 1) {
    await mouse.move(
      from.x + ((onto.x - from.x) * step) / 12,
      from.y + ((onto.y - from.y) * step) / 12,
    );
  }
  await node(lonely).and(page.locator(".card--drop-target")).waitFor();
  await mouse.up();
  const hung = await engineWait(
    (root) => root.edges.some((edge) => edge.source === lonely && edge.target === sticky),
    "the sticky hanging off the excerpt",
  );
  const place = (id) => hung.items.find((item) => item.id === id).xynode;
  assert.ok(place(sticky).position.x > place(lonely).position.x + 200, "to the excerpt's right");
  assert.equal(await page.locator(".card--drop-target").count(), 0);
  await undo();
  await engineWait(
    (root) => !root.edges.some((edge) => edge.target === sticky),
    "the hanging undone in one step",
  );
  assert.deepEqual(session.errors, []);
});
