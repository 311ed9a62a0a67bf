// Orvane's canvas measured beside the peer canvas libraries, in one run and by one method.
//
// The peers' harness (PEERS_WORKDIR, a copy of the shared peers folder where `run.sh` has
// installed and built the pages) measures each library page; this script runs it for the
// chosen keys and measures Orvane's page the same way in the same run: the same Chromium
// flags, a fresh browser and 1280 × 800 context at pixel ratio 1 per measurement, heap and DOM
// nodes after a forced collection 1 s after the first frame, and the peers' own pan and
// fit-all driver (their src/common.js, loaded into Orvane's page and pointed at its view).
// Orvane's page also gets one measurement the peers have none of: Ctrl+wheel zooming from the
// smallest zoom to 1 and back, one wheel event per frame, and its worst frame.
//
//   PEERS_WORKDIR=/tmp/peers node bench/ui/peers_side_by_side.mjs \
//     [--reps 1] [--n 1000,10000] [--peers xyflow,excalidraw,tldraw] [--out dir]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { CHROMIUM_ARGS, orvaneBin, root, startServer, tempDir } from "../../tests/e2e/harness.mjs";
import { writeWorkspace } from "./workload.mjs";

// The npm packages live with the interface.
const { chromium } = createRequire(path.join(root, "ui/package.json"))("playwright-core");

const arg = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? process.argv[index + 1] : fallback;
};
const reps = Number(arg("reps", 1));
const counts = arg("n", "1000,10000").split(",").map(Number);
const peerNames = arg("peers", "xyflow,excalidraw,tldraw").split(",").filter(Boolean);
// Orvane builds to measure side by side, as label=binary pairs (default: this tree's build);
// e.g. --orvane "Orvane before=/tmp/old/orvane,Orvane=build/host/lib/orvane".
const orvaneBuilds = arg("orvane", `Orvane=${orvaneBin}`)
  .split(",")
  .map((pair) => {
    const at = pair.indexOf("=");
    return { label: pair.slice(0, at), bin: path.resolve(pair.slice(at + 1)) };
  });
const peersDir = process.env.PEERS_WORKDIR;
if (peersDir === undefined || !fs.existsSync(path.join(peersDir, "dist"))) {
  throw new Error("PEERS_WORKDIR must name a built copy of the peers' folder (run.sh builds one)");
}
const outDir = path.resolve(arg("out", tempDir("side-by-side")));
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
// With --trace DIR, Orvane's pan and fit, and its wheel zoom, are each recorded as a Chrome
// trace (open in the Performance panel) to see where frame time goes.
const traceDir = arg("trace", null);
// With --profile DIR, the same two stretches are also recorded as JS CPU profiles.
const profileDir = arg("profile", null);

async function startProfile(cdp) {
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
}

async function stopProfile(cdp, file) {
  const { profile } = await cdp.send("Profiler.stop");
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(profile));
}

async function startTrace(cdp) {
  await cdp.send("Tracing.start", {
    transferMode: "ReturnAsStream",
    traceConfig: {
      includedCategories: [
        "devtools.timeline",
        "disabled-by-default-devtools.timeline",
        "disabled-by-default-devtools.timeline.frame",
        "blink",
        "cc",
        "gpu",
        "viz",
        "toplevel",
      ],
    },
  });
}

async function stopTrace(cdp, file) {
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.end");
  const { stream } = await done;
  const chunks = [];
  for (;;) {
    const { data, eof } = await cdp.send("IO.read", { handle: stream });
    chunks.push(data);
    if (eof) break;
  }
  await cdp.send("IO.close", { handle: stream });
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, chunks.join(""));
}

// The peers' launch flags, unchanged: the tests' flags, and no name resolves but the server's.
const LAUNCH_ARGS = [...CHROMIUM_ARGS, "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"];

// The same fixed loop the peers' runner times before each run, to show machine drift.
function cpuRef() {
  const start = performance.now();
  let x = 0;
  const keep = [];
  for (let i = 0; i < 4e6; i++) {
    x += Math.sqrt(i) * Math.sin(i);
    if ((i & 255) === 0) keep.push({ i, s: String(x) });
  }
  return performance.now() - start + (keep.length & 0);
}

