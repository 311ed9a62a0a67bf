// Accessibility of the canvas in a real browser: axe-core finds no control without a name and
// no other WCAG A/AA fault in the interface's own controls (the canvas, the tool bar, a card's
// toolbar, the sticky styles menu, the context menu), and the keyboard alone reaches every
// toolbar action.
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";
import { browserSession, engineCall, root, waitFor } from "./harness.mjs";

const require = createRequire(path.join(root, "ui/package.json"));
// Evaluated through the browser's debugging channel: the page's security policy refuses
// injected script elements, as it should.
const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const session = browserSession("accessibility");
const ids = {};

// Cards carry colours the user chose; their contrast is the user's, not the interface's.
const USER_COLOURS = [".react-flow__node"];

async function axe(page, { exclude = [] } = {}) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE);
  const result = await page.evaluate(
    (exclude) =>
      window.axe.run(
        {
          include: [document.body],
          exclude: exclude.map((selector) => [selector]),
        },
        {
          runOnly: {
            type: "tag",
            values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"],
          },
          rules: { "color-contrast": { enabled: true } },
        },
      ),
    exclude,
  );
  return result.violations.map((violation) => ({
    rule: violation.id,
    nodes: violation.nodes.map((node) => node.target.join(" ")).slice(0, 5),
    why: violation.nodes.map((node) => node.failureSummary).slice(0, 1),
  }));
}

// Contrast of the cards' own paper is the user's choice; every other rule holds on the cards too.
async function axeInterface(page) {
  const all = await axe(page);
  return all
    .map((violation) =>
      violation.rule === "color-contrast"
        ? {
            ...violation,
            nodes: violation.nodes.filter(
              (target) => !USER_COLOURS.some((card) => target.includes(card)),
            ),
          }
        : violation,
    )
    .filter((violation) => violation.nodes.length > 0);
}

async function open() {
  const page = session.page;
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(session.server.url);
  await page.locator("body[data-ready='1']").waitFor();
  if (ids.sticky === undefined) {
    ids.note = (await engineCall(page, "canvas.addNote", { at: { x: 100, y: 200 } })).id;
    ids.sticky = (await engineCall(page, "canvas.addSticky", { at: { x: 400, y: 200 } })).id;
    await engineCall(page, "canvas.commitText", {
      id: ids.sticky,
      text: "Call back",
    });
    ids.text = (await engineCall(page, "canvas.addText", { at: { x: 700, y: 200 } })).id;
    await engineCall(page, "canvas.commitText", {
      id: ids.text,
      text: "Heading",
    });
    await page.reload();
  }
  await waitFor(
    () => page.locator(".react-flow__node").count(),
    (count) => count >= 3,
    15_000,
    "the cards drawn",
  );
}

async function selectCard(id) {
  const page = session.page;
  await page.locator(`.react-flow__node[data-id="${id}"]`).click({ position: { x: 12, y: 12 } });
  await page.getByTestId("card-toolbar").waitFor();
}

test("axe finds nothing wrong with the canvas, its toolbars and menus, light and dark", async () => {
  const page = session.page;
  const states = {
    canvas: async () => {},
    "sticky toolbar": () => selectCard(ids.sticky),
    "text toolbar": () => selectCard(ids.text),
    "note toolbar": () => selectCard(ids.note),
    "sticky styles menu": async () => {
      await page.keyboard.press("Escape");
      await page.getByTestId("add-sticky").hover();
      await page.getByTestId("sticky-styles").waitFor();
      // Until its fade-in ends, the menu lets the cards behind it show through its text.
      await page.waitForFunction(
        () =>
          getComputedStyle(document.querySelector('[data-testid="sticky-styles"]')).opacity === "1",
      );
    },
    "context menu": async () => {
      await page.mouse.move(5, 5);
      await page.getByTestId("sticky-styles").waitFor({ state: "hidden" });
      await page
        .locator(`.react-flow__node[data-id="${ids.note}"]`)
        .click({ button: "right", position: { x: 12, y: 12 } });
      await page.getByTestId("context-menu").waitFor();
    },
    "search box": async () => {
      await page.keyboard.press("Escape");
      await page.getByTestId("context-menu").waitFor({ state: "hidden" });
      await page.getByTestId("search-button").click();
      await page.getByTestId("search-dialog").waitFor();
    },
  };
  for (const scheme of ["light", "dark"]) {
    await open();
    await page.evaluate((value) => {
      document.documentElement.setAttribute("data-mantine-color-scheme", value);
    }, scheme);
    for (const [state, reach] of Object.entries(states)) {
      await reach();
      assert.deepEqual(
        await axeInterface(page),
        [],
        `axe violations with the ${state} shown (${scheme})`,
      );
    }
    await page.keyboard.press("Escape");
  }
});

// Tab from the start of the page and collect what takes focus, until focus comes round again.
async function tabOrder(page, limit = 120) {
  await page.evaluate(() => {
    for (const element of document.querySelectorAll("[data-tab-seen]")) {
      element.removeAttribute("data-tab-seen");
    }
    document.activeElement?.blur();
  });
  const seen = [];
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press("Tab");
    const mark = await page.evaluate((index) => {
      const element = document.activeElement;
      if (element === null || element === document.body) return null;
      if (element.hasAttribute("data-tab-seen")) return "again";
      element.setAttribute("data-tab-seen", String(index));
      return "new";
    }, i);
    if (mark === "again") break;
    if (mark === "new") seen.push(i);
  }
  return seen.length;
}

test("the keyboard alone reaches every action of the tool bar and of a card's toolbar", async () => {
  const page = session.page;
  await open();
  await selectCard(ids.sticky);
  await tabOrder(page);
  const missed = await page.evaluate(() => {
    const controls = document.querySelectorAll(
      '[role="toolbar"] button:not(:disabled), [role="toolbar"] input:not(:disabled):not([type="hidden"])',
    );
    return Array.from(controls)
      .filter((control) => !control.hasAttribute("data-tab-seen"))
      .map(
        (control) =>
          control.getAttribute("aria-label") ??
          control.getAttribute("data-testid") ??
          control.outerHTML.slice(0, 80),
      );
  });
  const reached = await page.evaluate(
    () => document.querySelectorAll('[role="toolbar"] [data-tab-seen]').length,
  );
  assert.ok(reached > 0, "some toolbar control took focus");
  assert.deepEqual(missed, [], "toolbar controls the Tab key never reaches");
  // Every focusable control shows where the focus is.
  const unmarked = await page.evaluate(() => {
    const bare = [];
    for (const control of document.querySelectorAll('[role="toolbar"] [data-tab-seen]')) {
      control.focus({ focusVisible: true });
      const style = getComputedStyle(control);
      const ringed = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
      if (!ringed && style.boxShadow === "none") bare.push(control.getAttribute("aria-label"));
    }
    return bare;
  });
  assert.deepEqual(unmarked, [], "controls without a visible focus mark");
});
