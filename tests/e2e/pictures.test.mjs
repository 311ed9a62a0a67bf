// Pictures as people bring them, dropped on the canvas in a real browser against `orvane serve`:
// a camera photo turned by its EXIF orientation, a 9000 × 9000 PNG and a panorama are
// re-encoded for storage and still become picture cards drawn from their thumbnails; damaged
// files, a picture past the decoding limit and a PNG whose header lies become file cards with
// a notice, never broken picture cards; an SVG sent as PNG is stored and served as SVG; small
// pictures keep their own size (down to the card's minimum).
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";
import zlib from "node:zlib";
import { browserSession, engineCall, screenshotPath, waitFor } from "./harness.mjs";

const session = browserSession("pictures");

// A photo from Debian's lomiri-wallpapers-20.04 (scripts/setup installs it): 6028 × 3391,
// 4.3 MB, with the EXIF block of the camera's software.
const PHOTO = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
// A one-bit grey PNG of width × height black pixels whose header claims `claimed` (defaults to
// the real size): 12000 × 9167 is 110 megapixels in about 14 KB.
function greyPng(width, height, claimed = { width, height }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(claimed.width, 0);
  header.writeUInt32BE(claimed.height, 4);
  header[8] = 1; // bit depth
  header[9] = 0; // grey
  const rows = Buffer.alloc((Math.ceil(width / 8) + 1) * height);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// The JPEG with its EXIF orientation tag (0x0112) set to `value`, as a phone writes a photo
// taken upright (6: the stored pixels are turned a quarter to the left).
function withOrientation(jpeg, value) {
  const out = Buffer.from(jpeg);
  let at = 2;
  while (at + 4 < out.length && out[at] === 0xff) {
    const marker = out[at + 1];
    const length = out.readUInt16BE(at + 2);
    if (marker === 0xe1 && out.toString("latin1", at + 4, at + 8) === "Exif") {
      const tiff = at + 10;
      const little = out.toString("latin1", tiff, tiff + 2) === "II";
      const u16 = (p) => (little ? out.readUInt16LE(p) : out.readUInt16BE(p));
      const u32 = (p) => (little ? out.readUInt32LE(p) : out.readUInt32BE(p));
      const ifd = tiff + u32(tiff + 4);
      for (let i = 0; i < u16(ifd); i++) {
        const entry = ifd + 2 + 12 * i;
        if (u16(entry) !== 0x0112) continue;
        if (little) out.writeUInt16LE(value, entry + 8);
        else out.writeUInt16BE(value, entry + 8);
        return out;
      }
    }
    at += 2 + length;
  }
  throw new Error("the photo has no orientation tag");
}

// Drops `files` on the canvas at one point. Each is {name, type} with `base64` bytes, or a
// picture the page paints: `paint` {width, height} encoded as PNG.
async function drop(files) {
  await session.page.evaluate(async (specs) => {
    const transfer = new DataTransfer();
    for (const spec of specs) {
      let body;
      if (spec.paint !== undefined) {
        const { width, height } = spec.paint;
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d");
        const gradient = context.createLinearGradient(0, 0, width, height);
        gradient.addColorStop(0, "#2b8a3e");
        gradient.addColorStop(1, "#e67700");
        context.fillStyle = gradient;
        context.fillRect(0, 0, width, height);
        body = await canvas.convertToBlob({ type: "image/png" });
      } else {
        body = Uint8Array.from(atob(spec.base64), (c) => c.charCodeAt(0));
      }
      transfer.items.add(new File([body], spec.name, { type: spec.type }));
    }
    const pane = document.querySelector(".react-flow__pane");
    const at = { clientX: 500, clientY: 300, bubbles: true, cancelable: true };
    pane.dispatchEvent(new DragEvent("dragover", { ...at, dataTransfer: transfer }));
    pane.dispatchEvent(new DragEvent("drop", { ...at, dataTransfer: transfer }));
  }, files);
}

// The cards made for files named `names`, by their names without extension: a picture
// re-encoded for storage is renamed with its new type's extension.
async function cardsNamed(names, ms = 60_000) {
  const stem = (name) => name.replace(/\.[^.]*$/, "");
  const find = (list, name) => list.find((item) => stem(item.xynode.data.fileName) === stem(name));
  const read = async () => (await engineCall(session.page, "document.snapshot")).root.items;
  const items = await waitFor(
    read,
    (list) => names.every((name) => find(list, name) !== undefined),
    ms,
    `cards for ${names.join(", ")}`,
  );
  return Object.fromEntries(names.map((name) => [name, find(items, name)]));
}

const node = (id) => session.page.locator(`.react-flow__node[data-id="${id}"]`);
const notice = () => session.page.locator(".notice");

test("camera photos, large pictures and panoramas become picture cards drawn from thumbnails", async () => {
  await session.page.goto(session.server.url);
  await session.page.getByText("Start anywhere.").waitFor();

  const photo = withOrientation(fs.readFileSync(PHOTO), 6);
  await drop([
    { name: "Kleiber.jpg", type: "image/jpeg", base64: photo.toString("base64") },
    { name: "Square.png", type: "image/png", paint: { width: 9000, height: 9000 } },
    { name: "Panorama.png", type: "image/png", paint: { width: 4000, height: 50 } },
  ]);
  const cards = await cardsNamed(["Kleiber.jpg", "Square.png", "Panorama.png"], 120_000);
  const sizes = Object.fromEntries(
    Object.entries(cards).map(([name, item]) => [
      name,
      [item.xynode.type, item.xynode.width, item.xynode.height],
    ]),
  );
  // The photo stands upright (its EXIF orientation applied): portrait, within 480 × 480.
  assert.deepEqual(sizes, {
    "Kleiber.jpg": ["image", 270, 480],
    "Square.png": ["image", 480, 480],
    "Panorama.png": ["image", 480, 60],
  });
  const kleiber = cards["Kleiber.jpg"].xynode.data;
  assert.deepEqual(
    [kleiber.fileName, kleiber.mimeType, kleiber.naturalWidth, kleiber.naturalHeight],
    ["Kleiber.jpg", "image/jpeg", 1440, 2560],
  );
  assert.equal(cards["Square.png"].xynode.data.fileName, "Square.webp");

  // Each card draws its thumbnail, never the stored picture itself.
  for (const item of Object.values(cards)) {
    const { thumbnailId } = item.xynode.data;
    assert.match(thumbnailId, /^[0-9a-f]{64}$/, JSON.stringify(item.xynode.data));
    const picture = node(item.id).locator("img");
    await waitFor(
      () => picture.evaluate((image) => (image.complete ? image.naturalWidth : 0)),
      (width) => width > 0,
      15_000,
      `the thumbnail of ${item.xynode.data.fileName}`,
    );
    assert.equal(await picture.getAttribute("src"), `/asset/${thumbnailId}`);
  }
  assert.equal(await notice().count(), 0, "no message for pictures that were added");
  await session.page.screenshot({ path: screenshotPath("pictures-large.png") });
  assert.deepEqual(session.errors, []);
});

test("files that are not pictures they claim to be become file cards, with a notice", async () => {
  const noise = Buffer.alloc(5000);
  for (let i = 0; i < noise.length; i++) noise[i] = (i * 7919 + 13) % 251;
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">' +
    '<rect width="200" height="100" fill="#1c7ed6"/></svg>';
  const files = [
    ["Noise.png", noise],
    ["Empty.png", Buffer.alloc(0)],
    ["Words.png", Buffer.from("Just some words, saved with the wrong name.\n")],
    ["Liar.png", greyPng(8, 8, { width: 60000, height: 60000 })],
    ["Huge.png", greyPng(12000, 9167)],
    ["Drawing.png", Buffer.from(svg)],
  ];
  await drop(
    files.map(([name, bytes]) => ({ name, type: "image/png", base64: bytes.toString("base64") })),
  );
  const cards = await cardsNamed(files.map(([name]) => name));
  const seen = Object.fromEntries(
    Object.entries(cards).map(([name, item]) => [
      name,
      [item.xynode.type, item.xynode.data.mimeType],
    ]),
  );
  assert.deepEqual(seen, {
    "Noise.png": ["file", "application/octet-stream"],
    "Empty.png": ["file", "application/octet-stream"],
    "Words.png": ["file", "application/octet-stream"],
    "Liar.png": ["file", "image/png"],
    "Huge.png": ["file", "image/png"],
    "Drawing.png": ["image", "image/svg+xml"],
  });
  await notice()
    .getByText("“Noise.png” could not be read as a picture, so it was added as a file.")
    .waitFor();

  // The SVG is served as what it is, and drawn at its own size.
  const drawing = cards["Drawing.png"];
  assert.deepEqual([drawing.xynode.width, drawing.xynode.height], [200, 100]);
  const served = await session.page.evaluate(async (id) => {
    const response = await fetch(`/asset/${id}`);
    return response.headers.get("content-type");
  }, drawing.xynode.data.assetId);
  assert.equal(served, "image/svg+xml");
  await waitFor(
    () =>
      node(drawing.id)
        .locator("img")
        .evaluate((image) => image.naturalWidth),
    (width) => width > 0,
    15_000,
    "the drawing",
  );
  await session.page.getByText("Image not found").waitFor({ state: "detached" });
  assert.equal(await session.page.getByText("Image not found").count(), 0);
  await session.page.screenshot({ path: screenshotPath("pictures-damaged.png") });
});

test("small pictures keep their own size, down to the card's minimum", async () => {
  await notice().click(); // dismissed
  await drop([
    { name: "Dot.png", type: "image/png", paint: { width: 1, height: 1 } },
    { name: "Icon.png", type: "image/png", paint: { width: 64, height: 48 } },
    { name: "Badge.png", type: "image/png", paint: { width: 300, height: 200 } },
  ]);
  const cards = await cardsNamed(["Dot.png", "Icon.png", "Badge.png"]);
  const sizes = Object.fromEntries(
    Object.entries(cards).map(([name, item]) => [name, [item.xynode.width, item.xynode.height]]),
  );
  assert.deepEqual(sizes, { "Dot.png": [80, 80], "Icon.png": [80, 60], "Badge.png": [300, 200] });
  assert.deepEqual(session.errors, []);
});
