// Pictures of the whole interface for a reviewer: a workspace with one card of every kind and
// every sticky style, then each toolbar and menu open in turn, in the light and dark schemes, at
// 1280 × 800 and at a narrow 700 × 900. Writes PNGs into the folder given (default
// build/screenshots).
//   node bench/ui/screenshots.mjs [folder]     (ORVANE_BIN picks the program, as in tests/e2e)
import fs from "node:fs";
import path from "node:path";
import {
  engineCall,
  launchBrowser,
  orvaneBin,
  root,
  startServer,
  tempDir,
  waitFor,
} from "../../tests/e2e/harness.mjs";

const out = path.resolve(process.argv[2] ?? path.join(root, "build/screenshots"));
const STYLES = [
  "classic",
  "ticket",
  "notebook",
  "pinned",
  "grid",
  "taped",
  "stamp",
  "polaroid",
  "torn",
  "dated",
];
const SIZES = [
  { name: "wide", width: 1280, height: 800 },
  { name: "narrow", width: 700, height: 900 },
];

// One card of every kind and style, laid out in rows; returns the ids a picture selects.
async function makeWorkspace(page) {
  const ids = {};
  const call = (cmd, args) => engineCall(page, cmd, args);
  for (const [i, style] of STYLES.entries()) {
    const at = { x: (i % 5) * 232, y: 320 + Math.floor(i / 5) * 232 };
    const { id } = await call("canvas.addSticky", { at, style });
    await call("canvas.commitText", {
      id,
      text: `${style[0].toUpperCase()}${style.slice(1)} paper\n• one thought\n• another`,
    });
    ids[`sticky-${style}`] = id;
  }
  ids.note = (await call("canvas.addNote", { at: { x: 0, y: 0 } })).id;
  ids.namedNote = (await call("canvas.addNote", { at: { x: 190, y: 0 }, name: "Reading list" })).id;
  const paragraph = (text) => ({ type: "paragraph", content: [{ type: "text", text }] });
  await call("notes.save", {
    id: ids.namedNote,
    blocks: [
      paragraph("Thinking, Fast and Slow"),
      paragraph("The Design of Everyday Things"),
      paragraph("A Pattern Language: towns, buildings, construction"),
    ],
  });
  const collapsed = (
    await call("canvas.addNote", {
      at: { x: 380, y: 0 },
      name: "Collapsed note",
    })
  ).id;
  await call("canvas.setCollapsed", { ids: [collapsed], collapsed: true });
  ids.text = (await call("canvas.addText", { at: { x: 380, y: 90 } })).id;
  await call("canvas.commitText", { id: ids.text, text: "A text card" });
  ids.folder = (await call("canvas.addFolder", { at: { x: 680, y: 0 }, name: "Projects" })).id;
  ids.link = (
    await call("canvas.addCard", {
      type: "link",
      data: { url: "https://www.example.com/page", status: "error" },
      at: { x: 960, y: 0 },
    })
  ).id;
  ids.excerpt = (
    await call("canvas.addCard", {
      type: "excerpt",
      data: { text: "An excerpt keeps a passage and where it came from." },
      at: { x: 1200, y: 320 },
    })
  ).id;
  ids.section = (
    await call("canvas.addCard", {
      type: "section",
      name: "A section",
      at: { x: 1200, y: 480 },
      width: 400,
      height: 260,
    })
  ).id;
  await call("canvas.toggleLock", { ids: [ids["sticky-pinned"]] });
  try {
    await call("canvas.addArrow", {
      start: { x: 200, y: 260 },
      end: { x: 420, y: 300 },
    });
  } catch {
    // Builds without free arrows draw the rest.
  }
  return ids;
}

async function setScheme(page, scheme) {
  await page.evaluate((value) => {
    document.documentElement.setAttribute("data-mantine-color-scheme", value);
  }, scheme);
}

async function fitAll(page) {
  await page.locator(".react-flow__pane").click({ position: { x: 5, y: 200 } });
  await page.keyboard.press("Shift+1").catch(() => {});
  await page.evaluate(
    () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
  );
}

async function select(page, id) {
  // Nothing selected first, so no earlier toolbar covers the card.
  await page.keyboard.press("Escape");
  await page.locator(".react-flow__pane").click({ position: { x: 5, y: 200 } });
  const node = page.locator(`.react-flow__node[data-id="${id}"]`);
  await node.scrollIntoViewIfNeeded().catch(() => {});
  await node.click({ position: { x: 20, y: 12 } });
  await page.getByTestId("card-toolbar").waitFor();
  await page.waitForTimeout(150);
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const dataDir = tempDir("screens");
  const server = await startServer(dataDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.locator("body[data-ready='1']").waitFor();
    const shots = [];
    const shoot = async (name) => {
      const file = path.join(out, `${name}.png`);
      await page.screenshot({ path: file });
      shots.push(file);
    };
    // What a new user sees first: the empty canvas and its guide.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByTestId("empty-guide").waitFor();
    await shoot("wide-light-empty");
    const ids = await makeWorkspace(page);
    for (const size of process.env.ONLY_WIDE ? SIZES.slice(0, 1) : SIZES) {
      await page.setViewportSize({ width: size.width, height: size.height });
      for (const scheme of ["light", "dark"]) {
        // The view each picture starts from is the canvas's first one, not the last close-up.
        await page.evaluate(() => localStorage.clear());
        await page.goto(server.url);
        await page.locator("body[data-ready='1']").waitFor();
        await waitFor(
          () => page.locator(".react-flow__node").count(),
          (n) => n > 10,
          15_000,
          "the cards drawn",
        );
        await setScheme(page, scheme);
        const tag = `${size.name}-${scheme}`;
        await fitAll(page);
        await shoot(`${tag}-canvas`);
        for (const card of ["sticky-classic", "note", "text", "folder"]) {
          await select(page, ids[card]);
          await shoot(`${tag}-toolbar-${card}`);
        }
        // The context menu of the selected card.
        await page
          .locator(`.react-flow__node[data-id="${ids.folder}"]`)
          .click({ button: "right", position: { x: 20, y: 40 } });
        await page.waitForTimeout(500);
        await shoot(`${tag}-context-menu`);
        await page.keyboard.press("Escape");
        // The sticky styles menu of the tool bar.
        await page.locator(".react-flow__pane").click({ position: { x: 5, y: 200 } });
        await page.getByTestId("add-sticky").hover();
        await page.getByTestId("sticky-styles").waitFor();
        await page.waitForTimeout(500);
        await shoot(`${tag}-sticky-styles`);
        await page.mouse.move(5, 5);
        // A tool's tooltip with its key.
        await page.getByTestId("add-note").hover();
        await page.waitForTimeout(700);
        await shoot(`${tag}-tooltip`);
        // Close up on the papers, to see their details drawn at a high zoom.
        const box = await page
          .locator(`.react-flow__node[data-id="${ids["sticky-notebook"]}"]`)
          .boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height);
        for (let i = 0; i < 6; i += 1) {
          await page.keyboard.down("Control");
          await page.mouse.wheel(0, -100);
          await page.keyboard.up("Control");
          await page.waitForTimeout(50);
        }
        await page.waitForTimeout(300);
        await shoot(`${tag}-closeup`);
      }
    }
    console.log(`${shots.length} pictures in ${out}`);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

if (!fs.existsSync(orvaneBin)) {
  console.error(`no program at ${orvaneBin}: build it first`);
  process.exit(1);
}
await main();