const diffs = (ts) => ts.slice(1).map((t, i) => t - ts[i]);
const pct = (sorted, p) =>
  sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(p * sorted.length) - 1))];
function frameStats(panTs, fitTs) {
  const pan = diffs(panTs).sort((a, b) => a - b);
  const fit = diffs(fitTs);
  const all = [...pan, ...fit].sort((a, b) => a - b);
  return {
    frames: all.length,
    median: pct(all, 0.5),
    p95: pct(all, 0.95),
    max: all[all.length - 1],
    panFrames: pan.length,
    panFps: (pan.length * 1000) / (panTs[panTs.length - 1] - panTs[0]),
    panMedian: pct(pan, 0.5),
    panP95: pct(pan, 0.95),
    fitWorst: Math.max(...fit),
    firstPanFrame: panTs[1] - panTs[0],
  };
}

// The bounds of the benchmark workspace (bench/ui/workload.mjs): a square grid 260 units
// apart whose widest card is 260 wide and tallest 226 high.
function workloadBounds(count) {
  const columns = Math.ceil(Math.sqrt(count));
  const rows = Math.ceil(count / columns);
  return { x: 0, y: 0, w: columns * 260, h: (rows - 1) * 260 + 226 };
}

// Runs in the page: finds the canvas view's own camera (the view library's store, reached
// through the React tree from its root element) and installs the peers' driver on it.
function installDriver({ source, bounds }) {
  const root = document.querySelector(".react-flow");
  const fiberKey = Object.keys(root).find((key) => key.startsWith("__reactFiber$"));
  let store = null;
  for (let fiber = root[fiberKey]; fiber !== null && store === null; fiber = fiber.return) {
    const value = fiber.memoizedProps?.value;
    if (value?.optionsStore?.getState?.().panZoom) store = value;
  }
  if (store === null) throw new Error("no view store found");
  const panZoom = store.optionsStore.getState().panZoom;
  // The peers' setView: page point (x, y) at the view's top-left, at `zoom`.
  const setView = ({ x, y, zoom }) =>
    void panZoom.setViewport({ x: -x * zoom, y: -y * zoom, zoom }, { duration: 0 });
  const module = new Function(`${source.replace(/^export /gm, "")}\nreturn { installPan };`)();
  module.installPan(setView, bounds);
  window.__orvaneView = {
    setView,
    zoom: () => store.viewportStore.getState().transform[2],
  };
}

// Runs in the page: from the smallest zoom, one Ctrl+wheel event per frame at the view's
// centre until zoom 1, then back out to the smallest; resolves with the frame timestamps.
function wheelZoom({ bounds, minZoom, delta }) {
  const view = window.__orvaneView;
  const pane = document.querySelector(".react-flow__pane");
  const rect = pane.getBoundingClientRect();
  const cx = bounds.x + bounds.w / 2;
  const cy = bounds.y + bounds.h / 2;
  view.setView({
    x: cx - rect.width / 2 / minZoom,
    y: cy - rect.height / 2 / minZoom,
    zoom: minZoom,
  });
  const wheel = (deltaY) =>
    pane.dispatchEvent(
      new WheelEvent("wheel", {
        bubbles: true,
        cancelable: true,
        clientX: rect.left + rect.width / 2,
        clientY: rect.top + rect.height / 2,
        deltaY,
        ctrlKey: true,
      }),
    );
  return new Promise((resolve) => {
    const ts = [];
    let inward = true;
    const frame = (now) => {
      ts.push(now);
      const zoom = view.zoom();
      if (inward && zoom >= 1) inward = false;
      if (!inward && zoom <= minZoom * 1.001) return resolve(ts);
      wheel(inward ? -delta : delta);
      requestAnimationFrame(frame);
    };
    // Settle at the smallest zoom first.
    setTimeout(() => requestAnimationFrame(frame), 1000);
  });
}

