// What a new user meets first in a real browser: moving cards with the keyboard, the toolbar's
// pop-ups, notices, over-long text and how cards look.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, drawnCards, engineCall, engineCards, waitFor } from "./harness.mjs";

const session = browserSession("interface");

const ofType = (cards, type) => Object.entries(cards).filter(([, card]) => card.type === type);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openFresh() {
  await session.page.goto(session.server.url);
  await session.page.locator("body[data-ready='1']").waitFor();
}

// Removes every card (locked ones are unlocked first), so each test starts from an empty canvas.
async function clearCanvas() {
  const { items } = (await engineCall(session.page, "document.snapshot")).root;
  const locked = items.filter((item) => item.locked === true).map((item) => item.id);
  if (locked.length > 0) await engineCall(session.page, "canvas.toggleLock", { ids: locked });
  const ids = items.map((item) => item.id);
  if (ids.length > 0) await engineCall(session.page, "canvas.removeItems", { ids });
  await waitFor(
    () => drawnCards(session.page),
    (cards) => Object.keys(cards).length === 0,
    15_000,
    "an empty canvas",
  );
}

test("arrow keys move a card and the move is kept, as one undo step", async () => {
  await openFresh();
  const { id } = await engineCall(session.page, "canvas.addSticky", { at: { x: 100, y: 100 } });
  const card = session.page.locator(`.react-flow__node[data-id="${id}"]`);
  await card.waitFor();
  const start = (await engineCards(session.page))[id];

  await card.focus();
  await session.page.keyboard.press("Space");
  for (let press = 0; press < 5; press += 1) {
    await session.page.keyboard.press("ArrowRight");
    await pause(60);
  }
  const moved = await waitFor(
    () => engineCards(session.page),
    (cards) => cards[id].x === start.x + 25,
    15_000,
    "the keyboard move to reach the engine",
  );
  assert.equal(moved[id].y, start.y);
  // Well past the moment the drawn move used to be dropped again.
  await pause(3000);
  assert.equal((await drawnCards(session.page))[id].x, start.x + 25);
  assert.equal((await engineCards(session.page))[id].x, start.x + 25);

  // The five presses are one step: one undo puts the card back where it was.
  await session.page.keyboard.press("Control+z");
  await waitFor(
    () => engineCards(session.page),
    (cards) => cards[id].x === start.x,
    15_000,
    "undo of the keyboard move",
  );
  await clearCanvas();
});

test("the sticky styles and the link entry open as pop-ups above the toolbar", async () => {
  await openFresh();
  const page = session.page;
  const sticky = page.getByTestId("add-sticky");
  const stickyBox = await sticky.boundingBox();
  await sticky.hover();
  const styles = page.getByTestId("sticky-styles");
  await styles.waitFor();
  assert.equal(await styles.locator("[data-style]").count(), 10);
  const menuBox = await styles.boundingBox();
  assert.ok(menuBox.y + menuBox.height <= stickyBox.y + 1, "the styles open above the button");
  assert.ok(menuBox.y >= 0 && menuBox.height < 600, `styles laid out as a menu: ${menuBox.y}`);
  // Ten styles stacked, not in a row.
  const first = await styles.locator("[data-style]").first().boundingBox();
  const last = await styles.locator("[data-style]").last().boundingBox();
  assert.ok(last.y > first.y + 100, "styles stacked in a column");

  await page.mouse.move(10, 10);
  await styles.waitFor({ state: "hidden" });
  // The link entry opens from the "More tools" menu, above that menu's button.
  const link = page.getByTestId("more-tools");
  const linkBox = await link.boundingBox();
  await link.click();
  await page.getByTestId("add-link").click();
  const input = page.getByTestId("link-input");
  await input.waitFor();
  const inputBox = await input.boundingBox();
  assert.ok(inputBox.y + inputBox.height <= linkBox.y, "the link entry opens above its button");
  assert.deepEqual(
    await page.evaluate(() => [window.scrollY, document.documentElement.scrollTop]),
    [0, 0],
    "the page does not shift",
  );
  assert.equal((await link.boundingBox()).y, linkBox.y);
  await input.press("Escape");
  await input.waitFor({ state: "hidden" });
});

