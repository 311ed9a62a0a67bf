// Sections and folders in a real browser against `orvane serve`: two of three cards wrapped in
// a section (its title typed in place), the section dragged with its cards, the cards put in a
// new folder with Ctrl G (named in place), the folder's peek (a sticky edited in it), the
// folder opened, a card added inside, a card moved out with Ctrl Shift D, one dropped onto the
// path's link to the home canvas, back through the path, a card dropped onto a folder card, and
// all of it undone; then a reload and a restart of the server keep what the engine holds.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, startServer, waitFor, dragPointer } from "./harness.mjs";

const session = browserSession("folders");

const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);

async function document() {
  return engineCall(session.page, "document.snapshot");
}

function engineWait(accept, what) {
  return waitFor(() => document(), accept, 15_000, what);
}

const itemsOf = (canvas) => Object.fromEntries(canvas.items.map((item) => [item.id, item]));

async function centreOf(locator) {
  const box = await locator.boundingBox();
  assert.ok(box !== null);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Selects the cards a band from above-left of `first` to the middle of `last` touches.
async function band(first, last) {
  const box = await node(first).boundingBox();
  await drag({ x: box.x - 20, y: box.y - 30 }, await centreOf(node(last)));
}

// The view-transition parts animated in the next `ms` milliseconds (cards flying into a folder,
// its front bumping).
function watchTransitions(page, ms = 1500) {
  return page.evaluate(
    (ms) =>
      new Promise((resolve) => {
        const seen = new Set();
        const start = performance.now();
        const poll = () => {
          for (const animation of document.getAnimations()) {
            const part = animation.effect?.pseudoElement;
            if (part) seen.add(part);
          }
          if (performance.now() - start < ms) setTimeout(poll, 10);
          else resolve([...seen]);
        };
        poll();
      }),
    ms,
  );
}

// Until the change of canvas has finished animating (pointer events wait for it).
function navigated(page) {
  return waitFor(
    () => page.evaluate(() => document.documentElement.dataset.nav ?? null),
    (nav) => nav === null,
    15_000,
    "the change of canvas",
  );
}

function drag(from, to) {
  return dragPointer(session.page, from, to, { threshold: 8 });
}

test("wrap, drag a section, put in a folder, open it, move out, undo, reload, restart", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  const at = (x, y) => ({ at: { x, y } });
  const a = (await engineCall(page, "canvas.addSticky", at(200, 200))).id;
  const b = (await engineCall(page, "canvas.addSticky", at(500, 200))).id;
  const c = (await engineCall(page, "canvas.addSticky", at(900, 200))).id;
  const start = await document();
  await page.goto(session.server.url);
  await node(c).waitFor();

  // Select a and b with a band, wrap them in a section (Ctrl Shift G).
  await band(a, b);
  await page.keyboard.press("Control+Shift+G");
  const wrapped = await engineWait(
    (doc) => doc.root.items.some((item) => item.xynode.type === "section"),
    "the section",
  );
  const section = wrapped.root.items.find((item) => item.xynode.type === "section");
  assert.equal(wrapped.root.items[0].id, section.id, "drawn beneath the cards");

  // The new section's title is open for typing.
  const titleEditor = node(section.id).getByTestId("name-editor");
  await titleEditor.waitFor();
  await titleEditor.fill("Ideas");
  await titleEditor.press("Enter");
  await engineWait((doc) => itemsOf(doc.root)[section.id]?.name === "Ideas", "the section's title");
  await page.keyboard.press("Escape");

  // Drag the section by its title band: both cards move with it, the third stays.
  await node(section.id).waitFor();
  const title = node(section.id).locator(".section__title");
  const grab = await centreOf(title);
  await drag(grab, { x: grab.x + 60, y: grab.y + 90 });
  const dragged = await engineWait(
    (doc) => itemsOf(doc.root)[section.id].xynode.position.y !== section.xynode.position.y,
    "the section moved",
  );
  const before = itemsOf(wrapped.root);
  const after = itemsOf(dragged.root);
  const dy = after[section.id].xynode.position.y - before[section.id].xynode.position.y;
  assert.ok(dy > 0);
  for (const id of [a, b]) {
    assert.equal(after[id].xynode.position.y - before[id].xynode.position.y, dy, `${id} moved`);
  }
  assert.deepEqual(after[c].xynode.position, before[c].xynode.position, "the third stayed");

  // A right click on empty canvas inside the section opens the section's menu.
  const frame = await node(section.id).boundingBox();
  await page.mouse.click(frame.x + frame.width - 12, frame.y + frame.height - 12, {
    button: "right",
  });
  await page.getByTestId("context-menu").waitFor();
  await node(section.id).and(page.locator(".selected")).waitFor();
  await page.keyboard.press("Escape");

  // Put the section's cards in a new folder (Ctrl G), open it, add a card inside.
  await page.keyboard.press("Escape");
  await band(a, b);
  await page.keyboard.press("Control+g");
  const foldered = await engineWait(
    (doc) => doc.root.items.some((item) => item.kind === "canvas"),
    "the folder",
  );
  const folder = foldered.root.items.find((item) => item.kind === "canvas");
  assert.deepEqual(folder.items.map((item) => item.id).sort(), [a, b].sort());
  // The new folder's name is open for typing.
  const nameEditor = node(folder.id).getByTestId("name-editor");
  await nameEditor.waitFor();
  await nameEditor.fill("Box");
  await nameEditor.press("Enter");
  await engineWait((doc) => itemsOf(doc.root)[folder.id]?.name === "Box", "the folder's name");
  // The folder card counts what it holds and shows a sheet of each peeking out.
  await node(folder.id).getByTestId("folder-count").getByText("2 items").waitFor();
  assert.equal(await node(folder.id).locator(".folder__sheet").count(), 2);

  // A plain click peeks: the folder's cards fan out above it; a peeked sticky is edited in
  // place, on the folder's canvas. Escape closes the peek.
  await page.keyboard.press("Escape");
  await node(folder.id).click({ position: { x: 120, y: 150 } });
  const peek = page.getByTestId("folder-peek");
  await peek.locator(".folder-peek__card").nth(1).waitFor();
  assert.equal(await peek.locator(".folder-peek__card").count(), 2);
  const peekBox = await peek.locator(".folder-peek__card").first().boundingBox();
  const folderBox = await node(folder.id).boundingBox();
  assert.ok(peekBox.y + peekBox.height <= folderBox.y + 1, "the peek sits above the folder card");
  // The view may still be moving to show the peek: click once the card holds still.
  const peeked = peek.locator(`.folder-peek__card[data-id="${a}"]`);
  await waitFor(
    async () => {
      const first = await peeked.boundingBox();
      await page.waitForTimeout(150);
      return JSON.stringify(first) === JSON.stringify(await peeked.boundingBox());
    },
    (still) => still,
    15_000,
    "the peek settled",
  );
  await peeked.click();
  await peek.getByTestId("card-editor").fill("peeked");
  await peek.getByTestId("card-editor").press("Escape");
  await engineWait(
    (doc) => itemsOf(itemsOf(doc.root)[folder.id])[a]?.xynode.data.text === "peeked",
    "the peeked sticky's text",
  );
  await page.keyboard.press("Escape");
  await peek.waitFor({ state: "detached" });

  // Opening the folder animates into it and leaves an automatic version of what was left.
  const versionsBefore = (await engineCall(page, "versions.list")).length;
  const opening = watchTransitions(page);
  const direction = page.evaluate(
    () =>
      new Promise((resolve) => {
        const seen = () => document.documentElement.dataset.nav;
        const poll = () => (seen() ? resolve(seen()) : setTimeout(poll, 5));
        poll();
        setTimeout(() => resolve(null), 5000);
      }),
  );
  await node(folder.id).dblclick();
  await page.locator(`.screen[data-canvas-id="${folder.id}"]`).waitFor();
  assert.equal(await direction, "in");
  await navigated(page);
  assert.ok((await opening).includes("::view-transition-new(root)"), "the view changed");
  await waitFor(
    async () => (await engineCall(page, "versions.list")).length,
    (count) => count > versionsBefore,
    15_000,
    "a version on leaving the home canvas",
  );
  await node(a).waitFor();
  const inside = (await engineCall(page, "canvas.addText", { canvasId: folder.id, ...at(0, 400) }))
    .id;
  await node(inside).waitFor();
  await page.keyboard.press("Escape");

  // Move a out to the home canvas (Ctrl Shift D); it leaves the folder's canvas.
  await node(a).click({ position: { x: 10, y: 190 }, modifiers: ["Shift"] });
  await page.keyboard.press("Control+Shift+D");
  await engineWait((doc) => itemsOf(doc.root)[a] !== undefined, "a moved out");
  await waitFor(
    () => node(a).count(),
    (count) => count === 0,
    15_000,
    "a gone from the folder",
  );

  // Dropped onto the path's link to the home canvas, b moves there.
  const homeLink = page.locator(".canvas-path").getByRole("button", { name: "Home" });
  await dragPointer(page, await centreOf(node(b)), await centreOf(homeLink), {
    threshold: 8,
    during: async () => {
      await page.locator(".canvas-path__link[data-drop-target]").waitFor();
    },
  });
  await engineWait((doc) => itemsOf(doc.root)[b] !== undefined, "b moved to the home canvas");

  // Back to the home canvas through the path; drop c onto the folder card.
  await page.locator(".canvas-path").getByRole("button", { name: "Home" }).click();
  await page.locator('.screen[data-canvas-id="root"]').waitFor();
  await node(folder.id).waitFor();
  await navigated(page);
  // Over the folder card the dragged card shrinks towards it and the folder is outlined; at
  // the drop it flies in and the folder's front bumps.
  let transitions = null;
  await dragPointer(page, await centreOf(node(c)), await centreOf(node(folder.id)), {
    threshold: 8,
    during: async () => {
      await node(c).and(page.locator(".card--into-folder")).waitFor();
      await node(folder.id).and(page.locator(".card--drop-target")).waitFor();
      transitions = watchTransitions(page);
    },
  });
  const dropped = await engineWait(
    (doc) => itemsOf(doc.root)[c] === undefined,
    "c moved into the folder",
  );
  const inFolder = itemsOf(itemsOf(dropped.root)[folder.id]);
  const parts = await transitions;
  assert.ok(parts.includes("::view-transition-old(ov-leave-0)"), `flew in: ${parts}`);
  assert.ok(parts.includes("::view-transition-new(ov-front)"), `the front bumped: ${parts}`);
  assert.ok(inFolder[c] !== undefined && inFolder[inside] !== undefined);

  // Undo everything back to the three cards.
  const plain = (doc) => JSON.stringify(doc.root.items.map((item) => [item.id, item.kind]).sort());
  for (let step = 0; step < 20 && plain(await document()) !== plain(start); step += 1) {
    const seen = JSON.stringify(await document());
    await page.keyboard.press("Control+z");
    await waitFor(document, (doc) => JSON.stringify(doc) !== seen, 15_000, `undo ${step}`);
  }
  const undone = await document();
  assert.equal(plain(undone), plain(start));
  assert.deepEqual(itemsOf(undone.root)[a].xynode.position, itemsOf(start.root)[a].xynode.position);

  // Reload and restart the server: the engine holds the same document.
  await page.reload();
  await node(c).waitFor();
  await session.server.stop();
  session.server = await startServer(session.dataDir);
  await page.goto(session.server.url);
  await node(c).waitFor();
  assert.equal(plain(await document()), plain(start));
  assert.deepEqual(session.errors, []);
});

test("deleting a folder that holds something asks first; declining keeps it", async () => {
  const page = session.page;
  const card = (await engineCall(page, "canvas.addSticky", { at: { x: 600, y: 600 } })).id;
  const made = await engineCall(page, "canvas.putInFolder", {
    ids: [card],
    defaultName: "Receipts",
  });
  const folder = made.folder.id;
  await page.goto(session.server.url);
  await node(folder).waitFor();
  await node(folder).click({ modifiers: ["Shift"] });
  await page.keyboard.press("Delete");
  const question = page.getByTestId("delete-folders-question");
  await question.waitFor();
  assert.equal(
    await question.textContent(),
    'Delete "Receipts" and everything in it? You can undo with ⌘/Ctrl + Z.',
  );
  await page.getByRole("button", { name: "Cancel" }).click();
  await question.waitFor({ state: "detached" });
  assert.ok(itemsOf((await document()).root)[folder] !== undefined, "kept");

  // Still selected: Delete asks again.
  await page.keyboard.press("Delete");
  await page.getByRole("button", { name: "Delete", exact: true }).click();
  await engineWait((doc) => itemsOf(doc.root)[folder] === undefined, "the folder deleted");
  assert.deepEqual(session.errors, []);
});
