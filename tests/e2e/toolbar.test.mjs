// The tool bar in a real browser: the "More tools" menu adds a section (its title typed in
// place) and pictures from the picker; a narrow window moves folder, arrow, undo and redo into
// that menu; the position preference puts the bar upright on the left.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, waitFor } from "./harness.mjs";

// A picture shipped by Debian (debconf), not made here.
const PICTURE = "/usr/share/pixmaps/debian-logo.png";

const session = browserSession("toolbar");

async function rootItems() {
  return (await engineCall(session.page, "document.snapshot")).root.items;
}

async function openFresh() {
  const page = session.page;
  await page.goto(session.server.url);
  await page.getByTestId("more-tools").waitFor();
}

test("More tools adds a section named in place and pictures from the picker", async () => {
  const page = session.page;
  await openFresh();
  await page.getByTestId("more-tools").click();
  await page.getByTestId("add-section").click();
  const editor = page.getByTestId("name-editor");
  await editor.waitFor();
  await editor.fill("Plan");
  await editor.press("Enter");
  await waitFor(
    rootItems,
    (items) => items.some((item) => item.xynode.type === "section" && item.name === "Plan"),
    15_000,
    "the named section",
  );

  await page.getByTestId("more-tools").click();
  const chooser = page.waitForEvent("filechooser");
  await page.getByTestId("add-image").click();
  await (await chooser).setFiles(PICTURE);
  const items = await waitFor(
    rootItems,
    (list) => list.some((item) => item.xynode.type === "image"),
    30_000,
    "the picture card",
  );
  const picture = items.find((item) => item.xynode.type === "image");
  assert.equal(picture.xynode.data.fileName, "debian-logo.png");
  assert.equal(picture.xynode.data.mimeType, "image/png");
  assert.deepEqual(session.errors, []);
});