async function measureOrvane(count, rep, source, bin, label) {
  const dataDir = tempDir(`side-${count}`);
  const name = `${label.replace(/\W+/g, "-").toLowerCase()}-${count}`;
  writeWorkspace(bin, dataDir, count);
  // The harness starts the binary named by this variable, read at each start.
  process.env.ORVANE_SERVE_PREFIX = bin;
  const server = await startServer(dataDir);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const cpuRefMs = cpuRef();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: LAUNCH_ARGS,
  });
  const errors = [];
  try {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
      deviceScaleFactor: 1,
    });
    const page = await context.newPage();
    page.on("pageerror", (error) => errors.push(String(error).slice(0, 200)));
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    await page.goto(server.url, { waitUntil: "commit" });
    await page.waitForFunction(
      () => performance.getEntriesByName("orvane:canvas-painted").length > 0,
      null,
      { timeout: 120_000, polling: 200 },
    );
    const firstFrame = await page.evaluate(
      () => performance.getEntriesByName("orvane:canvas-painted")[0].startTime,
    );
    // The driver needs the interface's view; a canvas opening far out paints before it.
    await page.waitForFunction(
      () => performance.getEntriesByName("orvane:interface-painted").length > 0,
      null,
      { timeout: 120_000, polling: 200 },
    );
    const bounds = workloadBounds(count);
    await page.evaluate(installDriver, { source, bounds });
    await page.waitForTimeout(1000);
    if (rep === 0)
      await page.screenshot({
        path: path.join(outDir, `${name}-loaded.png`),
      });
    await cdp.send("HeapProfiler.collectGarbage");
    const metrics = async () =>
      Object.fromEntries(
        (await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]),
      );
    const m = await metrics();
    if (traceDir !== null) await startTrace(cdp);
    if (profileDir !== null) await startProfile(cdp);
    const panTs = await page.evaluate(() => window.__bench.runPan());
    const m2 = await metrics();
    const fitTs = await page.evaluate(() => window.__bench.runFit());
    const stats = frameStats(panTs, fitTs);
    stats.busyPerFrame = ((m2.TaskDuration - m.TaskDuration) * 1000) / (panTs.length - 1);
    stats.scriptPerFrame = ((m2.ScriptDuration - m.ScriptDuration) * 1000) / (panTs.length - 1);
    if (rep === 0)
      await page.screenshot({
        path: path.join(outDir, `${name}-after-pan.png`),
      });
    if (traceDir !== null) {
      await stopTrace(cdp, path.join(traceDir, `${name}-pan-fit.json`));
      await startTrace(cdp);
    }
    if (profileDir !== null) {
      await stopProfile(cdp, path.join(profileDir, `${name}-pan-fit.cpuprofile`));
      await startProfile(cdp);
    }
    const zoomTs = await page.evaluate(wheelZoom, {
      bounds,
      minZoom: 0.1,
      delta: 10,
    });
    if (traceDir !== null) await stopTrace(cdp, path.join(traceDir, `${name}-zoom.json`));
    if (profileDir !== null)
      await stopProfile(cdp, path.join(profileDir, `${name}-zoom.cpuprofile`));
    const zoomIntervals = diffs(zoomTs);
    return {
      firstFrame,
      heapMB: m.JSHeapUsedSize / 2 ** 20,
      domNodes: m.Nodes,
      ...stats,
      zoomFrames: zoomIntervals.length,
      zoomWorst: Math.max(...zoomIntervals),
      zoomOver100: zoomIntervals.filter((t) => t > 100).length,
      cpuRefMs,
      errors,
    };
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

