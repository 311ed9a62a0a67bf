// Assets in a browser through `orvane serve`: an upload streams the file with progress events,
// the same bytes give the same id, audio plays and seeks from its address (byte ranges), and a
// user's HTML file opened as a page runs no script on the app's origin.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserSession } from "./harness.mjs";

const session = browserSession("assets", { page: false });

// Runs in the page: uploads `parts` as one Blob of `type` named `name`, as the interface does.
function upload(page, { parts, type, name }) {
  return page.evaluate(
    ({ parts, type, name }) =>
      new Promise((resolve) => {
        const body = new Blob(
          parts.map((p) => (typeof p === "number" ? new Uint8Array(p).fill(7) : p)),
          { type },
        );
        const x = new XMLHttpRequest();
        let progress = 0;
        x.upload.onprogress = (event) => {
          if (event.lengthComputable) progress += 1;
        };
        x.open("POST", "/asset");
        x.setRequestHeader("X-File-Name", encodeURIComponent(name));
        x.setRequestHeader("Content-Type", type);
        x.onload = () => resolve({ status: x.status, body: x.responseText, progress });
        x.onerror = () => resolve({ status: 0, body: "network error", progress });
        x.send(body);
      }),
    { parts, type, name },
  );
}

test("uploads, ranges, media and sandboxed user pages", async () => {
  const page = await session.browser.context.newPage();
  await page.goto(session.server.url);
  await page.getByTestId("add-sticky").waitFor();

  // A 3 MiB file goes up as a stream, with progress.
  const big = await upload(page, {
    parts: [3 * 1024 * 1024],
    type: "video/mp4",
    name: "clip é.mp4",
  });
  assert.equal(big.status, 200, big.body);
  const record = JSON.parse(big.body);
  assert.match(record.assetId, /^[0-9a-f]{64}$/);
  assert.deepEqual(
    { ...record, assetId: "" },
    {
      assetId: "",
      mimeType: "video/mp4",
      fileName: "clip é.mp4",
      size: 3 * 1024 * 1024,
      kind: "video",
      naturalWidth: 0,
      naturalHeight: 0,
      // Not a real film: no poster frame could be made.
      thumbnailId: null,
      // What arrived, which the page checks against the file it sent.
      received: 3 * 1024 * 1024,
    },
  );
  assert.ok(big.progress > 0, "no upload progress events");
  const again = await upload(page, {
    parts: [3 * 1024 * 1024],
    type: "video/mp4",
    name: "b.mp4",
  });
  assert.equal(JSON.parse(again.body).assetId, record.assetId);

  const range = await page.evaluate(async (id) => {
    const r = await fetch(`/asset/${id}`, {
      headers: { Range: "bytes=10-19" },
    });
    return [r.status, r.headers.get("Content-Range"), (await r.arrayBuffer()).byteLength];
  }, record.assetId);
  assert.deepEqual(range, [206, `bytes 10-19/${3 * 1024 * 1024}`, 10]);

  // A 2-second WAV plays from its address and seeks.
  const played = await page.evaluate(async () => {
    const rate = 8000;
    const n = rate * 2;
    const buf = new ArrayBuffer(44 + n);
    const v = new DataView(buf);
    const text = (at, s) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
    text(0, "RIFF");
    v.setUint32(4, 36 + n, true);
    text(8, "WAVE");
    text(12, "fmt ");
    v.setUint32(16, 16, true);
    v.setUint16(20, 1, true);
    v.setUint16(22, 1, true);
    v.setUint32(24, rate, true);
    v.setUint32(28, rate, true);
    v.setUint16(32, 1, true);
    v.setUint16(34, 8, true);
    text(36, "data");
    v.setUint32(40, n, true);
    new Uint8Array(buf, 44).fill(128);
    const response = await fetch("/asset", {
      method: "POST",
      headers: { "Content-Type": "audio/wav", "X-File-Name": "tone.wav" },
      body: buf,
    });
    const { assetId } = await response.json();
    const audio = new Audio();
    const wait = (event) =>
      new Promise((resolve) => {
        audio.addEventListener(event, () => resolve(event), { once: true });
        audio.addEventListener("error", () => resolve(`error ${audio.error.code}`), {
          once: true,
        });
        setTimeout(() => resolve("timeout"), 20_000);
      });
    const loaded = wait("loadedmetadata");
    audio.src = `/asset/${assetId}`;
    const first = await loaded;
    const seeked = wait("seeked");
    audio.currentTime = 1.5;
    return [first, audio.duration, await seeked, audio.currentTime];
  });
  assert.deepEqual(played, ["loadedmetadata", 2, "seeked", 1.5]);

  // A user's HTML file opened as a page: its script does not run.
  const html = await upload(page, {
    parts: ["<title>file</title><script>document.title = 'ran ' + document.cookie</script>"],
    type: "text/html",
    name: "page.html",
  });
  assert.equal(html.status, 200, html.body);
  const opened = await session.browser.context.newPage();
  await opened.goto(new URL(`/asset/${JSON.parse(html.body).assetId}`, session.server.url).href);
  assert.equal(await opened.title(), "file");
  await opened.close();
  await page.close();
});