test("a narrow window keeps folder, arrow, undo and redo in More tools", async () => {
  const page = session.page;
  const cases = [
    // [window width, in the bar, in the menu]
    [1280, ["add-folder", "arrow-tool", "undo", "redo"], []],
    [860, ["add-folder", "arrow-tool"], ["menu-undo", "menu-redo"]],
    [700, [], ["menu-add-folder", "menu-arrow-tool", "menu-undo", "menu-redo"]],
  ];
  try {
    for (const [width, bar, menu] of cases) {
      await page.setViewportSize({ width, height: 800 });
      await openFresh();
      for (const id of ["add-folder", "arrow-tool", "undo", "redo"]) {
        assert.equal(
          await page.getByTestId(id).count(),
          bar.includes(id) ? 1 : 0,
          `${width}: ${id}`,
        );
      }
      await page.getByTestId("more-tools").click();
      await page.getByTestId("more-tools-menu").waitFor();
      for (const id of ["menu-add-folder", "menu-arrow-tool", "menu-undo", "menu-redo"]) {
        assert.equal(
          await page.getByTestId(id).count(),
          menu.includes(id) ? 1 : 0,
          `${width}: ${id}`,
        );
      }
      if (menu.includes("menu-add-folder")) {
        const before = (await rootItems()).length;
        await page.getByTestId("menu-add-folder").click();
        await waitFor(rootItems, (items) => items.length === before + 1, 15_000, "the folder");
      } else {
        await page.keyboard.press("Escape");
      }
    }
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
});

test("the position preference puts the tool bar upright on the left", async () => {
  const page = session.page;
  await openFresh();
  await page.evaluate(() => localStorage.setItem("quorvel:toolbar-position", "left"));
  try {
    await openFresh();
    const box = await page.locator(".toolbar").boundingBox();
    assert.ok(box.x < 40, `at the left edge: ${box.x}`);
    assert.ok(box.height > box.width * 3, `upright: ${box.width} × ${box.height}`);
    // Its menus open to the right of it.
    await page.getByTestId("more-tools").click();
    const menu = await page.getByTestId("more-tools-menu").boundingBox();
    assert.ok(menu.x >= box.x + box.width, "the menu opens beside the bar");
  } finally {
    await page.evaluate(() => localStorage.removeItem("quorvel:toolbar-position"));
  }
});

test("with several cards selected the dock takes the bar's place and collapses them", async () => {
  const page = session.page;
  await openFresh();
  const at = (x) => ({ at: { x, y: 420 } });
  const a = (await engineCall(page, "canvas.addSticky", at(100))).id;
  const b = (await engineCall(page, "canvas.addSticky", at(400))).id;
  const node = (id) => page.locator(`.react-flow__node[data-id="${id}"]`);
  await node(b).waitFor();
  await node(a).click({ modifiers: ["Shift"] });
  await node(b).click({ modifiers: ["Shift"] });
  const dock = page.getByTestId("selection-dock");
  await dock.getByText("2 selected").waitFor();
  assert.equal(await page.getByTestId("more-tools").count(), 0, "the tool bar gave way");
  const collapsed = async () => {
    const items = await rootItems();
    return [a, b].map((id) => items.find((item) => item.id === id)?.collapsed === true);
  };
  await dock.getByRole("button", { name: "Collapse selected" }).click();
  await waitFor(collapsed, (both) => both.every(Boolean), 15_000, "both collapsed");
  await dock.getByRole("button", { name: "Expand selected" }).click();
  await waitFor(collapsed, (both) => both.every((one) => !one), 15_000, "both expanded");
  await page.keyboard.press("Escape");
  await page.getByTestId("more-tools").waitFor();
});

test("a hovered colour shows on the cards and goes when the pointer leaves; a click keeps it", async () => {
  const page = session.page;
  await openFresh();
  // On an emptied canvas the card opens at a readable size.
  const ids = (await rootItems()).map((item) => item.id);
  await engineCall(page, "canvas.removeItems", { ids });
  const id = (await engineCall(page, "canvas.addSticky", { at: { x: 300, y: 200 } })).id;
  await openFresh();
  const card = page.locator(`.react-flow__node[data-id="${id}"] .card--sticky`);
  await card.waitFor();
  const drawn = () => card.evaluate((element) => getComputedStyle(element).backgroundColor);
  const stored = async () => (await rootItems()).find((item) => item.id === id).xynode.data.color;
  const before = await drawn();
  const storedBefore = await stored();
  await page.keyboard.press("Escape");
  await card.click({ modifiers: ["Shift"] });
  await page.keyboard.press("Shift+C");
  const swatch = page.locator('[data-testid="color-popover"] [data-color="blue"]');
  await swatch.hover();
  await waitFor(drawn, (color) => color !== before, 10_000, "the hovered colour drawn");
  assert.equal(await stored(), storedBefore, "the engine is not asked while hovering");
  await page.mouse.move(5, 5);
  await waitFor(drawn, (color) => color === before, 10_000, "the colour back");
  await swatch.hover();
  await swatch.click();
  await waitFor(stored, (color) => color === "blue", 10_000, "the chosen colour stored");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Control+z");
  await waitFor(stored, (color) => color === storedBefore, 10_000, "one undo step back");
});

test("excerpts with other cards are grouped from the toolbar above them; the group's colour and lock", async () => {
  const page = session.page;
  const ids = (await rootItems()).map((item) => item.id);
  await engineCall(page, "canvas.removeItems", { ids });
  const add = async (x, type, data) =>
    (await engineCall(page, "canvas.addCard", { type, data, at: { x, y: 200 } })).id;
  const excerpt = await add(100, "excerpt", { text: "A quoted line" });
  const sticky = await add(500, "sticky", { text: "Why?" });
  await openFresh();
  const node = (id) => page.locator(`.react-flow__node[data-id="${id}"]`);
  await node(sticky).waitFor();
  await node(excerpt).click({ modifiers: ["Shift"] });
  await node(sticky).click({ modifiers: ["Shift"] });
  const bar = page.getByTestId("excerpt-toolbar");
  await bar.getByTestId("group-button").click();
  const grouped = await waitFor(
    rootItems,
    (items) =>
      items.some((item) => item.xynode.type === "section" && item.xynode.data.fit === true),
    15_000,
    "the group",
  );
  const group = grouped.find((item) => item.xynode.type === "section");
  // The group's title opens for typing; once named, its toolbar offers colour and lock.
  await page.getByTestId("name-editor").press("Enter");
  await bar.getByTestId("group-colors").waitFor();
  await bar.locator('[data-color="#cfe3fb"]').click();
  await bar.getByTestId("group-lock").click();
  await waitFor(
    rootItems,
    (items) => {
      const now = items.find((item) => item.id === group.id);
      return now?.xynode.data.color === "#cfe3fb" && now.locked === true;
    },
    15_000,
    "the group coloured and locked",
  );
});

test("the theme commands set the theme, kept across a reload", async () => {
  const page = session.page;
  await openFresh();
  const scheme = () =>
    page.evaluate(() => [
      document.documentElement.getAttribute("data-mantine-color-scheme"),
      localStorage.getItem("quorvel:theme"),
    ]);
  const run = async (query, title) => {
    await page.keyboard.press("Control+k");
    const dialog = page.getByTestId("search-dialog");
    await dialog.locator(".search__input").fill(query);
    await dialog.getByTestId("search-row").first().getByText(title).waitFor();
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
  };
  assert.deepEqual(await scheme(), ["light", null], "the system's (light here) by default");
  await run(">theme dark", "Theme: Dark");
  await waitFor(scheme, (now) => now[0] === "dark" && now[1] === "dark", 10_000, "dark");
  await openFresh();
  assert.deepEqual(await scheme(), ["dark", "dark"], "kept across a reload");
  await run(">theme match", "Theme: Match system");
  await waitFor(scheme, (now) => now[0] === "light" && now[1] === null, 10_000, "the system's");
});
