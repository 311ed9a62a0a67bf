// How the interface looks and reads, in a real browser against `orvane serve`: its own font,
// served from the program's embedded files, and card toolbars that never cover their card.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, waitFor, screenshotPath } from "./harness.mjs";

const session = browserSession("look", { page: false });

test("the interface font comes from the program itself, with its type, and is used", async () => {
  const page = await session.browser.context.newPage();
  const origin = new URL(session.server.url).origin;
  const fonts = [];
  const elsewhere = [];
  page.on("response", (response) => {
    if (/\.woff2$/.test(new URL(response.url()).pathname)) {
      fonts.push({
        url: response.url(),
        status: response.status(),
        type: response.headers()["content-type"],
      });
    }
  });
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (url.protocol.startsWith("http") && url.origin !== origin) elsewhere.push(request.url());
  });
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();
  await page.evaluate(() => document.fonts.ready);
  assert.ok(fonts.length >= 1, "a font file was loaded");
  for (const font of fonts) {
    assert.equal(new URL(font.url).origin, origin);
    assert.equal(font.status, 200);
    assert.equal(font.type, "font/woff2");
  }
  assert.deepEqual(elsewhere, [], "nothing is fetched from elsewhere");
  const used = await page.evaluate(() => ({
    loaded: document.fonts.check('14px "Inter Variable"'),
    family: getComputedStyle(document.body).fontFamily,
  }));
  assert.equal(used.loaded, true);
  assert.match(used.family, /^"Inter Variable"/);
  await page.close();
});

// Pans the view (wheel scrolling pans the canvas) until the card's top-left corner is within a
// few pixels of the point asked for.
async function panCardTo(page, id, left, top) {
  const node = page.locator(`.react-flow__node[data-id="${id}"]`);
  for (let i = 0; i < 12; i += 1) {
    const box = await node.boundingBox();
    const dx = box.x - left;
    const dy = box.y - top;
    if (Math.abs(dx) < 6 && Math.abs(dy) < 6) return;
    await page.mouse.move(5, 300);
    await page.mouse.wheel(dx / 1.25, dy / 1.25);
    await page.waitForTimeout(120);
  }
  throw new Error(`could not pan card ${id} to ${left}, ${top}`);
}

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

test("a card's toolbar sits above or below its card, never over it, and inside the window", async () => {
  const page = await session.browser.context.newPage();
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();
  const sticky = (await engineCall(page, "canvas.addSticky", { at: { x: 0, y: 0 } })).id;
  await engineCall(page, "canvas.commitText", { id: sticky, text: "Where is my toolbar?" });
  const cases = [
    { name: "room above", view: [1280, 800], at: [500, 300], side: "above" },
    { name: "at the top of the window", view: [1280, 800], at: [500, 12], side: "below" },
    {
      name: "narrow window, card at the right edge",
      view: [700, 900],
      at: [560, 400],
      side: "above",
    },
    {
      name: "narrow window, card at the left edge",
      view: [700, 900],
      at: [-120, 400],
      side: "above",
    },
  ];
  for (const { name, view, at, side } of cases) {
    await page.setViewportSize({ width: view[0], height: view[1] });
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    const node = page.locator(`.react-flow__node[data-id="${sticky}"]`);
    await node.waitFor();
    await panCardTo(page, sticky, at[0], at[1]);
    await node.click({ position: { x: 150, y: 150 } });
    const toolbar = page.getByTestId("card-toolbar");
    // This test is about where the toolbar goes: a click the page missed under load (seen
    // once on a loaded machine) is tried once more, with a picture kept of the first miss.
    try {
      await toolbar.waitFor({ timeout: 8_000 });
    } catch {
      await page.screenshot({ path: screenshotPath(`look-missed-click-${side}-${view[0]}.png`) });
      // What the page held when the toolbar did not show, for the log.
      console.log(
        `no toolbar after the first click (${name}):`,
        await page.evaluate(() => ({
          selected: [...document.querySelectorAll(".react-flow__node.selected")].map((element) =>
            element.getAttribute("data-id"),
          ),
          toolbar:
            document
              .querySelector('[data-testid="card-toolbar"]')
              ?.closest(".placed-toolbar")
              ?.getAttribute("style") ?? null,
          editing: document.activeElement?.tagName ?? null,
        })),
      );
      await node.click({ position: { x: 150, y: 150 } });
      await toolbar.waitFor();
    }
    const card = await node.boundingBox();
    const placed = await waitFor(
      async () => {
        const first = await toolbar.boundingBox();
        await page.waitForTimeout(100);
        const second = await toolbar.boundingBox();
        return JSON.stringify(first) === JSON.stringify(second) ? second : null;
      },
      (box) => box !== null,
      5_000,
      `the toolbar settled (${name})`,
    );
    assert.equal(overlaps(placed, card), false, `${name}: the toolbar covers its card`);
    if (side === "above") assert.ok(placed.y + placed.height <= card.y, `${name}: not above`);
    else assert.ok(placed.y >= card.y + card.height, `${name}: not below`);
    assert.ok(placed.x >= 0 && placed.x + placed.width <= view[0], `${name}: outside the window`);
    assert.ok(placed.y >= 0 && placed.y + placed.height <= view[1], `${name}: outside the window`);
  }
  await page.close();
});
