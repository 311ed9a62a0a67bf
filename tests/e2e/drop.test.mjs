// Dropping and pasting onto the canvas in a real browser against `orvane serve`: a picture and
// a PDF dropped together become an image card and a file card with their thumbnails, stay
// after a reload and go away with one undo; a pasted address becomes a link card; a picture
// whose file is gone says so.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession, engineCall, screenshotPath, waitFor } from "./harness.mjs";

const session = browserSession("drop");

// A one-page PDF with a filled rectangle, its cross-reference offsets counted as written.
function onePagePdf() {
  const content = "0.2 0.4 0.8 rg 50 50 200 300 re f";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources << >> >>",
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let text = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, index) => {
    offsets.push(text.length);
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, "0")} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return text;
}

async function engineItems() {
  return (await engineCall(session.page, "document.snapshot")).root.items;
}

const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);

// The natural widths of the pictures a card shows, once every one has loaded.
function loadedPictures(id) {
  return waitFor(
    () =>
      node(id)
        .locator("img")
        .evaluateAll((images) => images.map((image) => (image.complete ? image.naturalWidth : 0))),
    (widths) => widths.length > 0 && widths.every((width) => width > 0),
    15_000,
    `the pictures of card ${id}`,
  );
}

test("a dropped picture and PDF become cards with thumbnails, survive a reload, undo as one", async () => {
  await session.page.goto(session.server.url);
  await session.page.getByText("Start anywhere.").waitFor();

  const pdf = onePagePdf();
  const accepted = await session.page.evaluate(async (pdfText) => {
    const canvas = new OffscreenCanvas(1600, 1200);
    const context = canvas.getContext("2d");
    const gradient = context.createLinearGradient(0, 0, 1600, 1200);
    gradient.addColorStop(0, "#f76707");
    gradient.addColorStop(1, "#1c7ed6");
    context.fillStyle = gradient;
    context.fillRect(0, 0, 1600, 1200);
    const png = await canvas.convertToBlob({ type: "image/png" });
    const transfer = new DataTransfer();
    transfer.items.add(new File([png], "Sunset.png", { type: "image/png" }));
    transfer.items.add(new File([pdfText], "Field guide.pdf", { type: "application/pdf" }));
    const pane = document.querySelector(".react-flow__pane");
    const at = { clientX: 600, clientY: 350, bubbles: true, cancelable: true };
    const over = new DragEvent("dragover", { ...at, dataTransfer: transfer });
    pane.dispatchEvent(over);
    const drop = new DragEvent("drop", { ...at, dataTransfer: transfer });
    pane.dispatchEvent(drop);
    return {
      over: over.defaultPrevented,
      drop: drop.defaultPrevented,
    };
  }, pdf);
  // The drag is accepted (a script's DataTransfer keeps no drop effect, so only that is seen).
  assert.deepEqual(accepted, { over: true, drop: true });

  const items = await waitFor(engineItems, (list) => list.length === 2, 20_000, "two new cards");
  const image = items.find((item) => item.xynode.type === "image");
  const file = items.find((item) => item.xynode.type === "file");
  assert.ok(image && file, JSON.stringify(items));
  assert.deepEqual(
    [image.xynode.data.naturalWidth, image.xynode.data.naturalHeight, image.xynode.data.alt],
    [1600, 1200, "Sunset"],
  );
  assert.deepEqual([image.xynode.width, image.xynode.height], [480, 360]);
  assert.equal(file.xynode.data.pageCount, 1);
  assert.equal(file.xynode.data.size, pdf.length);
  assert.match(file.xynode.data.thumbnailId, /^[0-9a-f]{64}$/);
  // The picture is centred on the drop point; the other file 64 units lower on the same point.
  const centre = (item) => [
    item.xynode.position.x + item.xynode.width / 2,
    item.xynode.position.y + item.xynode.height / 2,
  ];
  const [ix, iy] = centre(image);
  const [fx, fy] = centre(file);
  assert.ok(Math.abs(ix - fx) < 1e-6 && Math.abs(fy - iy - 64) < 1e-6, JSON.stringify(items));

  // Drawn, selected, with the thumbnails loaded and the PDF's summary line.
  for (const item of [image, file]) {
    await loadedPictures(item.id);
    await node(item.id).locator('[data-selected="true"]').waitFor();
  }
  await node(file.id).getByText(`PDF · 1 page · ${pdf.length} B`).waitFor();
  await node(file.id).getByText("Field guide.pdf").waitFor();
  assert.equal(await node(image.id).locator("img").getAttribute("alt"), "Sunset");
  await session.page.screenshot({ path: screenshotPath("drop-cards.png") });

  await session.page.reload();
  for (const item of [image, file]) await loadedPictures(item.id);

  await session.page.getByTestId("undo").click();
  await waitFor(engineItems, (list) => list.length === 0, 15_000, "the drop undone");
  await session.page.getByText("Start anywhere.").waitFor();
  assert.deepEqual(session.errors, []);
});

test("a pasted address becomes a link card; a picture whose file is gone says so", async () => {
  await session.page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.setData("text/plain", "  https://example.com/article  ");
    document.body.dispatchEvent(
      new ClipboardEvent("paste", {
        clipboardData: transfer,
        bubbles: true,
        cancelable: true,
      }),
    );
  });
  const [link] = await waitFor(engineItems, (list) => list.length === 1, 15_000, "a link card");
  assert.equal(link.xynode.type, "link");
  assert.equal(link.xynode.data.url, "https://example.com/article");

  // Text that is not an address becomes a note (its Markdown: interactions.test.mjs).
  await session.page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.setData("text/plain", "just some words");
    document.body.dispatchEvent(
      new ClipboardEvent("paste", {
        clipboardData: transfer,
        bubbles: true,
        cancelable: true,
      }),
    );
  });

  const gone = await engineCall(session.page, "canvas.addCard", {
    type: "image",
    data: { assetId: "0".repeat(64), thumbnailId: null, alt: "Lost" },
    at: { x: 0, y: 0 },
  });
  await node(gone.id).getByText("Image not found").waitFor();
  const kinds = (await engineItems()).map((item) => item.xynode.type).sort();
  assert.deepEqual(kinds, ["blockNote", "image", "link"]);
});
