// History panel benchmark in headless Chromium through `orvane serve`: a space of CARDS stickies
// and notes with 80 versions (a card moved and a note edited between each), then, RUNS times:
// - first list: from Enter on the "Version history" command to the frame after all 80 version
//   rows are on screen ("All saves", so every version is a row);
// - counts: from the same Enter to the frame after every row shows its change counts.
// Usage: node bench/ui/history_panel_bench.mjs   (RUNS=N, CARDS=N)
import fs from "node:fs";
import { engineCall, launchBrowser, startServer, tempDir } from "../../tests/e2e/harness.mjs";

const RUNS = Number(process.env.RUNS ?? 5);
const CARDS = Number(process.env.CARDS ?? 200);
const VERSIONS = 80;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const paragraph = (text) => [
  {
    id: "p",
    type: "paragraph",
    props: {},
    content: [{ type: "text", text, styles: {} }],
  },
];

// Runs in the page: resolves with the milliseconds from the next Enter to the frame after
// `rows` version rows are drawn, and from it to the frame after `counted` rows show counts.
function watchPanel({ rows, counted }) {
  return new Promise((resolve, reject) => {
    let start = null;
    let listMs = null;
    window.addEventListener(
      "keydown",
      (event) => {
        if (event.key === "Enter" && start === null) start = performance.now();
      },
      true,
    );
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const check = async () => {
      if (start !== null) {
        const drawn = document.querySelectorAll("[data-testid='version-row']").length;
        if (listMs === null && drawn >= rows) {
          await frame();
          listMs = performance.now() - start;
        }
        const withCounts = [...document.querySelectorAll("[data-testid='version-counts']")].filter(
          (element) => element.textContent !== "",
        ).length;
        if (listMs !== null && withCounts >= counted) {
          await frame();
          resolve({ listMs, countsMs: performance.now() - start });
          return;
        }
        if (performance.now() - start > 60_000) {
          reject(new Error(`rows ${drawn}, counted ${withCounts}`));
          return;
        }
      }
      requestAnimationFrame(check);
    };
    check();
  });
}

async function main() {
  const dataDir = tempDir("history-bench");
  const server = await startServer(dataDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.locator("body[data-ready='1']").waitFor();
    const cards = [];
    for (let i = 0; i < CARDS; i++) {
      const at = { x: (i % 20) * 260, y: Math.floor(i / 20) * 260 };
      const card =
        i % 5 === 0
          ? await engineCall(page, "canvas.addNote", { at })
          : await engineCall(page, "canvas.addSticky", { at });
      cards.push({ ...card, at, note: i % 5 === 0 });
    }
    const notes = cards.filter((card) => card.note);
    // The opening's daily version is the first; 79 more, each after a move and a note edit.
    for (let v = 1; v < VERSIONS; v++) {
      const card = cards[v % cards.length];
      await engineCall(page, "canvas.moveItems", {
        positions: [{ id: card.id, x: card.at.x + v * 7, y: card.at.y }],
      });
      const note = notes[v % notes.length];
      await engineCall(page, "notes.save", {
        id: note.id,
        blocks: paragraph(`edit ${v}`),
      });
      await engineCall(page, "versions.take", v % 10 === 0 ? { name: `Milestone ${v}` } : {});
    }
    const listed = (await engineCall(page, "versions.list")).length;
    await page.evaluate(() => localStorage.setItem("quorvel:history-grouping", "all"));

    const lists = [];
    const counts = [];
    for (let run = 0; run < RUNS; run++) {
      await page.goto(server.url);
      await page.locator("body[data-ready='1']").waitFor();
      const timing = page.evaluate(watchPanel, {
        rows: listed,
        counted: listed - 1,
      });
      await page.keyboard.press("Control+k");
      await page.keyboard.type(">version history");
      await page.keyboard.press("Enter");
      const { listMs, countsMs } = await timing;
      lists.push(listMs);
      counts.push(countsMs);
    }
    const results = {
      versions: listed,
      cards: CARDS,
      firstListMedianMs: median(lists),
      firstListMaxMs: Math.max(...lists),
      allCountsFirstRunMs: counts[0],
      allCountsLaterMedianMs: median(counts.slice(1)),
    };
    for (const [key, value] of Object.entries(results)) {
      console.log(`${key}: ${Math.round(value * 10) / 10}`);
    }
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

await main();
