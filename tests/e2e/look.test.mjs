// How the interface looks and reads, in a real browser against `orvane serve`: its own font,
// served from the program's embedded files.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession } from "./harness.mjs";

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
