// Writing in a note in a real browser: a new note card opened with Enter, a heading, bold
// text and a checklist typed with the editor's shortcuts, closed with Escape; after a reload
// the card shows the note's title and text, and reopening the note shows what was typed, read
// back from the engine.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, screenshotPath, waitFor } from "./harness.mjs";

const session = browserSession("note-editor");

async function openFresh() {
  await session.page.goto(session.server.url);
  await session.page.locator("body[data-ready='1']").waitFor();
}

const editor = () => session.page.locator(".note-view .bn-editor");

// Resolves once the open note's editor has the keyboard.
function editorFocused() {
  return waitFor(
    () => editor().evaluate((element) => element.contains(document.activeElement)),
    (focused) => focused,
    15_000,
    "the editor to take the focus",
  );
}

// The stored note's blocks, reduced to what the test typed: kind, text and checked state.
function outline(blocks) {
  return blocks
    .filter((block) => Array.isArray(block.content) && block.content.length > 0)
    .map((block) => ({
      type: block.type,
      text: block.content.map((item) => item.text).join(""),
      ...(block.type === "heading" ? { level: block.props.level } : {}),
      ...(block.type === "checkListItem" ? { checked: block.props.checked } : {}),
    }));
}

// N adds a note card and selects it; resolves with its id once the engine has it.
async function addNoteWithKey(page) {
  const before = (await engineCall(page, "document.snapshot")).root.items.length;
  await page.keyboard.press("n");
  const items = await waitFor(
    async () => (await engineCall(page, "document.snapshot")).root.items,
    (list) => list.length === before + 1,
    15_000,
    "the new note card",
  );
  return items.at(-1).id;
}

// Types a level-1 heading, then "Pack the **warm** coat" and `rest` in the next paragraph.
async function typeHeadingAndBold(page, heading, rest) {
  await page.keyboard.type(`# ${heading}`);
  await page.keyboard.press("Enter");
  await page.keyboard.type("Pack the ");
  await page.keyboard.press("Control+b");
  await page.keyboard.type("warm");
  await page.keyboard.press("Control+b");
  await page.keyboard.type(` coat${rest}`);
}

