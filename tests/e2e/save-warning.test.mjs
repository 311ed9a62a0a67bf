// A save that fails shows the warning; once writes work again, Retry clears it. Needs the
// engine's test hooks (ORVANE_TEST_HOOKS=1) for test.failSaves.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  browserSession,
  drawnCards,
  engineCall,
  engineCards,
  screenshotPath,
  waitFor,
  watchErrors,
} from "./harness.mjs";

const session = browserSession("save", {
  env: { ORVANE_TEST_HOOKS: "1" },
  page: false,
});

test("a failing save shows the warning and Retry clears it", async () => {
  const page = await session.browser.context.newPage();
  const errors = watchErrors(page);
  await page.goto(session.server.url);
  await page.getByTestId("add-sticky").waitFor();

  await engineCall(page, "test.failSaves", { on: true });
  await page.getByTestId("add-sticky").click();

  const warning = page.getByTestId("save-warning");
  await warning.waitFor();
  await warning.getByText("Recent changes aren't saved yet").waitFor();
  await warning.getByText("Keep this tab open: Orvane keeps trying.", { exact: false }).waitFor();
  await page.screenshot({ path: screenshotPath("save-warning.png") });

  // Retry while writes still fail: the attempt runs ("Retrying…") and the warning stays.
  const retry = warning.getByRole("button", { name: /Retry/ });
  await retry.click();
  await warning.getByRole("button", { name: "Retry", exact: true }).waitFor();
  assert.equal(await warning.isVisible(), true);

  // Writes work again and Retry clears the warning. The engine also retries by itself every
  // few seconds, so on a slow machine the warning may be gone before the press lands; either
  // way it must go.
  await engineCall(page, "test.failSaves", { on: false });
  await retry.click({ timeout: 2000 }).catch(() => {});
  await warning.waitFor({ state: "detached" });

  // The sticky made while saves failed is in the engine and on the page.
  const cards = await engineCards(page);
  assert.equal(Object.values(cards).filter((card) => card.type === "sticky").length, 1);
  await waitFor(
    () => drawnCards(page),
    (drawn) => Object.keys(drawn).length === 1,
  );
  assert.deepEqual(errors, []);
});
