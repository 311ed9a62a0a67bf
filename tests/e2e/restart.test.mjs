// An open tab when `orvane serve` is restarted: the new server has a new secret and refuses the
// tab, which must say so and how to get back instead of trying to reconnect for ever.
import assert from "node:assert/strict";
import net from "node:net";
import { test } from "node:test";
import { browserSession, startServer, waitFor } from "./harness.mjs";

const session = browserSession("restart", { page: false });

// A port free right now on the loopback address.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

test("a tab of a restarted Orvane says it was restarted and how to reopen it", async () => {
  const port = String(await freePort());
  await session.server.stop();
  session.server = await startServer(session.dataDir, {}, ["--port", port]);
  const page = await session.browser.context.newPage();
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();

  await session.server.stop();
  const lost = page.getByTestId("disconnected");
  await lost.waitFor();
  assert.equal(await lost.innerText(), "The connection to Orvane was lost. Reconnecting…");
  // Not back after a while (a restart on another port looks just like this): the notice says
  // how to get back.
  await waitFor(
    () => lost.innerText(),
    (text) => text.includes("If Orvane was restarted, open the address it printed"),
    25_000,
    "the hint for a restarted Orvane",
  );
  session.server = await startServer(session.dataDir, {}, ["--port", port]);

  const notice = page.getByTestId("restarted");
  await notice.waitFor({ timeout: 20_000 });
  const text = await notice.innerText();
  assert.match(text, /Orvane was restarted/);
  assert.match(text, /open the address Orvane printed when it started/);
  assert.equal(await page.getByTestId("disconnected").count(), 0);

  // The new address (with its secret) opens the space again in the same tab.
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();
  assert.equal(await page.getByTestId("restarted").count(), 0);
  await page.close();
});
