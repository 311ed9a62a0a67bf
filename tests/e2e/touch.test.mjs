// A touch screen in a real browser (Chromium's touch emulation and touch input):
// taps toggle cards in the selection, with the hint saying so; a long press opens a card's
// menu and the lifted finger's click does not close it; folders open no menu on touch.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, waitFor } from "./harness.mjs";

const session = browserSession("touch");

const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);

async function selected() {
  return session.page.evaluate(() =>
    [...document.querySelectorAll(".react-flow__node.selected")].map((n) => n.dataset.id).sort(),
  );
}

// A finger on the card `id` for `ms` milliseconds (Chromium's touch input, through CDP).
let cdp = null;
async function press(id, ms) {
  const box = await node(id).boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height - 12 };
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
  await session.page.waitForTimeout(ms);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

test("taps toggle cards, a long press opens the menu, folders open none", async () => {
  const page = session.page;
  await page.goto(session.server.url);
  const add = async (x, command = "canvas.addSticky", extra = {}) =>
    (await engineCall(page, command, { at: { x, y: 200 }, ...extra })).id;
  const a = await add(100);
  const b = await add(400);
  const c = await add(700);
  const folder = await add(1000, "canvas.addFolder", { name: "Box" });
  await page.goto(session.server.url);
  await node(folder).waitFor();

  cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  try {
    assert.equal(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), true);
    const steps = [
      [a, [a]],
      [b, [a, b].sort()],
      [a, [b]],
    ];
    for (const [id, expected] of steps) {
      await press(id, 60);
      await waitFor(
        selected,
        (ids) => JSON.stringify(ids) === JSON.stringify(expected),
        10_000,
        `after a tap on ${id}`,
      );
    }
    await page.getByTestId("touch-hint").getByText("tap cards to add or remove them").waitFor();

    // A long press on c: c alone is selected and its menu stays open after the finger lifts.
    await press(c, 700);
    await page.getByTestId("context-menu").waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId("context-menu").count(), 1, "the menu stays open");
    assert.deepEqual(await selected(), [c]);
    await page.keyboard.press("Escape");
    await page.getByTestId("context-menu").waitFor({ state: "detached" });

    // A long press on the folder opens no menu.
    await press(folder, 700);
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId("context-menu").count(), 0);
  } finally {
    await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: false });
  }
  assert.deepEqual(session.errors, []);
});