test("clicking Sticky adds one sticky and closes the style menu", async () => {
  await openFresh();
  await clearCanvas();
  const page = session.page;
  const sticky = page.getByTestId("add-sticky");
  await sticky.hover();
  await page.getByTestId("sticky-styles").waitFor();
  await sticky.click();
  await page.getByTestId("sticky-styles").waitFor({ state: "hidden" });
  // A hover menu that would come back under the still pointer would offer a second sticky.
  await pause(800);
  assert.equal(await page.getByTestId("sticky-styles").isVisible(), false);
  await waitFor(
    () => engineCards(page),
    (cards) => ofType(cards, "sticky").length === 1,
    15_000,
    "one sticky",
  );
  await pause(500);
  assert.equal(ofType(await engineCards(page), "sticky").length, 1);
  await page.keyboard.press("Escape");
});

// A page whose next lock command fails: the engine's answer is replaced by a failure on the
// way back, as any failing command would come.
async function pageWithFaults() {
  const page = await session.browser.context.newPage();
  // `next`: the command whose next request fails, with `message`.
  const faults = { failNextLock: false, next: null, message: "" };
  await page.routeWebSocket(/\/bridge$/, (socket) => {
    const server = socket.connectToServer();
    socket.onMessage((message) => {
      const request = JSON.parse(String(message));
      if (request.cmd === "canvas.toggleLock" && faults.failNextLock) {
        faults.failNextLock = false;
        socket.send(JSON.stringify({ id: request.id, ok: false, error: "Injected failure." }));
        return;
      }
      if (request.cmd === faults.next) {
        faults.next = null;
        socket.send(JSON.stringify({ id: request.id, ok: false, error: faults.message }));
        return;
      }
      server.send(message);
    });
  });
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();
  const { id } = await engineCall(page, "canvas.addSticky", { at: { x: 400, y: 100 } });
  const card = page.locator(`.react-flow__node[data-id="${id}"]`);
  await card.waitFor();
  // Selected with the keyboard, so no editor opens.
  const failOnce = async () => {
    await card.focus();
    await page.keyboard.press("Space");
    await page.getByTestId("card-toolbar").waitFor();
    faults.failNextLock = true;
    await page.keyboard.press("Control+Shift+L");
  };
  return { page, failOnce, faults, id };
}

test("a failure notice has a close button and goes after a success, Escape or a while", async () => {
  await openFresh();
  await clearCanvas();
  const { page, failOnce } = await pageWithFaults();
  const notice = page.getByTestId("notice");

  await failOnce();
  await notice.waitFor();
  assert.equal(await notice.innerText(), "That didn't work: Injected failure.");
  await page.getByTestId("notice-close").click();
  await notice.waitFor({ state: "detached" });

  // A later action that succeeds (this lock goes through).
  await failOnce();
  await notice.waitFor();
  await page.keyboard.press("Control+Shift+L");
  await notice.waitFor({ state: "detached" });

  await failOnce();
  await notice.waitFor();
  await page.keyboard.press("Escape");
  await notice.waitFor({ state: "detached" });

  // Left alone, it goes after a while.
  await failOnce();
  await notice.waitFor();
  await pause(3000);
  assert.equal(await notice.count(), 1);
  await notice.waitFor({ state: "detached", timeout: 12_000 });
  await page.close();
});

// Puts `length` characters of text (lines of words) into the open card editor as a paste
// would: one input event.
function pasteIntoEditor(page, length) {
  return page.evaluate((length) => {
    const line = "The quick brown fox jumps over the lazy dog, again and again.\n";
    const text = line.repeat(Math.ceil(length / line.length)).slice(0, length);
    const editor = document.querySelector("[data-testid='card-editor']");
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
    setValue.call(editor, text);
    editor.dispatchEvent(new Event("input", { bubbles: true }));
  }, length);
}

