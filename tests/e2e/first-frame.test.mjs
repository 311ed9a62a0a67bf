// A big canvas that opens far out is drawn by the page's first module as soon as the space is
// read, before the interface has loaded; the interface's own far-level layer then takes its
// place. The hand-over must not show: both draw the same picture.
import assert from "node:assert/strict";
import { test } from "node:test";
import { writeWorkspace } from "../../bench/ui/workload.mjs";
import { browserSession, orvaneBin, startServer, waitFor } from "./harness.mjs";

const session = browserSession("first-frame");

test("the first frame shows the opening canvas and gives way to the same picture", async () => {
  // 300 cards on a grid open fitted at about zoom 0.14: the tiny level.
  await session.server.stop();
  writeWorkspace(orvaneBin, session.dataDir, 300);
  session.server = await startServer(session.dataDir);

  const { page } = session;
  // Keeps the first frame's pixels as it is put on the page.
  await page.addInitScript(() => {
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node instanceof HTMLCanvasElement && node.dataset.testid === "first-frame") {
            window.firstFramePixels = node.toDataURL();
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(session.server.url);
  await waitFor(
    () => page.evaluate(() => performance.getEntriesByName("orvane:interface-painted").length),
    (count) => count === 1,
    30_000,
    "the interface's first frame",
  );

  const marks = await page.evaluate(() =>
    Object.fromEntries(
      ["orvane:canvas-painted", "orvane:interface-painted"].map((name) => [
        name,
        performance.getEntriesByName(name)[0].startTime,
      ]),
    ),
  );
  assert.ok(
    marks["orvane:canvas-painted"] < marks["orvane:interface-painted"],
    `the cards were on screen before the interface: ${JSON.stringify(marks)}`,
  );
  assert.equal(await page.getByTestId("first-frame").count(), 0, "the first frame was removed");
  assert.equal(await page.getByTestId("canvas").getAttribute("data-lod"), "tiny");

  const first = await page.evaluate(() => window.firstFramePixels);
  assert.ok(first?.startsWith("data:image/png"), "a first frame was drawn");
  const layer = await page.locator("canvas.tiny-layer").evaluate((canvas) => canvas.toDataURL());
  assert.ok(first === layer, "the far-level layer draws exactly what the first frame showed");
  assert.deepEqual(session.errors, []);
});
