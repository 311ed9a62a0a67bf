// Note editor benchmark in headless Chromium through `orvane serve`:
// - opening a note (Enter on its selected card until the editor has painted its text), first
//   with the editor's module still to load, then again with it cached; for a short note and a
//   note of 2,000 blocks;
// - typing at the end of the 2,000-block note: the time from each key's press to the next
//   paint that shows it.
// Usage: node bench/ui/note_editor_bench.mjs   (OPENS=N repeats the cached opens, KEYS=N keys
// per note; COMPARE=N then types N more rounds at the end of the long note, alternating with
// and without the skipping of blocks out of sight, for a fair comparison on a busy machine)
import fs from "node:fs";
import { engineCall, launchBrowser, startServer, tempDir } from "../../tests/e2e/harness.mjs";

const OPENS = Number(process.env.OPENS ?? 7);
const KEYS = Number(process.env.KEYS ?? 60);
const COMPARE = Number(process.env.COMPARE ?? 0);
const BLOCKS = 2000;
// A page style that lays out every block of the note, as before blocks out of sight were skipped.
const NO_SKIPPING =
  ".note-editor .bn-editor > .bn-block-group > .bn-block-outer { content-visibility: visible !important; }";

// A note of `count` blocks as Markdown: headings every 20 blocks, prose with bold, italic and
// links, bullet and check lists, quotes and now and then a code block.
function bigNoteMarkdown(count) {
  const lines = [];
  for (let i = 0; i < count; i++) {
    if (i % 20 === 0) lines.push(`## Section ${i / 20 + 1}`, "");
    else if (i % 7 === 0) lines.push(`* [ ] Task number ${i} for the **week**`, "");
    else if (i % 5 === 0)
      lines.push(`* Point ${i} with *emphasis* and [a link](https://example.org/${i})`, "");
    else if (i % 13 === 0) lines.push(`> A quoted line ${i}, short and plain`, "");
    else if (i % 97 === 0) lines.push("```js", `const value${i} = ${i};`, "```", "");
    else
      lines.push(
        `Paragraph ${i}: the quick brown fox jumps over the lazy dog, **bold words** and plain ones, then a few more to make a line.`,
        "",
      );
  }
  return lines.join("\n");
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// Runs in the page: selects the card, presses Enter (the canvas's window-wide key) and resolves
// with the milliseconds until the frame after the editor showed `marker` in its text.
function timeOpen({ id, marker }) {
  return new Promise((resolve, reject) => {
    const card = document.querySelector(`.react-flow__node[data-id="${id}"]`);
    if (card === null) {
      reject(new Error("card not drawn"));
      return;
    }
    const start = performance.now();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    const check = () => {
      const text = document.querySelector(".note-view .bn-editor");
      if (text !== null && text.textContent.includes(marker)) {
        // The next frame paints what is in the document now.
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
      } else if (performance.now() - start > 30_000) {
        reject(new Error("the editor did not show the note"));
      } else {
        requestAnimationFrame(check);
      }
    };
    check();
  });
}

// Runs in the page: records, for every key pressed in the editor, the time from the key event
// to the paint after the editor's text changed.
function watchKeys() {
  const editor = document.querySelector(".note-view .bn-editor");
  const latencies = [];
  let pressed = null;
  document.addEventListener(
    "keydown",
    (event) => {
      pressed = event.timeStamp;
    },
    true,
  );
  new MutationObserver(() => {
    if (pressed === null) return;
    const at = pressed;
    pressed = null;
    requestAnimationFrame(() => setTimeout(() => latencies.push(performance.now() - at), 0));
  }).observe(editor, { childList: true, subtree: true, characterData: true });
  window.__keyLatencies = latencies;
}

async function openAndClose(page, id, marker) {
  await page.locator(`.react-flow__node[data-id="${id}"]`).click();
  const ms = await page.evaluate(timeOpen, { id, marker });
  await page.keyboard.press("Escape");
  await page.locator(".note-view").waitFor({ state: "detached" });
  return ms;
}

// Opens the note, presses KEYS keys at the end of its text (or its start) and closes it;
// resolves with each key's time to paint. `style` (CSS) is put in the page meanwhile.
async function typeInto(page, id, atStart = false, style = "") {
  await page.evaluate((css) => {
    const element = document.createElement("style");
    element.id = "bench-style";
    element.textContent = css;
    document.head.append(element);
  }, style);
  await page.locator(`.react-flow__node[data-id="${id}"]`).click();
  await page.keyboard.press("Enter");
  await page.locator(".note-view .bn-editor").waitFor();
  await page.waitForFunction(() =>
    document.querySelector(".note-view .bn-editor")?.contains(document.activeElement),
  );
  if (atStart) await page.keyboard.press("Control+Home");
  await page.evaluate(watchKeys);
  const words = "typing into a note to see how fast it follows ";
  for (let i = 0; i < KEYS; i++) {
    const key = words[i % words.length];
    await page.keyboard.press(key === " " ? "Space" : key);
    await page.waitForTimeout(60);
  }
  await page.waitForTimeout(500);
  const latencies = await page.evaluate(() => window.__keyLatencies);
  await page.keyboard.press("Escape");
  await page.locator(".note-view").waitFor({ state: "detached" });
  await page.evaluate(() => document.getElementById("bench-style")?.remove());
  return latencies;
}

async function main() {
  const dataDir = tempDir("note-bench");
  const server = await startServer(dataDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.locator("body[data-ready='1']").waitFor();

    const small = await engineCall(page, "canvas.addNote", { name: "Short", at: { x: 0, y: 0 } });
    const { blocks: smallBlocks } = await engineCall(page, "notes.markdownToBlocks", {
      markdown: "# Short\n\nA few words to open.\n\n* [ ] one task\n",
    });
    await engineCall(page, "notes.save", { id: small.id, blocks: smallBlocks });
    const big = await engineCall(page, "canvas.addNote", { name: "Long", at: { x: 300, y: 0 } });
    const { blocks: bigBlocks } = await engineCall(page, "notes.markdownToBlocks", {
      markdown: bigNoteMarkdown(BLOCKS),
    });
    await engineCall(page, "notes.save", { id: big.id, blocks: bigBlocks });
    await page.goto(server.url);
    await page.locator("body[data-ready='1']").waitFor();
    await page.locator(`.react-flow__node[data-id="${big.id}"]`).waitFor();

    const results = { blocks: bigBlocks.length };
    results.firstOpenShortMs = await openAndClose(page, small.id, "A few words");
    const short = [];
    const long = [];
    for (let i = 0; i < OPENS; i++) {
      short.push(await openAndClose(page, small.id, "A few words"));
      long.push(await openAndClose(page, big.id, `Paragraph ${BLOCKS - 1}`));
    }
    results.openShortMedianMs = median(short);
    results.openLongMedianMs = median(long);
    results.openLongMaxMs = Math.max(...long);

    // Typing at the end of each note (the editor opens with the cursor there): the short
    // note is the floor the machine allows at this moment.
    const typedLong = await typeInto(page, big.id);
    results.keys = typedLong.length;
    results.typingLongMedianMs = median(typedLong);
    results.typingLongP90Ms = percentile(typedLong, 90);
    // Chromium's own selection sync for input methods walks the text before the cursor on
    // every key, so the start of a long note is cheaper than its end.
    const top = await typeInto(page, big.id, true);
    results.typingLongStartMedianMs = median(top);
    const floor = await typeInto(page, small.id);
    results.typingShortMedianMs = median(floor);
    results.typingShortP90Ms = percentile(floor, 90);
    if (COMPARE > 0) {
      const skipping = [];
      const unskipped = [];
      for (let i = 0; i < COMPARE; i++) {
        skipping.push(...(await typeInto(page, big.id)));
        unskipped.push(...(await typeInto(page, big.id, false, NO_SKIPPING)));
      }
      results.compareSkippingMedianMs = median(skipping);
      results.compareUnskippedMedianMs = median(unskipped);
    }
    for (const [key, value] of Object.entries(results)) {
      console.log(`${key}: ${typeof value === "number" ? Math.round(value * 10) / 10 : value}`);
    }
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

await main();
