// Version history in a real browser against `orvane serve`: a named version taken from the
// panel, a note's words changed and a sticky moved, the counts in the list and the marked
// cards in the preview of the current state, the note's own history opened from its menu with
// its word diff, the note restored, then the whole space restored to the named version with a
// "Before restore" version listed; a reload keeps all of it.
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";
import { browserSession, engineCall, root, waitFor } from "./harness.mjs";

const require = createRequire(path.join(root, "ui/package.json"));
const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// axe's WCAG 2.1 A and AA findings inside the history panel.
async function axeFindings(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE);
  const result = await page.evaluate(() =>
    window.axe.run(
      { include: [["[data-testid='history-panel']"]] },
      {
        runOnly: {
          type: "tag",
          values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"],
        },
      },
    ),
  );
  return result.violations.map((violation) => ({
    rule: violation.id,
    nodes: violation.nodes.map((node) => node.target.join(" ")).slice(0, 5),
  }));
}

const session = browserSession("history");

const paragraph = (text) => [
  {
    id: "p1",
    type: "paragraph",
    props: {},
    content: [{ type: "text", text, styles: {} }],
    children: [],
  },
];

async function openFromPalette(page) {
  await page.keyboard.press("Control+k");
  await page.keyboard.type(">version history");
  await page.keyboard.press("Enter");
  await page.getByTestId("history-list").waitFor();
}

const panel = (page) => page.getByTestId("history-panel");
const rowNamed = (page, name) =>
  page.getByTestId("version-row").filter({ has: page.getByText(name, { exact: true }) });
const noteText = async (page, id) => (await engineCall(page, "notes.get", { id }))?.plainText;
const itemOf = async (page, id) =>
  (await engineCall(page, "document.snapshot")).root.items.find((item) => item.id === id);