// Far over the limit (17 MB was the case found; Chromium needs a minute here just to lay out
// such a text area, so the case runs with less): the page's own check answers before anything
// is sent, so the size the connection takes is never reached.
test("text over the limit pasted into a sticky: told the limit, the text stays, so does the connection", async () => {
  await openFresh();
  await clearCanvas();
  const page = session.page;
  await page.getByTestId("add-sticky").click();
  const editor = page.getByTestId("card-editor");
  await editor.waitFor();
  const [id] = ofType(await engineCards(page), "sticky")[0];
  const big = 450_000;
  await pasteIntoEditor(page, big);
  await page.locator(".react-flow__pane").click({ position: { x: 30, y: 300 } });

  const notice = page.getByTestId("notice");
  await notice.waitFor();
  const text = await notice.innerText();
  assert.match(text, /too long/);
  assert.match(text, /200,000 characters/);
  assert.doesNotMatch(text, /connection/i);
  // The editor is still open with every character; the card is unchanged; the page connected.
  assert.equal(await editor.evaluate((element) => element.value.length), big);
  await pause(500);
  assert.equal(await page.getByTestId("disconnected").count(), 0);
  const document = await engineCall(page, "document.snapshot");
  assert.equal(document.root.items.find((item) => item.id === id).xynode.data.text, "");

  // Shortened to fit, it is saved and the notice goes.
  await editor.focus();
  await editor.fill("short enough");
  await page.locator(".react-flow__pane").click({ position: { x: 30, y: 300 } });
  await editor.waitFor({ state: "detached" });
  await notice.waitFor({ state: "detached" });
  await waitFor(
    () => engineCall(page, "document.snapshot"),
    (doc) => doc.root.items.find((item) => item.id === id).xynode.data.text === "short enough",
    15_000,
    "the shortened text saved",
  );
});

test("a text the engine refuses stays in the editor with the engine's reason", async () => {
  await openFresh();
  await clearCanvas();
  const { page, faults, id } = await pageWithFaults();
  const card = page.locator(`.react-flow__node[data-id="${id}"]`);
  await card.click();
  const editor = page.getByTestId("card-editor");
  await editor.waitFor();
  await page.keyboard.type("kept after a refusal");
  faults.next = "canvas.commitText";
  faults.message = "Sticky text can be at most 200,000 characters.";
  await page.locator(".react-flow__pane").click({ position: { x: 30, y: 300 } });

  const notice = page.getByTestId("notice");
  await notice.waitFor();
  assert.match(await notice.innerText(), /at most 200,000 characters/);
  await editor.waitFor();
  assert.equal(await editor.inputValue(), "kept after a refusal");
  // The next try goes through and the editor closes.
  await editor.focus();
  await page.locator(".react-flow__pane").click({ position: { x: 30, y: 300 } });
  await editor.waitFor({ state: "detached" });
  await waitFor(
    () => engineCall(page, "document.snapshot"),
    (doc) =>
      doc.root.items.find((item) => item.id === id)?.xynode.data.text === "kept after a refusal",
  );
  await notice.waitFor({ state: "detached" });
  await page.close();
});

test("a too-long text can be discarded, leaving the card as it was", async () => {
  await openFresh();
  const page = session.page;
  await page.getByTestId("add-sticky").click();
  const editor = page.getByTestId("card-editor");
  await editor.waitFor();
  await pasteIntoEditor(page, 200_001);
  await page.locator(".react-flow__pane").click({ position: { x: 30, y: 300 } });
  const notice = page.getByTestId("notice");
  await notice.waitFor();
  await notice.getByRole("button", { name: "Discard my text" }).click();
  await editor.waitFor({ state: "detached" });
  await notice.waitFor({ state: "detached" });
  await pause(500);
  assert.equal(await page.getByTestId("card-editor").count(), 0);
  await page.keyboard.press("Escape");
});

