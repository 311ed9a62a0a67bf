// The search box in a real browser over a space of a few hundred notes in folders: Ctrl+K
// opens it, words find notes and cards (snippets marked), Tab filters to notes, choosing a
// result reveals it on its folder's canvas, the last query comes back, "#" offers tags with
// their counts, and ">" runs a command.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, screenshotPath, waitFor } from "./harness.mjs";

const session = browserSession("search");

// Runs many engine commands over one socket of the page (engineCall opens one per command).
function engineBatch(page, calls) {
  return page.evaluate(
    (calls) =>
      new Promise((resolve, reject) => {
        const socket = new WebSocket(`ws://${location.host}/bridge`);
        const results = [];
        let next = 0;
        const send = () => socket.send(JSON.stringify({ id: next + 1, ...calls[next] }));
        socket.onopen = send;
        socket.onmessage = (event) => {
          const message = JSON.parse(event.data);
          if (message.id !== next + 1) return;
          if (!message.ok) reject(new Error(message.error));
          results.push(message.result);
          next += 1;
          if (next === calls.length) {
            socket.close();
            resolve(results);
          } else send();
        };
        socket.onerror = () => reject(new Error("bridge socket failed"));
      }),
    calls,
  );
}

const dialog = () => session.page.locator("[data-testid='search-dialog']");
const input = () => dialog().locator(".search__input");
const rows = () => dialog().locator("[data-testid='search-row']");

async function rowTitles() {
  return rows().locator(".search__title").allInnerTexts();
}

test("search finds notes and cards, filters, reveals, browses tags and runs commands", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();

  // Two folders; 240 notes, most in the folders; one note and one sticky mention sunflowers.
  const [projects, archive] = await engineBatch(page, [
    { cmd: "canvas.addFolder", args: { name: "Projects" } },
    { cmd: "canvas.addFolder", args: { name: "Archive" } },
  ]);
  const adds = [];
  for (let i = 0; i < 240; i++) {
    const canvasId = i % 3 === 0 ? "root" : i % 3 === 1 ? projects.id : archive.id;
    adds.push({ cmd: "canvas.addNote", args: { canvasId, at: { x: (i % 20) * 200, y: 0 } } });
  }
  const notes = await engineBatch(page, adds);
  const { blocks: plain } = await engineCall(page, "notes.markdownToBlocks", {
    markdown: "# Weekly notes\n\nMeetings, errands and the usual.",
  });
  const { blocks: garden } = await engineCall(page, "notes.markdownToBlocks", {
    markdown:
      "# Garden plan\n\nIn spring the beds by the fence get tomatoes, beans and a long row of tall sunflowers along the south wall. #idea #garden",
  });
  const gardenNote = notes[4]; // in Projects
  await engineBatch(
    page,
    notes.map((note) => ({
      cmd: "notes.save",
      args: { id: note.id, blocks: note === gardenNote ? garden : plain },
    })),
  );
  const sticky = await engineCall(page, "canvas.addSticky", {});
  await engineCall(page, "canvas.commitText", { id: sticky.id, text: "Buy sunflower seeds #idea" });

  await page.locator("[data-testid='canvas']").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Control+k");
  await input().waitFor();
  assert.equal(await input().getAttribute("placeholder"), "Search notes, cards and folders…");
  // Nothing typed: the newest notes.
  await dialog().locator(".search__heading", { hasText: "Recent notes" }).waitFor();

  await page.keyboard.type("sunflower");
  await waitFor(
    rowTitles,
    (titles) => titles.includes("Garden plan") && titles.some((t) => t.startsWith("Buy sunflower")),
    15_000,
    "the note and the sticky",
  );
  // The note's snippet shows the word in bold, and its folder path.
  const gardenRow = rows().filter({ hasText: "Garden plan" });
  assert.equal(await gardenRow.locator(".search__snippet b").first().innerText(), "sunflower");
  assert.equal(await gardenRow.locator(".search__detail").innerText(), "Home / Projects");
  await page.screenshot({ path: screenshotPath("search-results.png") });

  // Tab: notes only.
  await page.keyboard.press("Tab");
  await waitFor(rowTitles, (titles) => titles.join("|") === "Garden plan", 15_000, "notes only");
  assert.equal(await dialog().locator(".search__filter--on").innerText(), "Notes");
  // Enter: the box closes, the folder's canvas opens and the note is revealed there.
  await page.keyboard.press("Enter");
  await dialog().waitFor({ state: "detached" });
  await page.locator(`.screen[data-canvas-id="${projects.id}"]`).waitFor();
  const card = page.locator(`.react-flow__node[data-id="${gardenNote.id}"]`);
  await waitFor(
    () => card.getAttribute("class"),
    (names) => names?.includes("card--revealed") && names.includes("selected"),
    15_000,
    "the note revealed",
  );

  // The last query is kept; "#" browses tags with their counts.
  await page.keyboard.press("Control+k");
  await input().waitFor();
  assert.equal(await input().inputValue(), "sunflower");
  await input().fill("#ide");
  const tag = dialog().locator("[data-row='tag']", { hasText: "#idea" });
  await tag.waitFor();
  assert.equal(await tag.locator(".search__count").innerText(), "2");
  await tag.click();
  assert.equal(await input().inputValue(), "#idea ");
  await waitFor(
    rowTitles,
    (titles) => titles.length === 2 && titles.includes("Garden plan"),
    15_000,
    "the tagged note and sticky",
  );

  // ">" is the command palette: "zoom" finds the zoom commands, Enter runs the chosen one.
  await input().fill(">zoom 100");
  await waitFor(rowTitles, (titles) => titles[0] === "Zoom to 100%", 15_000, "the command");
  await page.keyboard.press("Enter");
  await dialog().waitFor({ state: "detached" });
  await waitFor(
    () => page.locator(".react-flow__viewport").getAttribute("style"),
    (style) => /scale\(1\)/.test(style ?? ""),
    15_000,
    "zoom 100 %",
  );
  await page.keyboard.press("Control+k");
  await input().fill(">xyzzy");
  assert.equal(
    await dialog().locator("[data-testid='search-empty']").innerText(),
    "No such command.",
  );
  // Commands follow the open canvas: inside a folder, one leads back up.
  await input().fill(">go up");
  await waitFor(rowTitles, (titles) => titles[0] === "Go up to Home", 15_000, "go up");
  await page.keyboard.press("Escape");
  await dialog().waitFor({ state: "detached" });
  assert.deepEqual(session.errors, []);
});