test("versions are named, compared, previewed and restored", async () => {
  const page = session.page;
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();

  const note = await engineCall(page, "canvas.addNote", { at: { x: 0, y: 0 } });
  const sticky = await engineCall(page, "canvas.addSticky", {
    at: { x: 400, y: 0 },
  });
  await engineCall(page, "notes.save", {
    id: note.id,
    blocks: paragraph("alpha beta gamma"),
  });
  const stickyAt = (await itemOf(page, sticky.id)).xynode.position;

  // A named version from the panel's form.
  await openFromPalette(page);
  await page.getByTestId("history-save").click();
  await page.getByTestId("history-name").fill("  First draft  ");
  await page.getByTestId("history-name-save").click();
  await rowNamed(page, "First draft").waitFor();
  // Against the version taken when the space opened, both cards are new.
  await waitFor(
    () => rowNamed(page, "First draft").getByTestId("version-counts").innerText(),
    (text) => text === "2 added",
    15_000,
    "the named version's counts",
  );
  await page.keyboard.press("Escape");
  await panel(page).waitFor({ state: "detached" });

  // Edits after it: one word of the note, the sticky moved.
  await engineCall(page, "notes.save", {
    id: note.id,
    blocks: paragraph("alpha delta gamma"),
  });
  await engineCall(page, "canvas.moveItems", {
    positions: [{ id: sticky.id, x: stickyAt.x + 300, y: stickyAt.y + 200 }],
  });

  // The current state against the named version: the note edited, the sticky moved.
  await openFromPalette(page);
  await page.getByTestId("version-current").click();
  const card = (id) => page.locator(`.history-card[data-id="${id}"]`);
  await waitFor(
    async () => [
      await card(note.id).getAttribute("data-mark"),
      await card(sticky.id).getAttribute("data-mark"),
    ],
    (marks) => marks[0] === "edited" && marks[1] === "moved",
    15_000,
    "the marked cards",
  );
  assert.match(await card(note.id).innerText(), /alpha delta gamma/);
  assert.match(await page.getByTestId("history-changes-pill").innerText(), /1 edited · 1 moved/);
  assert.deepEqual(await axeFindings(page), [], "the space's history");

  // The home canvas's own history: now, with the note's edit named.
  await page.getByTestId("history-folder-history").click();
  await page.getByTestId("item-history").getByText("Canvas history").waitFor();
  await waitFor(
    () => page.getByTestId("item-revision").first().innerText(),
    (text) => text.startsWith("Now") && text.includes("Edited “alpha delta gamma”"),
    15_000,
    "the canvas's newest entry",
  );
  await page.getByRole("button", { name: "Back to space history" }).click();
  await page.getByTestId("history-list").waitFor();

  // Up and down move through the rows, the preview following.
  await page.getByTestId("version-current").focus();
  await page.keyboard.press("ArrowDown");
  await page.getByText("Viewing saved version").waitFor();
  assert.equal(await page.getByTestId("version-row").first().getAttribute("aria-pressed"), "true");
  await page.keyboard.press("ArrowUp");
  await page.getByText("Viewing now").waitFor();
  await page.keyboard.press("Escape");
  await panel(page).waitFor({ state: "detached" });

  // The note's own history from its menu: now against the named version, word by word.
  await page.locator(`.react-flow__node[data-id="${note.id}"]`).click({ button: "right" });
  await page.locator('[data-entry="history"]').click();
  await page.getByTestId("item-history").waitFor();
  const revisions = page.getByTestId("item-revision");
  await waitFor(
    () => revisions.count(),
    (n) => n >= 2,
    15_000,
    "the note's revisions",
  );
  assert.match(await revisions.first().innerText(), /Now[\s\S]*Text changed/);
  const diff = page.getByTestId("block-diff");
  await diff.waitFor();
  assert.deepEqual(await diff.locator("ins").allInnerTexts(), ["delta"]);
  assert.deepEqual(await diff.locator("del").allInnerTexts(), ["beta"]);
  assert.deepEqual(await axeFindings(page), [], "the note's history");

  // Restore the note as it was in the named version.
  await revisions.nth(1).click();
  await page.getByTestId("restore-item").click();
  await page.getByText("Restore this note?").waitFor();
  await page.getByTestId("restore-continue").click();
  await page.getByText("Are you sure?").waitFor();
  await page.getByTestId("restore-confirm").click();
  await waitFor(
    () => noteText(page, note.id),
    (text) => text === "alpha beta gamma",
    15_000,
    "the note restored",
  );
  // The canvas behind the panel shows it at once, and the note's history has the restore.
  await waitFor(
    () => page.locator(`.react-flow__node[data-id="${note.id}"]`).innerText(),
    (text) => text.includes("alpha beta gamma"),
    15_000,
    "the restored note on the canvas",
  );
  // Its newest entry is the restore: "delta" back to "beta".
  await waitFor(
    () => diff.locator("ins").allInnerTexts(),
    (texts) => texts.length === 1 && texts[0] === "beta",
    15_000,
    "the restore in the note's history",
  );
  // The sticky was not touched by the note's restore.
  assert.deepEqual((await itemOf(page, sticky.id)).xynode.position, {
    x: stickyAt.x + 300,
    y: stickyAt.y + 200,
  });

  // The whole space back to the named version: the page reloads on it.
  await page.getByRole("button", { name: "Back to space history" }).click();
  await rowNamed(page, "First draft").click();
  await page.getByTestId("restore-version").click();
  await page.getByText("Restore this version?").waitFor();
  await page.getByTestId("restore-continue").click();
  await page.getByTestId("restore-confirm").click();
  await page.waitForEvent("load");
  await page.locator("body[data-ready='1']").waitFor();
  await waitFor(
    async () => (await itemOf(page, sticky.id))?.xynode.position,
    (at) => at?.x === stickyAt.x && at?.y === stickyAt.y,
    15_000,
    "the sticky back in place",
  );
  await page.locator(`.react-flow__node[data-id="${sticky.id}"]`).waitFor();

  const reasons = async () => {
    await openFromPalette(page);
    await page.getByTestId("history-list").getByText("All saves").click();
    await waitFor(
      () => page.getByTestId("version-meta").allInnerTexts(),
      (texts) => texts.some((text) => text.includes("Before restore")),
      15_000,
      "a Before restore version",
    );
    const texts = await page.getByTestId("version-meta").allInnerTexts();
    await page.keyboard.press("Escape");
    return texts;
  };
  const listed = await reasons();
  assert.ok(
    listed.some((text) => text.includes("Restored version")),
    listed.join("\n"),
  );

  // A reload keeps the restored space and its versions.
  await page.reload();
  await page.locator("body[data-ready='1']").waitFor();
  assert.equal(await noteText(page, note.id), "alpha beta gamma");
  assert.deepEqual((await itemOf(page, sticky.id)).xynode.position, stickyAt);
  assert.ok((await reasons()).some((text) => text.includes("Before restore")));

  // The dark scheme, chosen before the panel draws (its colours are picked when it renders):
  // the list, the preview and a note's diff.
  await page.evaluate(() =>
    document.documentElement.setAttribute("data-mantine-color-scheme", "dark"),
  );
  await openFromPalette(page);
  await rowNamed(page, "First draft").click();
  await card(note.id).click();
  await page.getByTestId("item-history").waitFor();
  await page.getByTestId("item-revision").first().click();
  await page.getByTestId("block-diff").waitFor();
  assert.deepEqual(await axeFindings(page), [], "the note's history, dark");
  await page.getByRole("button", { name: "Back to space history" }).click();
  await page.getByTestId("history-changes-pill").waitFor();
  assert.deepEqual(await axeFindings(page), [], "the space's history, dark");
  assert.deepEqual(session.errors, []);
});