const itemText = async (page, id) =>
  (await engineCall(page, "document.snapshot")).root.items.find((item) => item.id === id)?.xynode
    .data.text;
const stickyTexts = async (page) =>
  (await engineCall(page, "document.snapshot")).root.items
    .filter((item) => item.xynode.type === "sticky")
    .map((item) => item.xynode.data.text)
    .sort();

test("a sticky deleted in another tab while typing keeps the text and can restore it", async () => {
  await openFresh();
  await clearCanvas();
  const page = session.page;
  const other = await session.browser.context.newPage();
  await other.goto(page.url());
  await other.locator("body[data-ready='1']").waitFor();

  const { id } = await engineCall(page, "canvas.addSticky", { at: { x: 100, y: 100 } });
  const card = page.locator(`.react-flow__node[data-id="${id}"]`);
  await card.click();
  await page.getByTestId("card-editor").waitFor();
  await page.keyboard.type("typed before the delete");

  // The other tab deletes it.
  await engineCall(other, "canvas.removeItems", { ids: [id] });
  const notice = page.getByTestId("notice");
  await notice.waitFor();
  assert.match(await notice.innerText(), /deleted in another window/);
  await pause(9000); // it does not go by itself: it holds the only copy of the text
  assert.equal(await notice.count(), 1);
  await notice.getByRole("button", { name: "Restore as new card" }).click();
  await waitFor(
    () => stickyTexts(page),
    (texts) => texts.length === 1 && texts[0] === "typed before the delete",
    15_000,
    "the text restored on a new sticky",
  );
  await other.close();
});

test("two tabs editing one sticky: the later text does not silently replace the earlier", async () => {
  await clearCanvas();
  const page = session.page;
  const { id } = await engineCall(page, "canvas.addSticky", { at: { x: 100, y: 100 } });
  await engineCall(page, "canvas.commitText", { id, text: "first" });
  const card = page.locator(`.react-flow__node[data-id="${id}"]`);
  await waitFor(
    () => card.innerText(),
    (text) => text.includes("first"),
  );
  await card.click();
  await page.getByTestId("card-editor").waitFor();
  await page.keyboard.type(" and mine");

  // Committed meanwhile from elsewhere.
  await engineCall(page, "canvas.commitText", { id, text: "theirs" });
  await waitFor(
    () => itemText(page, id),
    (text) => text === "theirs",
  );
  await pause(300);
  await page.locator(".react-flow__pane").click({ position: { x: 30, y: 400 } });

  const notice = page.getByTestId("notice");
  await notice.waitFor();
  assert.match(await notice.innerText(), /changed in another window/);
  await waitFor(
    () => stickyTexts(page),
    (texts) => texts.length === 2 && texts.includes("first and mine") && texts.includes("theirs"),
    15_000,
    "both texts kept",
  );
  assert.equal(await itemText(page, id), "theirs");
  await notice.getByTestId("notice-close").click();
});

test("a duplicated note shows its text at once", async () => {
  await openFresh();
  await clearCanvas();
  const page = session.page;
  const { id } = await engineCall(page, "canvas.addNote", { at: { x: 100, y: 100 } });
  await engineCall(page, "notes.save", {
    id,
    blocks: [{ type: "paragraph", content: [{ type: "text", text: "Words worth copying" }] }],
    markdown: "Words worth copying",
  });
  await openFresh(); // the note's text reaches the page with the space
  const card = page.locator(`.react-flow__node[data-id="${id}"]`);
  await waitFor(
    () => card.innerText(),
    (text) => text.includes("Words worth copying"),
  );
  await card.focus();
  await page.keyboard.press("Space");
  await page.keyboard.press("Control+d");
  const copy = await waitFor(
    () => engineCards(page),
    (cards) => ofType(cards, "blockNote").length === 2,
    15_000,
    "the copy",
  );
  const [copyId] = ofType(copy, "blockNote").find(([other]) => other !== id);
  await waitFor(
    () => page.locator(`.react-flow__node[data-id="${copyId}"]`).innerText(),
    (text) => text.includes("Words worth copying"),
    15_000,
    "the copy's text drawn",
  );
});

