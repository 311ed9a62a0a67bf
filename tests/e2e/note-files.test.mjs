// Files in notes, in a real browser against `orvane serve`: a PDF block added from the slash
// menu takes a real PDF through its "Upload PDF" field, which is stored in the space and
// referenced as asset:<id>, shown in an inline frame and again after a reload; a file that is
// not a PDF is refused with a message; a PDF the space does not hold says so; a picture pasted
// into the text is stored and referenced the same way, never kept as a blob: or data: address.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import { test } from "node:test";
import zlib from "node:zlib";
import { browserSession, engineCall, screenshotPath, tempDir, waitFor } from "./harness.mjs";

const session = browserSession("note-files");

// A real PDF from Debian's shared-mime-info (scripts/setup installs it): the package's own
// 17-page reference document, 140 KB, the one PDF in its documentation folder.
const PDF_DIR = "/usr/share/doc/shared-mime-info";
const PDF_NAME = fs.readdirSync(PDF_DIR).find((name) => name.endsWith(".pdf"));
const PDF = `${PDF_DIR}/${PDF_NAME}`;

async function openFresh() {
  await session.page.goto(session.server.url);
  await session.page.locator("body[data-ready='1']").waitFor();
}

const editor = () => session.page.locator(".note-view .bn-editor");

// Opens the note card `id` in its editor, with the cursor in its text.
async function openNote(id) {
  const page = session.page;
  await page.locator(`.react-flow__node[data-id="${id}"]`).dblclick();
  await editor().waitFor();
  await waitFor(
    () => editor().evaluate((element) => element.contains(document.activeElement)),
    (focused) => focused,
    15_000,
    "the editor to take the focus",
  );
}

async function closeNote() {
  await session.page.keyboard.press("Escape");
  await session.page.locator(".note-view").waitFor({ state: "detached" });
}

// The stored note's blocks of one kind.
async function storedBlocks(noteId, type) {
  const note = await engineCall(session.page, "notes.get", { id: noteId });
  return (note?.blocks ?? []).filter((block) => block.type === type);
}

// What the page reads at a frame's address: its type, first bytes and length.
function readInPage(src) {
  return session.page.evaluate(async (address) => {
    const response = await fetch(address);
    const bytes = new Uint8Array(await response.arrayBuffer());
    return {
      type: response.headers.get("Content-Type"),
      head: String.fromCharCode(...bytes.subarray(0, 5)),
      size: bytes.length,
    };
  }, src);
}

// Chooses `file` in the file field of the open file panel, found by its label.
async function chooseFile(label, file) {
  const page = session.page;
  const [chooser] = await Promise.all([
    page.waitForEvent("filechooser"),
    page.locator(".bn-panel").getByText(label, { exact: true }).click(),
  ]);
  await chooser.setFiles(file);
}

test("a PDF uploaded into a PDF block is stored in the space and shown in its frame, also after a reload", async () => {
  const page = session.page;
  const bytes = fs.readFileSync(PDF);
  const id = crypto.createHash("sha256").update(bytes).digest("hex");
  await openFresh();
  const made = await engineCall(page, "canvas.addNote", { name: "Reading" });
  await page.locator(`.react-flow__node[data-id="${made.id}"]`).waitFor();
  await openNote(made.id);

  await page.keyboard.type("/pdf");
  const item = page.locator(".bn-suggestion-menu-item", { hasText: "PDF" });
  await item.waitFor();
  await item.click();
  const block = editor().locator("[data-content-type='pdf']");
  await block.waitFor();
  assert.equal(await block.locator(".bn-add-file-button-text").innerText(), "Add PDF");

  // A file that is not a PDF is refused, with the reason.
  const scratch = tempDir("note-files");
  const text = `${scratch}/notes.txt`;
  fs.writeFileSync(text, "Not a PDF at all.\n");
  await chooseFile("Upload PDF", text);
  const alert = page.locator(".note-editor [role='alert']");
  await alert.waitFor();
  assert.match(await alert.innerText(), /“notes\.txt” was not added\. This block can’t show/);
  // The empty block reaches the engine with the editor's next save (300 ms after the change).
  const empty = await waitFor(
    () => storedBlocks(made.id, "pdf"),
    (pdfs) => pdfs.length === 1,
    15_000,
    "the PDF block to be saved",
  );
  assert.deepEqual(
    empty.map((pdf) => pdf.props.url),
    [""],
    "the block stays empty",
  );
  fs.rmSync(scratch, { recursive: true, force: true });

  // The file panel is still open on the block; the PDF goes in through the same field.
  if ((await page.locator(".bn-panel").count()) === 0) {
    await block.locator(".bn-add-file-button").click();
  }
  await chooseFile("Upload PDF", PDF);
  const [stored] = await waitFor(
    () => storedBlocks(made.id, "pdf"),
    (blocks) => blocks.length === 1 && blocks[0].props.url !== "",
    15_000,
    "the PDF block with its file",
  );
  assert.equal(stored.props.url, `asset:${id}`, "referenced by the SHA-256 of its bytes");
  assert.equal(stored.props.name, PDF_NAME);
  const note = await engineCall(page, "notes.get", { id: made.id });
  assert.match(
    note.markdown,
    new RegExp(`\\[${PDF_NAME.replaceAll(".", "\\.")}\\]\\(asset:${id}\\)`),
  );

  const frame = editor().locator("iframe.note-pdf__frame");
  await frame.waitFor();
  assert.equal(await frame.getAttribute("title"), PDF_NAME);
  const src = await frame.getAttribute("src");
  assert.match(src, /^blob:/);
  assert.deepEqual(await readInPage(src), {
    type: "application/pdf",
    head: "%PDF-",
    size: bytes.length,
  });
  await page.screenshot({ path: screenshotPath("note-files-pdf.png") });
  await closeNote();

  await openFresh();
  await openNote(made.id);
  const again = editor().locator("iframe.note-pdf__frame");
  await again.waitFor();
  const read = await readInPage(await again.getAttribute("src"));
  assert.equal(read.head, "%PDF-");
  assert.equal(read.size, bytes.length);
  assert.equal(await editor().locator(".note-pdf-status").count(), 0);
  await closeNote();
  assert.deepEqual(session.errors, []);
});