function measurePeers(keys) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "peers-run-"));
  const run = spawnSync(
    "node",
    ["bench.mjs", "--reps", "1", "--only", keys.join(","), "--out", out],
    {
      cwd: peersDir,
      encoding: "utf8",
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  if (run.status !== 0) throw new Error(`the peers' harness failed (${run.status})`);
  const { runs } = JSON.parse(fs.readFileSync(path.join(out, "results.json"), "utf8"));
  return runs;
}

const median = (xs) => {
  const s = xs.filter((x) => typeof x === "number" && !Number.isNaN(x)).sort((a, b) => a - b);
  if (!s.length) return null;
  const h = s.length >> 1;
  return s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
};

const source = fs.readFileSync(path.join(peersDir, "src/common.js"), "utf8");
const start = source.indexOf("export function installPan");
if (start < 0) throw new Error("the peers' driver has no installPan");
const driver = source.slice(start).replace("export function", "function");
// installPan writes onto the page's bench object; the page gets one of its own.
const driverSource = `const B = (window.__bench = { t: {} });\n${driver}`;

fs.mkdirSync(outDir, { recursive: true });
const peerLabel = {
  xyflow: "xyflow (visible only)",
  excalidraw: "excalidraw",
  tldraw: "tldraw (snapshot load)",
};
const rows = new Map();
const add = (key, lib, n, result) => {
  if (!rows.has(key)) rows.set(key, { lib, n, runs: [] });
  rows.get(key).runs.push(result);
};
for (let rep = 0; rep < reps; rep++) {
  for (const n of counts) {
    const keys = peerNames.map((name) => `${name}:${n}`);
    const peerRuns = keys.length ? measurePeers(keys) : {};
    for (const [key, list] of Object.entries(peerRuns)) {
      for (const result of list) add(key, peerLabel[key.split(":")[0]] ?? key, n, result);
    }
    for (const { label, bin } of orvaneBuilds) {
      try {
        const result = await measureOrvane(n, rep, driverSource, bin, label);
        add(`${label}:${n}`, label, n, result);
        console.error(
          `[${rep + 1}/${reps}] ${label}:${n}: first frame ${result.firstFrame.toFixed(0)} ms, pan ${result.panFps.toFixed(1)} fps ` +
            `p95 ${result.panP95.toFixed(1)} ms, first pan frame ${result.firstPanFrame.toFixed(0)} ms, fit worst ${result.fitWorst.toFixed(0)} ms, ` +
            `wheel zoom worst ${result.zoomWorst.toFixed(0)} ms (${result.zoomOver100} over 100 of ${result.zoomFrames}), heap ${result.heapMB.toFixed(1)} MB` +
            (result.errors.length ? `, errors: ${result.errors.join(" | ")}` : ""),
        );
      } catch (error) {
        add(`${label}:${n}`, label, n, {
          failed: String(error.message || error).slice(0, 300),
        });
        console.error(`[${rep + 1}/${reps}] ${label}:${n}: FAILED ${error.message || error}`);
      }
    }
  }
}

const fields = [
  "firstFrame",
  "median",
  "p95",
  "max",
  "panMedian",
  "panP95",
  "fitWorst",
  "panFps",
  "busyPerFrame",
  "scriptPerFrame",
  "heapMB",
  "domNodes",
  "cpuRefMs",
  "firstPanFrame",
  "zoomWorst",
  "zoomOver100",
];
const summary = [...rows.values()].map((row) => {
  const ok = row.runs.filter((r) => !r.failed);
  const s = {
    lib: row.lib,
    n: row.n,
    ok: ok.length,
    runs: row.runs.length,
    orvane: orvaneBuilds.some((build) => build.label === row.lib),
  };
  for (const f of fields) s[f] = median(ok.map((r) => r[f]));
  return s;
});
fs.writeFileSync(
  path.join(outDir, "side_by_side.json"),
  JSON.stringify(
    {
      date: new Date().toISOString(),
      loadavg: os.loadavg(),
      summary,
      rows: [...rows],
    },
    null,
    1,
  ),
);
const f0 = (x) => (x == null ? "n/a" : x.toFixed(0));
const f1 = (x) => (x == null ? "n/a" : x.toFixed(1));
console.log(
  [
    `${new Date().toISOString()}, load average ${os
      .loadavg()
      .map((x) => x.toFixed(2))
      .join(" ")}, ${reps} run(s), medians`,
    "",
    "| library | N | first frame (ms) | pan fps | pan median / p95 (ms) | pan busy all / JS (ms/frame) | first pan frame (ms) | fit-all and back worst (ms) | wheel zoom min→1→min worst (ms) | heap (MB) | DOM nodes | CPU ref (ms) |",
    "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ...summary.map(
      (s) =>
        `| ${s.lib} | ${s.n.toLocaleString("en-US")} | ${f0(s.firstFrame)} | ${f1(s.panFps)} | ${f1(s.panMedian)} / ${f1(s.panP95)} | ` +
        `${f1(s.busyPerFrame)} / ${f1(s.scriptPerFrame)} | ${s.orvane ? f0(s.firstPanFrame) : "—"} | ${f0(s.fitWorst)} | ` +
        `${s.orvane ? f0(s.zoomWorst) : "—"} | ${f1(s.heapMB)} | ${f0(s.domNodes)} | ${f0(s.cpuRefMs)} |`,
    ),
  ].join("\n"),
);
console.log(`\nPer-run figures and screenshots: ${outDir}`);