test("a name over 1,000 characters stays in its field with the limit", async () => {
  await clearCanvas();
  const page = session.page;
  const { id } = await engineCall(page, "canvas.addNote", { at: { x: 100, y: 100 } });
  const card = page.locator(`.react-flow__node[data-id="${id}"]`);
  await card.focus();
  await page.keyboard.press("Space");
  await page.getByTestId("card-rename").click();
  const input = page.getByTestId("rename-input");
  await input.fill("n".repeat(1001));
  await input.press("Enter");
  const error = page.getByTestId("rename-error");
  await error.waitFor();
  assert.match(await error.innerText(), /at most 1,000 characters/);
  assert.equal((await input.inputValue()).length, 1001);
  await input.fill("A fine name");
  await input.press("Enter");
  await input.waitFor({ state: "detached" });
  await waitFor(
    () => engineCall(page, "document.snapshot"),
    (doc) => doc.root.items.find((item) => item.id === id)?.name === "A fine name",
  );
});

test("collapsed notes and stickies keep their colour; long sticky text shows there is more", async () => {
  await clearCanvas();
  const page = session.page;
  const { id: note } = await engineCall(page, "canvas.addNote", { at: { x: 0, y: 0 } });
  await engineCall(page, "canvas.setColor", { ids: [note], color: "#2c2c2e" });
  const { id: sticky } = await engineCall(page, "canvas.addSticky", {
    at: { x: 0, y: 300 },
    color: "pink",
  });
  await engineCall(page, "canvas.setCollapsed", { ids: [note, sticky], collapsed: true });
  const { id: long } = await engineCall(page, "canvas.addSticky", { at: { x: 400, y: 0 } });
  await engineCall(page, "canvas.commitText", {
    id: long,
    text: Array.from({ length: 30 }, (_, line) => `Line ${line + 1} of a long sticky`).join("\n"),
  });
  const { id: short } = await engineCall(page, "canvas.addSticky", { at: { x: 700, y: 0 } });
  await engineCall(page, "canvas.commitText", { id: short, text: "Short" });

  const strip = (id) => page.locator(`.react-flow__node[data-id="${id}"] [data-collapsed='true']`);
  const background = (id) =>
    strip(id).evaluate((element) => getComputedStyle(element).backgroundColor);
  await strip(sticky).waitFor();
  await strip(note).waitFor();
  assert.equal(await background(note), "rgb(44, 44, 46)");
  assert.equal(await background(sticky), "rgb(241, 198, 211)");

  await page.locator(`.react-flow__node[data-id="${long}"] [data-testid='sticky-more']`).waitFor();
  await waitFor(
    () => page.locator(`.react-flow__node[data-id="${short}"]`).innerText(),
    (text) => text.includes("Short"),
  );
  const shortMore = page.locator(
    `.react-flow__node[data-id="${short}"] [data-testid='sticky-more']`,
  );
  assert.equal(await shortMore.count(), 0);
});

test("menu shortcuts are written for this platform", async () => {
  const page = session.page;
  const cards = await engineCards(page);
  const [id] = ofType(cards, "sticky")[0];
  await page.locator(`.react-flow__node[data-id="${id}"]`).click({ button: "right" });
  const menu = page.getByRole("menu");
  await menu.waitFor();
  const text = await menu.innerText();
  // Debian's Chromium here runs on Linux.
  assert.match(text, /Ctrl\+Shift\+L/);
  assert.match(text, /Shift\+C/);
  assert.doesNotMatch(text, /[⌘⇧]/);
  await page.keyboard.press("Escape");
});