test("a PDF block whose file is not in the space says it is not available", async () => {
  const page = session.page;
  await openFresh();
  const made = await engineCall(page, "canvas.addNote", { name: "Missing file" });
  const missing = `asset:${"0".repeat(64)}`;
  await engineCall(page, "notes.save", {
    id: made.id,
    blocks: [
      {
        id: "pdf-1",
        type: "pdf",
        props: { name: "gone.pdf", url: missing, caption: "", showPreview: true },
        children: [],
      },
    ],
  });
  await page.locator(`.react-flow__node[data-id="${made.id}"]`).waitFor();
  await openNote(made.id);
  const status = editor().locator(".note-pdf-status");
  await waitFor(
    () => status.innerText(),
    (shown) => shown === "This PDF isn’t available here.",
    15_000,
    "the missing PDF's notice",
  );
  assert.equal(await editor().locator("iframe").count(), 0);
  await closeNote();
  const [kept] = await storedBlocks(made.id, "pdf");
  assert.equal(kept.props.url, missing, "opening the note changes nothing");
  assert.deepEqual(session.errors, []);
});

// A 2 × 2 RGB PNG.
function tinyPng() {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buffer) => {
    let c = 0xffffffff;
    for (const byte of buffer) c = table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "latin1");
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.from([0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0]);
  const rows = Buffer.from([0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 0]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

test("a picture pasted into a note is stored in the space and shown from there", async () => {
  const page = session.page;
  const png = tinyPng();
  const id = crypto.createHash("sha256").update(png).digest("hex");
  await openFresh();
  const made = await engineCall(page, "canvas.addNote", { name: "Pictures" });
  await page.locator(`.react-flow__node[data-id="${made.id}"]`).waitFor();
  await openNote(made.id);
  await page.keyboard.type("Before the picture");
  // What a paste of a copied picture file delivers: the file on the clipboard event.
  await editor().evaluate(
    (element, bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], "dot.png", { type: "image/png" }));
      const paste = new ClipboardEvent("paste", {
        clipboardData: transfer,
        bubbles: true,
        cancelable: true,
      });
      element.dispatchEvent(paste);
    },
    [...png],
  );
  const [image] = await waitFor(
    () => storedBlocks(made.id, "image"),
    (blocks) => blocks.length === 1 && blocks[0].props.url !== "",
    15_000,
    "the pasted picture's block",
  );
  assert.equal(image.props.url, `asset:${id}`);
  assert.equal(image.props.name, "dot.png");
  const shown = editor().locator("[data-content-type='image'] img");
  await waitFor(
    () => shown.evaluate((img) => img.complete && img.naturalWidth),
    (width) => width === 2,
    15_000,
    "the picture drawn from the space",
  );
  assert.equal(await shown.getAttribute("src"), `/asset/${id}`);
  await closeNote();
  assert.deepEqual(session.errors, []);
});