test("a note is written in its editor, saved by the engine and shown again after a reload", async () => {
  const page = session.page;
  await openFresh();
  // Enter opens the new note, with the cursor in its text.
  const noteId = await addNoteWithKey(page);
  const card = page.locator(`.react-flow__node[data-id="${noteId}"]`);
  await card.waitFor();
  assert.match(await card.innerText(), /Empty note — click to write/);
  await page.keyboard.press("Enter");
  await editor().waitFor();
  await editorFocused();

  await typeHeadingAndBold(page, "Weekend plan", "");
  await page.keyboard.press("Enter");
  await page.keyboard.type("[] Book the train");
  await page.screenshot({ path: screenshotPath("note-editor-typed.png") });

  // Escape closes the note; closing sends the last change.
  await page.keyboard.press("Escape");
  await page.locator(".note-view").waitFor({ state: "detached" });
  const expected = [
    { type: "heading", text: "Weekend plan", level: 1 },
    { type: "paragraph", text: "Pack the warm coat" },
    { type: "checkListItem", text: "Book the train", checked: false },
  ];
  const note = await waitFor(
    () => engineCall(page, "notes.get", { id: noteId }),
    (value) =>
      value !== null &&
      Array.isArray(value.blocks) &&
      JSON.stringify(outline(value.blocks)) === JSON.stringify(expected),
    15_000,
    "the note's blocks in the engine",
  );
  const paragraph = note.blocks.find((block) => block.type === "paragraph");
  assert.deepEqual(
    paragraph.content.map((item) => [item.text, item.styles.bold === true]),
    [
      ["Pack the ", false],
      ["warm", true],
      [" coat", false],
    ],
  );
  // The engine wrote the Markdown and the index entry itself.
  assert.match(note.markdown, /^# Weekend plan/);
  assert.match(note.markdown, /\*\*warm\*\*/);
  const index = await engineCall(page, "notes.index");
  assert.match(index[noteId].preview, /Book the train/);

  // The card shows the new text without a reload.
  await waitFor(
    () => card.innerText(),
    (text) => text.includes("Weekend plan") && text.includes("Book the train"),
    15_000,
    "the card's new text",
  );

  await openFresh();
  await card.waitFor();
  const shown = await card.innerText();
  assert.match(shown, /^Weekend plan/);
  assert.match(shown, /Pack the warm coat/);
  assert.doesNotMatch(shown, /Empty note/);

  // Double-click opens it again, with everything as typed.
  await card.dblclick();
  await editor().waitFor();
  await page.locator(".note-view .bn-editor h1").filter({ hasText: "Weekend plan" }).waitFor();
  assert.equal(await page.locator(".note-view .bn-editor strong").innerText(), "warm");
  const checkbox = page.locator(".note-view .bn-editor input[type='checkbox']");
  assert.equal(await checkbox.count(), 1);
  assert.equal(await checkbox.isChecked(), false);
  assert.match(await editor().innerText(), /Book the train/);
  assert.equal(await page.locator(".note-view__title").innerText(), "Weekend plan");

  // The close button closes it too; with nothing typed, the note stays as it was.
  await page.locator("[data-testid='note-view-close']").click();
  await page.locator(".note-view").waitFor({ state: "detached" });
  const again = await engineCall(page, "notes.get", { id: noteId });
  assert.deepEqual(outline(again.blocks), expected);

  // Ctrl+Enter opens the selected note as well.
  await card.click();
  await page.keyboard.press("Control+Enter");
  await editor().waitFor();
  await page.keyboard.press("Escape");
  await page.locator(".note-view").waitFor({ state: "detached" });
  assert.deepEqual(session.errors, []);
});

test("[[ links a note to another: found by its title, or made new, and opened by a click", async () => {
  const page = session.page;
  await openFresh();
  // The note written above is "Weekend plan"; a second note links to it.
  const target = (await engineCall(page, "document.snapshot")).root.items.find(
    (item) => item.xynode.type === "blockNote",
  );
  const made = await engineCall(page, "canvas.addNote", { name: "Links" });
  const card = page.locator(`.react-flow__node[data-id="${made.id}"]`);
  await card.waitFor();
  await card.dblclick();
  await editor().waitFor();
  await editorFocused();

  await page.keyboard.type("See [[week");
  // Enter takes the highlighted item, once the list for the whole query highlights the note.
  const found = page.locator(".bn-suggestion-menu-item[aria-selected='true']", {
    hasText: "Weekend plan",
  });
  await found.waitFor();
  await page.keyboard.press("Enter");
  const link = editor().locator("[data-testid='wiki-link']");
  await link.waitFor();
  assert.equal(await link.innerText(), "Weekend plan");

  // A title no note has: the last item makes the note beside this one and links to it.
  await page.keyboard.type("and [[Packing list");
  const create = page.locator(".bn-suggestion-menu-item", {
    hasText: "Create “Packing list”",
  });
  await create.waitFor();
  await create.click();
  await waitFor(
    () => link.count(),
    (count) => count === 2,
    15_000,
    "the second link",
  );
  const saved = await waitFor(
    () => engineCall(page, "notes.get", { id: made.id }),
    (note) => note !== null && note.links.length === 2,
    15_000,
    "the links to be stored",
  );
  const items = (await engineCall(page, "document.snapshot")).root.items;
  const packing = items.find((item) => item.name === "Packing list");
  assert.ok(packing, "the new note's card");
  assert.deepEqual(saved.links, [target.id, packing.id]);
  assert.match(saved.markdown, new RegExp(`\\[Weekend plan\\]\\(#wiki/${target.id}\\)`));

  // Ctrl+click opens the linked note in place of this one; a plain click reveals it on its
  // canvas (the note closes, the card is selected and highlighted).
  await link.first().click({ modifiers: ["Control"] });
  await waitFor(
    () => page.locator(".note-view__title").innerText(),
    (title) => title === "Weekend plan",
    15_000,
    "the linked note to open",
  );
  await page.keyboard.press("Escape");
  await page.locator(".note-view").waitFor({ state: "detached" });
  await card.dblclick();
  await link.first().waitFor();
  await link.first().click();
  await page.locator(".note-view").waitFor({ state: "detached" });
  const revealed = page.locator(`.react-flow__node[data-id="${target.id}"]`);
  await waitFor(
    () => revealed.getAttribute("class"),
    (names) => names.includes("card--revealed") && names.includes("selected"),
    15_000,
    "the linked note's card to be revealed",
  );
  assert.deepEqual(session.errors, []);
});

// The stored note's blocks, reduced to kind, text (wiki links by their label) and nesting.
function shape(blocks) {
  const text = (content) =>
    Array.isArray(content)
      ? content
          .map((item) =>
            item.type === "wikiLink"
              ? `[[${item.props.label}]]`
              : item.type === "link"
                ? `<${item.href}|${text(item.content)}>`
                : item.text,
          )
          .join("")
      : content?.type === "tableContent"
        ? content.rows.map((row) => row.cells.map((cell) => text(cell.content ?? cell))).join(";")
        : "";
  return blocks.map((block) => `${block.type}:${text(block.content)}`);
}

test("a whole note: styles, a link, a checklist, a wiki link and a table, stored as Markdown and undone on the canvas", async () => {
  const page = session.page;
  await openFresh();
  // The linked note lives in a folder: a click on its link opens that folder's canvas.
  const folder = await engineCall(page, "canvas.addFolder", { name: "Travel" });
  const guide = await engineCall(page, "canvas.addNote", {
    canvasId: folder.id,
    name: "Lyon guide",
  });
  const noteId = await addNoteWithKey(page);
  const cards = (await engineCall(page, "document.snapshot")).root.items.length;
  await page.keyboard.press("Enter");
  await editor().waitFor();
  await editorFocused();

  await typeHeadingAndBold(page, "Trip notes", " and read the guide");
  // The formatting toolbar's link button turns the selected word into a link.
  for (let i = 0; i < "guide".length; i++) await page.keyboard.press("Shift+ArrowLeft");
  await page.locator("[data-test='createLink']").click();
  await page.keyboard.type("https://example.org/guide");
  await page.keyboard.press("Enter");
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("[] Book the train");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter"); // an empty checklist item ends the list
  await page.keyboard.type("Sights: [[Lyon");
  // Enter takes the highlighted item: wait until the list for "Lyon" highlights the note (an
  // earlier list, for a shorter query, may still show another item first).
  await page
    .locator(".bn-suggestion-menu-item[aria-selected='true']", { hasText: "Lyon guide" })
    .waitFor();
  await page.keyboard.press("Enter");
  await editor().locator("[data-testid='wiki-link']").waitFor();
  // The menu closes after the link is in; an Enter before that would be the menu's.
  await page.locator(".bn-suggestion-menu").waitFor({ state: "detached" });
  await page.keyboard.press("Enter");
  await page.keyboard.type("/table");
  await page.locator(".bn-suggestion-menu-item", { hasText: "Table" }).first().waitFor();
  await page.keyboard.press("Enter");
  for (const cell of ["Day", "Place", "Plan", "Mon", "Lyon", "Old town | river"]) {
    await page.keyboard.type(cell);
    await page.keyboard.press("Tab");
  }
  // Ctrl+Z inside the editor is the editor's own: the canvas keeps its cards.
  // (The pauses keep "x" an undo step of its own.)
  await page.waitForTimeout(700);
  await page.keyboard.type("x");
  await page.waitForTimeout(700);
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Escape");
  await page.locator(".note-view").waitFor({ state: "detached" });

  const expectedShape = [
    "heading:Trip notes",
    "paragraph:Pack the warm coat and read the <https://example.org/guide|guide>",
    "checkListItem:Book the train",
    "paragraph:Sights: [[Lyon guide]] ",
    "table:Day,Place,Plan;Mon,Lyon,Old town | river",
  ];
  const note = await waitFor(
    () => engineCall(page, "notes.get", { id: noteId }),
    (value) =>
      value !== null && JSON.stringify(shape(value.blocks)) === JSON.stringify(expectedShape),
    15_000,
    "the note's blocks in the engine",
  );
  assert.equal((await engineCall(page, "document.snapshot")).root.items.length, cards);
  // The engine wrote the Markdown by its rules: bold, the link, a checklist item, the wiki
  // link's address, and a table with an empty header row, 10-wide columns and an escaped bar.
  assert.equal(
    note.markdown,
    [
      "# Trip notes",
      "",
      "Pack the **warm** coat and read the [guide](https://example.org/guide)",
      "",
      "* [ ] Book the train",
      "",
      // (the space the link suggestion puts after a link is kept)
      `Sights: [Lyon guide](#wiki/${guide.id}) `,
      "",
      "|            |            |                   |",
      "| ---------- | ---------- | ----------------- |",
      "| Day        | Place      | Plan              |",
      "| Mon        | Lyon       | Old town \\| river |",
      "",
    ].join("\n"),
  );
  assert.deepEqual(note.links, [guide.id]);

  // After a reload the card shows the title and the preview.
  await openFresh();
  const card = page.locator(`.react-flow__node[data-id="${noteId}"]`);
  await card.waitFor();
  const shown = await card.innerText();
  assert.match(shown, /^Trip notes/);
  assert.match(shown, /Pack the warm coat/);

  // A click on the wiki link opens the folder's canvas and reveals the linked note there.
  await card.dblclick();
  await editor().locator("[data-testid='wiki-link']").click();
  await page.locator(`.screen[data-canvas-id="${folder.id}"]`).waitFor();
  await page.locator(".note-view").waitFor({ state: "detached" });
  const guideCard = page.locator(`.react-flow__node[data-id="${guide.id}"]`);
  await waitFor(
    () => guideCard.getAttribute("class"),
    (names) => names?.includes("card--revealed") && names.includes("selected"),
    15_000,
    "the linked note revealed in its folder",
  );
  await page.screenshot({ path: screenshotPath("note-link-revealed.png") });
  assert.match(await page.locator("[data-testid='canvas-path']").innerText(), /Travel/);

  // Back on the home canvas, Ctrl+Z undoes the last canvas step (adding the note card): the
  // note's text is not part of the canvas's history, so redo brings the card back with it.
  await page.locator("[data-testid='canvas-path'] button").first().click();
  await page.locator(".screen[data-canvas-id='root']").waitFor();
  await page.locator("[data-testid='canvas']").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Control+z");
  await card.waitFor({ state: "detached" });
  await page.keyboard.press("Control+Shift+z");
  await card.waitFor();
  assert.match(await card.innerText(), /Trip notes/);
  const again = await engineCall(page, "notes.get", { id: noteId });
  assert.equal(again.markdown, note.markdown);
  assert.deepEqual(session.errors, []);
});

// In a long note the editor lets the browser skip laying out the blocks out of sight; every way
// the cursor reaches a block (a new block by Enter, a jump to the start, a click after
// scrolling, a paste, an undo, arrow keys) must still take the keys typed at once after it.
test("every key typed into a long note is kept, wherever the cursor went just before", async () => {
  const page = session.page;
  await openFresh();
  const lines = Array.from({ length: 400 }, (_, i) => `Line ${i}`);
  const made = await engineCall(page, "canvas.addNote", { name: "Long" });
  const { blocks } = await engineCall(page, "notes.markdownToBlocks", {
    markdown: lines.join("\n\n"),
  });
  await engineCall(page, "notes.save", { id: made.id, blocks });
  await openFresh();
  const card = page.locator(`.react-flow__node[data-id="${made.id}"]`);
  await card.dblclick();
  await editor().waitFor();
  await editorFocused();
  // The cursor starts at the end of the last line.
  await page.waitForFunction(() => window.getSelection()?.focusNode?.textContent === "Line 399");

  // Puts the cursor at the end of the line that reads `text`, by a click (which scrolls to it).
  // Apart from the last click by more than the editor's double-click time: the pointer stays
  // where it was while the text scrolls, and a second click there would select a word.
  const clickLineEnd = async (text) => {
    await page.waitForTimeout(600);
    await editor()
      .locator(".bn-inline-content", { hasText: new RegExp(`^${text}$`) })
      .click();
    await page.keyboard.press("End");
  };
  // A paste of `html` as the clipboard gives it. (Not right after a key that moved the cursor
  // alone: the editor takes that move a moment later, and a paste comes after it.)
  const paste = (html) =>
    page.evaluate((value) => {
      const data = new DataTransfer();
      data.setData("text/html", value);
      document.activeElement.dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
      );
    }, html);
  let landed;
  const steps = [
    {
      what: "a new block made by Enter",
      act: () => page.keyboard.press("Enter"),
      typed: "after Enter",
      expect: (list) => list.push("after Enter"),
    },
    {
      what: "a block after a heading made by typing",
      act: async () => {
        await page.keyboard.press("Enter");
        await page.keyboard.type("# Part two");
        await page.keyboard.press("Enter");
      },
      typed: "Pack the coat",
      expect: (list) => list.push("Part two", "Pack the coat"),
    },
    {
      what: "the start of the note",
      act: () => page.keyboard.press("Control+Home"),
      typed: "Top ",
      expect: (list) => (list[0] = `Top ${list[0]}`),
    },
    {
      what: "a line clicked after scrolling to it",
      act: () => clickLineEnd("Line 200"),
      typed: " clicked",
      expect: (list) => (list[200] += " clicked"),
    },
    {
      // Two paragraphs: the second a new block, where the cursor ends.
      what: "the end of a paste",
      act: async () => {
        await clickLineEnd("Line 300");
        await page.keyboard.type("!");
        await paste("<p>pasted one</p><p>pasted two</p>");
      },
      typed: " then typed",
      expect: (list) => {
        list[300] += "!pasted one";
        list.splice(301, 0, "pasted two then typed");
      },
    },
    {
      what: "lines reached with arrow keys",
      act: async () => {
        await clickLineEnd("Line 100");
        for (let i = 0; i < 6; i += 1) await page.keyboard.press("ArrowDown");
        await page.keyboard.press("End");
      },
      typed: " below",
      expect: (list) => (list[106] += " below"),
    },
    {
      // Where a page down lands depends on the window; the keys must go to that line.
      what: "a line reached with Page Down",
      act: async () => {
        await clickLineEnd("Line 120");
        await page.keyboard.press("PageDown");
        await page.keyboard.press("PageDown");
        await page.keyboard.press("End");
        landed = await page.evaluate(() => window.getSelection()?.focusNode?.textContent);
      },
      typed: " paged",
      expect: (list) => {
        const line = list.indexOf(landed);
        assert.ok(line > 120, `Page Down went down from line 120, to ${landed}`);
        list[line] += " paged";
      },
    },
    {
      what: "an undo far from the cursor",
      act: async () => {
        await clickLineEnd("Line 50");
        await page.keyboard.type("!");
        await page.keyboard.press("Control+End");
        await page.keyboard.type("?");
        await page.waitForTimeout(600);
        // Undoes "?" at the end; the cursor goes back there, then undoes "!" far above.
        await page.keyboard.press("Control+z");
        await page.keyboard.press("Control+z");
      },
      typed: " undone",
      expect: (list) => (list[50] += " undone"),
    },
  ];
  const expected = [...lines];
  for (const step of steps) {
    await step.act();
    await page.keyboard.type(step.typed);
    step.expect(expected);
    // What the editor shows, block by block, before the next step moves elsewhere.
    const shown = await editor().locator(".bn-inline-content").allTextContents();
    assert.deepEqual(
      shown.filter((text) => !expected.includes(text)),
      [],
      `after typing at ${step.what}`,
    );
  }

  await page.keyboard.press("Escape");
  await page.locator(".note-view").waitFor({ state: "detached" });
  const texts = (value) =>
    value.blocks
      .map((block) =>
        Array.isArray(block.content) ? block.content.map((item) => item.text).join("") : "",
      )
      .filter((text) => text !== "");
  const note = await waitFor(
    () => engineCall(page, "notes.get", { id: made.id }),
    (value) => value !== null && JSON.stringify(texts(value)) === JSON.stringify(expected),
    15_000,
    "every typed key in the stored note",
  );
  assert.deepEqual(texts(note), expected);
  assert.deepEqual(session.errors, []);
});
