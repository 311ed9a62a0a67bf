// Interface benchmark: opens 1,000- and 10,000-card workspaces in headless Chromium through
// `orvane serve`, times the first canvas paint, then pans and zooms for 5 s and reports frame
// times. Usage: node bench/ui/canvas_bench.mjs [counts...]   (default 1000 10000)
// With PAINT_RUNS=N in the environment it only opens each workspace N times (a fresh browser
// each time) and reports the median first paint. With LINKED=1 one card in ten is a free arrow
// and one in ten has a connection to its neighbour (1,000 of each at 10,000 cards). With
// FOLDER=1 the cards lie in one folder, which the page opens as its last canvas.
import fs from "node:fs";
import { launchBrowser, orvaneBin, startServer, tempDir } from "../../tests/e2e/harness.mjs";
import { FOLDER_ID, writeWorkspace } from "./workload.mjs";

const PAN_ZOOM_MS = 5000;
const WORKLOAD = { linked: process.env.LINKED === "1", folder: process.env.FOLDER === "1" };
const LABEL = `${WORKLOAD.linked ? " (linked)" : ""}${WORKLOAD.folder ? " (in a folder)" : ""}`;

// Runs in the page: one wheel event per frame on the canvas (pans in circles for 2 s, then
// Ctrl+wheel zooms in and out for 3 s), recording the interval between frames and the long
// tasks.
// With `panZoom` set, it first zooms in to that zoom and then only pans.
function panAndZoom({ durationMs, panZoom }) {
  const pane = document.querySelector(".react-flow__pane");
  const rect = pane.getBoundingClientRect();
  const wheel = (deltaX, deltaY, ctrlKey) =>
    pane.dispatchEvent(
      new WheelEvent("wheel", {
        bubbles: true,
        cancelable: true,
        clientX: rect.left + rect.width / 2,
        clientY: rect.top + rect.height / 2,
        deltaX,
        deltaY,
        ctrlKey,
      }),
    );
  const zoomNow = () => {
    const match = /scale\(([\d.e-]+)\)/.exec(
      document.querySelector(".react-flow__viewport").style.transform,
    );
    return match ? Number(match[1]) : 1;
  };
  const zoomIn = () =>
    new Promise((resolve) => {
      const step = () => {
        if (panZoom === null || zoomNow() >= panZoom) resolve(zoomNow());
        else {
          wheel(0, -10, true);
          requestAnimationFrame(step);
        }
      };
      step();
    });
  return zoomIn().then(
    (startZoom) =>
      new Promise((resolve) => {
        const longTasks = [];
        const observer = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) longTasks.push(entry.duration);
        });
        observer.observe({ type: "longtask", buffered: false });
        const intervals = [];
        const start = performance.now();
        let last = start;
        const frame = (now) => {
          intervals.push(now - last);
          last = now;
          const t = now - start;
          // Circles and waves of whole periods, so the view ends where it started.
          const zooming = panZoom === null && t > 2000;
          const phase = (2 * Math.PI * t) / 1000;
          if (zooming) wheel(0, 12 * Math.sin(phase), true);
          else wheel(24 * Math.cos(phase), 24 * Math.sin(phase), false);
          if (t < durationMs) requestAnimationFrame(frame);
          else {
            observer.disconnect();
            resolve({
              intervals: intervals.slice(1),
              longTasks,
              startZoom,
              nodes: document.querySelectorAll(".react-flow__node").length,
              connections: document.querySelectorAll(".connections .connection").length,
            });
          }
        };
        requestAnimationFrame((now) => {
          last = now;
          requestAnimationFrame(frame);
        });
      }),
  );
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function measure(count, { frames = true, dataDir = null } = {}) {
  const ownDir = dataDir === null;
  if (ownDir) {
    dataDir = tempDir(`bench-${count}`);
    writeWorkspace(orvaneBin, dataDir, count, WORKLOAD);
  }
  const server = await startServer(dataDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Performance.enable");
    if (WORKLOAD.folder) {
      // The page opens the canvas it showed last: the folder.
      await page.addInitScript((id) => localStorage.setItem("quorvel:last-canvas", id), FOLDER_ID);
    }
    await page.goto(server.url);
    // The canvas marks the frame after its first paint (cards as elements, or as boxes on the
    // far-level layer).
    await page.waitForFunction(
      () => performance.getEntriesByName("orvane:canvas-painted").length > 0,
      null,
      { timeout: 60_000 },
    );
    const firstPaint = await page.evaluate(
      () => performance.getEntriesByName("orvane:canvas-painted")[0].startTime,
    );
    // A canvas that opens far out is first drawn before the interface has loaded; the timeline
    // also shows when the whole interface was on screen.
    await page.waitForFunction(
      () => performance.getEntriesByName("orvane:interface-painted").length > 0,
      null,
      { timeout: 60_000 },
    );
    const marks = await page.evaluate(() =>
      Object.fromEntries(
        performance
          .getEntriesByType("mark")
          .filter((mark) => mark.name.startsWith("orvane:"))
          .map((mark) => [mark.name.slice(7), Math.round(mark.startTime)]),
      ),
    );
    const navigation = await page.evaluate(() => {
      const entry = performance.getEntriesByType("navigation")[0];
      return { domContentLoaded: Math.round(entry.domContentLoadedEventEnd) };
    });
    if (!frames) return { count, firstPaintMs: firstPaint, timeline: { ...navigation, ...marks } };
    const drawn = await page.locator(".react-flow__node").count();
    // Let the opening settle before the frame measurement.
    await page.waitForTimeout(500);
    const metric = (metrics, name) => metrics.metrics.find((m) => m.name === name)?.value ?? 0;
    const scenarios = [];
    for (const [name, panZoom] of [
      ["fit view: pan, then zoom", null],
      ["pan at zoom 0.5", 0.5],
      ["pan at zoom 1", 1],
    ]) {
      // Zoom in first (untimed), then measure only the panning.
      if (panZoom !== null) await page.evaluate(panAndZoom, { durationMs: 0, panZoom });
      await page.waitForTimeout(500);
      const before = await cdp.send("Performance.getMetrics");
      const run = await page.evaluate(panAndZoom, { durationMs: PAN_ZOOM_MS, panZoom });
      const after = await cdp.send("Performance.getMetrics");
      const perFrame = (name) =>
        ((metric(after, name) - metric(before, name)) * 1000) / Math.max(1, run.intervals.length);
      const busyMs = (metric(after, "TaskDuration") - metric(before, "TaskDuration")) * 1000;
      scenarios.push({
        name,
        startZoom: run.startZoom,
        nodesAtEnd: run.nodes,
        connectionsAtEnd: run.connections,
        frames: run.intervals.length,
        medianFrameMs: percentile(run.intervals, 50),
        p95FrameMs: percentile(run.intervals, 95),
        mainThreadPerFrameMs: busyMs / Math.max(1, run.intervals.length),
        // Of it: scripts, style and layout (the rest is painting and other browser work).
        scriptPerFrameMs: perFrame("ScriptDuration"),
        stylePerFrameMs: perFrame("RecalcStyleDuration"),
        layoutPerFrameMs: perFrame("LayoutDuration"),
        longTasks: run.longTasks.length,
        longestTaskMs: run.longTasks.length ? Math.max(...run.longTasks) : 0,
      });
    }
    const heap = await cdp.send("Performance.getMetrics");
    return {
      count,
      firstPaintMs: firstPaint,
      timeline: { ...navigation, ...marks },
      drawnAtOpen: drawn,
      scenarios,
      heapMb: metric(heap, "JSHeapUsedSize") / 1024 / 1024,
    };
  } finally {
    await browser.close();
    await server.stop();
    if (ownDir) fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

// The median first paint of `runs` openings of one workspace. The workspace is written once,
// so every opening after the first finds the day's version already taken.
async function measurePaint(count, runs) {
  const dataDir = tempDir(`bench-${count}`);
  writeWorkspace(orvaneBin, dataDir, count, WORKLOAD);
  try {
    const results = [];
    for (let run = 0; run < runs; run += 1) {
      results.push(await measure(count, { frames: false, dataDir }));
    }
    results.sort((a, b) => a.firstPaintMs - b.firstPaintMs);
    const median = results[Math.floor(results.length / 2)];
    const all = results.map((result) => Math.round(result.firstPaintMs)).join(", ");
    console.log(
      `${count} cards${LABEL}: first paint median ${median.firstPaintMs.toFixed(1)} ms of ${runs} ` +
        `(${all}); median run's timeline ${JSON.stringify(median.timeline)}`,
    );
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

const counts = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
const paintRuns = Number(process.env.PAINT_RUNS ?? 0);
const results = [];
for (const count of counts.length ? counts : [1000, 10000]) {
  if (paintRuns > 0) {
    await measurePaint(count, paintRuns);
    continue;
  }
  const result = await measure(count);
  results.push(result);
  const f = (value) => value.toFixed(1);
  console.log(
    `${count} cards${LABEL}: first paint ${f(result.firstPaintMs)} ms (${result.drawnAtOpen} card ` +
      `elements), JS heap ${f(result.heapMb)} MB; timeline ${JSON.stringify(result.timeline)}`,
  );
  for (const scenario of result.scenarios) {
    console.log(
      `  ${scenario.name} (from zoom ${f(scenario.startZoom * 100)} %, ${scenario.nodesAtEnd} ` +
        `card elements, ${scenario.connectionsAtEnd} connections at the end): ${scenario.frames} frames, median ${f(scenario.medianFrameMs)} ms, ` +
        `p95 ${f(scenario.p95FrameMs)} ms, main thread ${f(scenario.mainThreadPerFrameMs)} ms/frame ` +
        `(script ${f(scenario.scriptPerFrameMs)}, style ${f(scenario.stylePerFrameMs)}, ` +
        `layout ${f(scenario.layoutPerFrameMs)}), ` +
        `long tasks ${scenario.longTasks} (longest ${f(scenario.longestTaskMs)} ms)`,
    );
  }
}
if (process.env.ORVANE_BENCH_JSON)
  fs.writeFileSync(process.env.ORVANE_BENCH_JSON, JSON.stringify(results, null, 2));
